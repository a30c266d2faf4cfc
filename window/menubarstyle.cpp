/*
 * Draws the menu bar's extension arrow in code and passes requests for other icons to the base
 * style.
 */
#include "menubarstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

QIcon MenuBarStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    if (icon != SP_ToolBarHorizontalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // Two chevrons, "»", in the text colour.
    QPixmap arrow(16, 16);
    arrow.fill(Qt::transparent);
    QPainter painter(&arrow);
    painter.setPen(QPen(QApplication::palette().color(QPalette::ButtonText), 1.5));
    painter.setRenderHint(QPainter::Antialiasing);
    // Each chevron runs from (left, 4) to its tip at (left + 4, 8) and back to (left, 12), so the
    // tips lie at x = 8 and 12.
    for (int left : {4, 8})
        painter.drawPolyline(QPolygonF({QPointF(left, 4), QPointF(left + 4, 8), QPointF(left, 12)}));
    return QIcon(arrow);
}

void MenuBarStyle::install()
{
    // QApplication takes ownership of the style, so nothing here deletes it.
    if (!dynamic_cast<MenuBarStyle *>(QApplication::style()))
        QApplication::setStyle(new MenuBarStyle);
}
