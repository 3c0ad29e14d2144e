/*
 * A push button that clicks on Enter as well as Space, answers its mnemonic with Shift held too,
 * and shrinks its caption until it fits. Shortcuts and the release of Enter both end in click().
 * Painting leaves the button's body to the style and draws the caption separately in the fitted
 * font.
 */
#include "button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

constexpr int captionFlags = Qt::AlignCenter | Qt::TextWordWrap;
constexpr qreal smallestCaption = 6; // points

// The caption laid out in `layout` (wrapped, centred) must lie whole inside `room`.
QFont fitted(QFont font, const QRect& layout, const QRect& room, const QString& caption)
{
    const auto fits = [&] {
        return room.contains(
            QFontMetrics(font).boundingRect(layout, captionFlags | Qt::TextShowMnemonic, caption));
    };
    // Goes down in half points and stops at 6 even if the caption still does not fit. A font sized
    // in pixels reports -1 points and is returned unchanged.
    while (!fits() && font.pointSizeF() - 0.5 >= smallestCaption)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}
} // namespace

Button::Button(QWidget* parent)
    : QPushButton(parent)
{
}

// Qt's own mnemonic answers Alt+letter; Alt+Shift+letter is grabbed here beside it.
void Button::grabShiftedAccelerator()
{
    // The grab belongs to one caption; a new caption releases the old key before taking its own.
    if (shiftedFor == text())
        return;
    shiftedFor = text();
    if (shiftedShortcut != 0) {
        releaseShortcut(shiftedShortcut);
        shiftedShortcut = 0;
    }
    const QKeySequence mnemonic = QKeySequence::mnemonic(text());
    if (mnemonic.isEmpty())
        return;
    // For "&Neu" the mnemonic Alt+N becomes Alt+Shift+N.
    shiftedShortcut = grabShortcut(QKeySequence(mnemonic[0].toCombined() | Qt::SHIFT));
}

bool Button::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        grabShiftedAccelerator();
        break;
    case QEvent::Shortcut:
        // The base class animates the click for a while and drops presses that come meanwhile.
        if (isEnabled())
            click();
        return true;
    default:
        break;
    }
    return QPushButton::event(event);
}

void Button::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event)) {
        // Accepted without a click, so that the press does not travel on to the parent; the click
        // comes with the release.
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void Button::keyReleaseEvent(QKeyEvent* event)
{
    if (isEnter(event)) {
        event->accept();
        // A held key sends repeated releases as well; only the real one clicks.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

QRect Button::captionArea() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

// Wider than the style's contents area: the caption is laid out in that area but may spill over as
// far as the bevel.
QRect Button::captionRoom() const
{
    constexpr int bevel = 2; // the outline and the light edge that Qt's styles draw
    return rect().adjusted(bevel, bevel, -bevel, -bevel);
}

QFont Button::captionFont() const { return fitted(font(), captionArea(), captionRoom(), text()); }

void Button::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // With the text removed the style draws only the button itself, and the caption is not painted
    // twice.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    painter.setFont(captionFont());
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The caption moves with the pressed button by the style's own offsets.
    if (isDown() || isChecked()) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
            style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    int flags = captionFlags;
    flags |= style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) ? Qt::TextShowMnemonic
                                                                             : Qt::TextHideMnemonic;
    painter.drawItemText(area, flags, option.palette, isEnabled(), caption, QPalette::ButtonText);
}
