/*
 * Shows a text at a screen position in a window styled as a tool tip, and hides it when a one-shot
 * timer, restarted by each new text, runs out.
 */
#include "gridtip.h"

#include <QAccessible>

GridTip::GridTip(QWidget* owner)
    : QLabel(owner, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
{
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(2);
    setWordWrap(true);
    setMaximumWidth(480);
    expire.setSingleShot(true);
    connect(&expire, &QTimer::timeout, this, &QWidget::hide);
}

void GridTip::showText(const QString& text, QPoint globalPos)
{
    hide();
    setText(text);
    setAccessibleName(text);
    adjustSize();
    move(globalPos);
    show();
    // In milliseconds: 100 characters stay for 10000 + 40 * 100 = 14000, so longer texts leave
    // more time to read.
    expire.start(10000 + 40 * int(text.size())); // as long as Qt keeps a tool tip
    if (QAccessible::isActive()) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}
