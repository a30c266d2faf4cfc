// The menu commands: Load, Save, Exit and About, and the other ways to open
// a file (the command line and drag and drop).
#include "frmeditor.h"

#include "busypointer.h"
#include "coretext.h"
#include "layout.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

namespace {

const QString warningTitle = QStringLiteral("Vantorra Editor");

// The check box that chooses each fill group.
struct FillChoice {
    const char *checkBox;
    savestate::FillGroup group;
};
constexpr FillChoice fillChoices[] = {
    {"chkFormulas", savestate::FillGroup::Formulas},
    {"chkSp", savestate::FillGroup::Special},
    {"chkIng", savestate::FillGroup::Ingredients},
    {"chkWeap", savestate::FillGroup::Weapons},
    {"chkItems", savestate::FillGroup::Items},
};

// "Description|pattern|" as a file dialog takes it: "Description (pattern)".
QString dialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    const QString description = parts.value(0), pattern = parts.value(1);
    return description.contains(pattern) ? description : QStringLiteral("%1 (%2)").arg(description, pattern);
}

QString singleDroppedFile(const QMimeData *data)
{
    const QList<QUrl> urls = data->urls();
    return urls.size() == 1 && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

}  // namespace

void frmEditor::mnuFileLoad_Click()
{
    const QString loaded = loadedFileName();
    const QString startFolder = loaded.isEmpty() ? QString() : QFileInfo(loaded).path();
    const QString fileName = dialogs_->chooseFileToOpen(this, startFolder, dialogFilter(QString::fromStdString(form::openFilter())));
    if (!fileName.isEmpty())
        openFile(fileName);
}

void frmEditor::openFile(const QString &fileName)
{
    savestate::FieldTexts texts;
    std::optional<savestate::StateError> error;
    {
        const BusyPointer busy;
        error = process_.LoadState(fileNameBytes(fileName), texts);
    }
    if (error) {
        dialogs_->showWarning(this, warningTitle,
                              QStringLiteral("The savestate could not be loaded.\n\n%1").arg(fromCore(error->message(coreTranslation()))));
        return;
    }
    showFieldTexts(texts);
    watchLoadedFile();
    if (!process_.loadedFile().looksLikeSavestate())
        dialogs_->showWarning(this, warningTitle,
                              QStringLiteral("%1 does not start like a Zsnes savestate, so the values shown may "
                                             "mean nothing.\n\nSave will ask before writing into it.")
                                  .arg(shownFileName()));
}

void frmEditor::mnuFileSave_Click()
{
    const savestate::LoadedFile &loaded = process_.loadedFile();
    if (!loaded.isLoaded())
        return;
    savestate::SaveConsent consent;
    if (loaded.changedOnDisk()) {
        if (!dialogs_->askYesNo(this, warningTitle,
                                QStringLiteral("%1 has changed on disk since it was loaded, perhaps because the "
                                               "emulator saved into it.\n\nOverwrite it with the values shown here? "
                                               "Its new version will be kept as the backup (.bak).")
                                    .arg(shownFileName())))
            return;
        consent.overwriteChanged = true;
    }
    if (!loaded.looksLikeSavestate()) {
        if (!dialogs_->askYesNo(this, warningTitle,
                                QStringLiteral("%1 does not start like a Zsnes savestate.\n\nWrite the values "
                                               "shown here into it anyway?")
                                    .arg(shownFileName())))
            return;
        consent.writeNonSavestate = true;
    }
    savestate::FieldTexts texts = fieldTexts();
    std::optional<savestate::StateError> error;
    {
        const BusyPointer busy;
        error = process_.SaveState(loaded.name(), texts, chosenFillGroups(), consent);
    }
    if (error) {
        dialogs_->showWarning(this, warningTitle,
                              QStringLiteral("The savestate could not be saved.\n\n%1").arg(describeSaveError(*error)));
        return;
    }
    showFieldTexts(texts);
    watchLoadedFile();
}

QString frmEditor::loadedFileName() const
{
    return fileNameText(process_.loadedFile().name());
}

QString frmEditor::shownFileName() const
{
    return fromCore(savestate::printable(process_.loadedFile().name()));
}

// A file replaced by a rename, as every save does, drops out of the watch,
// so the loaded file is added again whenever it is missing from it.
void frmEditor::watchLoadedFile()
{
    const QString loaded = loadedFileName();
    const QStringList watched = loadedFileWatcher_->files();
    if (watched.contains(loaded) || !QFileInfo::exists(loaded))
        return;
    if (!watched.isEmpty())
        loadedFileWatcher_->removePaths(watched);
    loadedFileWatcher_->addPath(loaded);
}

void frmEditor::loadedFileChanged()
{
    watchLoadedFile();
    if (!process_.takeChangeOnDisk())
        return;
    dialogs_->showWarning(this, warningTitle,
                          QStringLiteral("%1 has changed on disk since it was loaded.\n\nLoad it again to see "
                                         "its new values. Save will ask before overwriting them.")
                              .arg(shownFileName()));
}

void frmEditor::mnuFileExit_Click()
{
    close();
}

void frmEditor::mnuFileAbout_Click()
{
    QStringList lines;
    for (const std::string &line : form::aboutLines())
        lines += QString::fromStdString(line);
    dialogs_->showInformation(this, QString::fromStdString(form::aboutTitle()), lines.join(QStringLiteral("\r\n")));
}

savestate::FillGroups frmEditor::chosenFillGroups() const
{
    savestate::FillGroups groups;
    for (const FillChoice &choice : fillChoices) {
        if (checkBoxes_.value(QString::fromLatin1(choice.checkBox))->isChecked())
            groups |= choice.group;
    }
    return groups;
}

// Names a refused box as the user sees it: "Dog: Level: 256 is not between 0 and 255".
QString frmEditor::describeSaveError(const savestate::StateError &error) const
{
    if (!error.isValueError())
        return fromCore(error.message(coreTranslation()));
    const QString box = fromCore(error.box);
    const savestate::Field *field = savestate::findField(error.box);
    const QString page = pages()[size_t(pageOfControl_.value(box))].tabCaption;
    return QStringLiteral("%1: %2 %3").arg(page, QString::fromLatin1(field->label), fromCore(error.reason(coreTranslation())));
}

void frmEditor::dragEnterEvent(QDragEnterEvent *event)
{
    if (!singleDroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void frmEditor::dropEvent(QDropEvent *event)
{
    const QString fileName = singleDroppedFile(event->mimeData());
    if (fileName.isEmpty())
        return;
    event->acceptProposedAction();
    openFile(fileName);
}
