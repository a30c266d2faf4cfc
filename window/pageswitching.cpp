// Shows the pane of the selected tab and parks the others out of sight and
// out of reach.
#include "frmeditor.h"

#include "layout.h"
#include "tabstrip.h"

#include <QApplication>

void frmEditor::tbsOptions_Click()
{
    const WindowLayout &layout = windowLayout();
    const int selected = tabStrip_->currentIndex() + 1;
    // A box on a page about to be parked gives the focus to the tab strip,
    // as a click on a tab would: the window never has none.
    QWidget *focused = QApplication::focusWidget();
    const bool focusParked = focused && focused != tabStrip_ && isAncestorOf(focused) &&
                             !panes_[size_t(selected - 1)]->isAncestorOf(focused);
    if (focusParked)
        tabStrip_->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < tabStrip_->count(); ++i) {
        QWidget *pane = panes_[size_t(i)];
        const bool shown = selected == i + 1;
        pane->move(toPixels(shown ? layout.pane.x() : layout.parkedPaneLeft), toPixels(layout.pane.y()));
        pane->setEnabled(shown);
        // Hidden as well, so that screen readers do not report it as showing.
        pane->setVisible(shown);
    }
}

void frmEditor::tbsOptions_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_Tab || modifiers != Qt::ControlModifier)
        return;
    const int selected = tabStrip_->currentIndex() + 1;
    tabStrip_->setCurrentIndex(selected == tabStrip_->count() ? 0 : selected);
}
