// Button: a push button that clicks once, at once, for every press of its accelerator (Alt with
// the marked letter, in either case) and every key repeat while it is held; clicks at the
// release of Enter or Space while it has the focus; and wraps a caption that is too wide for
// its fixed size onto more lines instead of cutting it.
#pragma once

#include <QPushButton>

class Button : public QPushButton {
    Q_OBJECT

public:
    explicit Button(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void grabShiftedAccelerator();

    int shiftedShortcut = 0;
    QString shiftedFor;
};
