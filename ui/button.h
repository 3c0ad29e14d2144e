// Button: a push button that clicks once, at once, for every press of its accelerator (Alt with
// the marked letter, in either case) and every key repeat while it is held; clicks at the
// release of Enter or Space while it has the focus; and wraps a caption that is too wide for
// its fixed size onto more lines instead of cutting it, in a smaller size where the lines in the
// button's font do not fit it (desktops' fonts differ in width and line height: "Nächster
// Zeittakt" takes two lines in any, and two lines of Noto Sans or Cantarell at their usual sizes
// are taller than the button).
#pragma once

#include <QPushButton>

class Button : public QPushButton {
    Q_OBJECT

public:
    explicit Button(QWidget* parent = nullptr);

    // The font the caption is drawn in: the button's own, or where the caption wrapped in it does
    // not lie whole inside the button's bevel, the largest smaller size, by half points, that does
    // (not below 6 points).
    QFont captionFont() const;
    // Where the caption is laid out (wrapped and centred): the style's contents of the button.
    QRect captionArea() const;
    // Where the caption must lie whole: the button inside its bevel.
    QRect captionRoom() const;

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
