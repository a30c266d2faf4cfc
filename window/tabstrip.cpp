#include "tabstrip.h"

#include <QKeyEvent>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

// Draws the page frame below the tabs and then the tabs, the selected one
// last so that it lies over its neighbours.
void TabStrip::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    const int tabHeight = count() > 0 ? tabRect(0).height() : 0;
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.shape = shape();
    frame.tabBarSize = QSize(width(), tabHeight);
    frame.rect = rect().adjusted(0, tabHeight - 1, 0, 0);

    for (int i = 0; i < count(); ++i) {
        if (i == currentIndex())
            continue;
        QStyleOptionTab tab;
        initStyleOption(&tab, i);
        painter.drawControl(QStyle::CE_TabBarTab, tab);
    }
    if (currentIndex() >= 0) {
        QStyleOptionTab tab;
        initStyleOption(&tab, currentIndex());
        painter.drawControl(QStyle::CE_TabBarTab, tab);
    }
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}

void TabStrip::keyPressEvent(QKeyEvent *event)
{
    Q_EMIT keyDown(event->key(), event->modifiers());
    QTabBar::keyPressEvent(event);
}
