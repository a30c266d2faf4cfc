// The title: which file is loaded, and whether the boxes differ from what
// it holds ("Vantorra.zs1* — Vantorra Editor v1.0"), as desktop programs
// show it.
#include "frmeditor.h"

#include "coretext.h"
#include "layout.h"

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

// Shows texts as what the loaded file holds: the boxes then match the file.
void frmEditor::showFileTexts(const savestate::FieldTexts &texts)
{
    setWindowTitle(titleFor(process_.loadedFile().name()));
    showFieldTexts(texts);
    fileTexts_ = fieldTexts();
    setWindowModified(false);
}

void frmEditor::boxEdited()
{
    if (fileTexts_)
        setWindowModified(fieldTexts() != *fileTexts_);
}
