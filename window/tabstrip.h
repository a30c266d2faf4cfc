#pragma once

#include <QTabBar>

// A tab bar that does not own its pages. It fills its whole area with a tab
// page frame below the tabs, so the panes laid over it look like its pages.
class TabStrip : public QTabBar {
    Q_OBJECT

public:
    using QTabBar::QTabBar;

Q_SIGNALS:
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
