// GridTip: the tip the grid shows at its current cell (its summary, on F1): a small window of
// the tool-tip kind with the tip's text, read by assistive technology as a tool tip named by
// that text. It goes on hide(), and of itself after as long as a tool tip of that text stays.
#pragma once

#include <QLabel>
#include <QTimer>

class GridTip : public QLabel {
    Q_OBJECT

public:
    explicit GridTip(QWidget* owner);

    // Shows `text` with its top left corner at `globalPos`, and tells assistive technology that
    // it shows (Qt tells of no window of the tool-tip kind).
    void showText(const QString& text, QPoint globalPos);

private:
    QTimer expire;
};
