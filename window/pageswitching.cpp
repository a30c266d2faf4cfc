// Shows the pane of the selected tab and parks the others out of sight and
// out of reach.
#include "frmeditor.h"

#include "layout.h"
#include "tabstrip.h"

void frmEditor::tbsOptions_Click()
{
    const WindowLayout &layout = windowLayout();
    const int selected = tabStrip_->currentIndex() + 1;
    for (int i = 0; i < tabStrip_->count(); ++i) {
        QWidget *pane = panes_[size_t(i)];
        const bool shown = selected == i + 1;
        pane->move(toPixels(shown ? layout.pane.x() : layout.parkedPaneLeft), toPixels(layout.pane.y()));
        pane->setEnabled(shown);
    }
}

void frmEditor::tbsOptions_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_Tab || modifiers != Qt::ControlModifier)
        return;
    const int selected = tabStrip_->currentIndex() + 1;
    tabStrip_->setCurrentIndex(selected == tabStrip_->count() ? 0 : selected);
}
