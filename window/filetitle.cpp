// The title: which file is loaded, and whether a save would change it
// ("Vantorra.zs1* — Vantorra Editor v1.0"), as desktop programs show it;
// and the tint of a ticked fill a save would write.
#include "frmeditor.h"

#include "coretext.h"
#include "layout.h"
#include "marktint.h"

#include "form/form.h"

#include <QCheckBox>

namespace {

// The file's own name as a title shows it, with Qt's modified-mark
// placeholder after it; a "[*]" in the name itself is doubled, which Qt
// shows as it is.
QString titleFor(const std::string &fileName)
{
    QString name = fromCore(savestate::printable(fileName.substr(fileName.rfind('/') + 1)));
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return QStringLiteral("%1[*] \u2014 %2").arg(name, windowLayout().title);
}

}  // namespace

// Shows texts as what the loaded file holds.
void frmEditor::showFileTexts(const savestate::FieldTexts &texts)
{
    setWindowTitle(titleFor(conversation_.loadedFile().name()));
    showFieldTexts(texts);
    markWhatASaveWouldWrite();
}

void frmEditor::boxEdited()
{
    markWhatASaveWouldWrite();
}

// The title's mark while a save would change the file, and the tint of each
// ticked fill it would write, with a tooltip that says so.
void frmEditor::markWhatASaveWouldWrite()
{
    setWindowModified(conversation_.wouldChange());
    const savestate::FillGroups pending = conversation_.pendingFills();
    const QString tip = QString::fromUtf8(form::says::fillPending)
                            .arg(fromCore(savestate::printable(conversation_.loadedFile().name())));
    for (const form::FillChoice &choice : form::fillChoices()) {
        QCheckBox *checkBox = checkBoxes_.value(QString::fromLatin1(choice.checkBox));
        const bool marked = pending.testFlag(choice.group);
        if (checkBox->autoFillBackground() == marked)
            continue;
        QPalette tinted;  // sets no colour: an unmarked box takes its parent's palette again
        if (marked)
            tinted.setColor(QPalette::Window, markTint(checkBox->parentWidget()->palette()));
        checkBox->setPalette(tinted);
        checkBox->setAutoFillBackground(marked);
        checkBox->setToolTip(marked ? tip : QString());
    }
}
