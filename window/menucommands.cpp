// The menu commands: Load, Save, Exit and About, and the other ways to open
// a file (the command line and drag and drop).
#include "frmeditor.h"

#include "busypointer.h"
#include "coretext.h"
#include "filewatch.h"
#include "layout.h"

#include "form/form.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace {

const QString warningTitle = QString::fromUtf8(form::says::warningTitle);

QString said(const char *sentence, const QString &argument) { return QString::fromUtf8(sentence).arg(argument); }

// "Description|pattern|" as a file dialog takes it: "Description (pattern)".
QString dialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    const QString description = parts.value(0), pattern = parts.value(1);
    return description.contains(pattern) ? description : QStringLiteral("%1 (%2)").arg(description, pattern);
}

// The first local file a drop carries; empty when it carries none.
QString droppedFile(const QMimeData *data)
{
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return QString();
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
    if (fileName.isEmpty())
        return;
    savestate::FieldTexts texts;
    std::optional<savestate::StateError> error;
    {
        const BusyPointer busy(this);
        error = process_.LoadState(fileNameBytes(fileName), texts);
    }
    if (error) {
        dialogs_->showWarning(this, warningTitle,
                              said(form::says::notLoaded, fromCore(error->message(coreTranslation()))));
        return;
    }
    showFileTexts(texts);
    watchLoadedFile();
    if (!process_.loadedFile().looksLikeSavestate())
        dialogs_->showWarning(this, warningTitle,
                              said(form::says::notASavestate, shownFileName()));
}

void frmEditor::mnuFileSave_Click()
{
    const savestate::LoadedFile &loaded = process_.loadedFile();
    if (!loaded.isLoaded())
        return;
    savestate::SaveConsent consent;
    if (loaded.changedOnDisk()) {
        process_.takeChangeOnDisk();  // the question tells of it: no notice besides
        if (!dialogs_->askYesNo(this, warningTitle,
                                said(form::says::overwriteChanged, shownFileName())))
            return;
        consent.overwriteChanged = true;
    }
    if (!loaded.looksLikeSavestate()) {
        if (!dialogs_->askYesNo(this, warningTitle,
                                said(form::says::writeNonSavestate, shownFileName())))
            return;
        consent.writeNonSavestate = true;
    }
    savestate::FieldTexts texts = fieldTexts();
    savestate::SaveResult saved;
    {
        const BusyPointer busy(this);
        saved = process_.SaveState(loaded.name(), texts, chosenFillGroups(), consent);
    }
    if (const auto &error = saved.refusal) {
        dialogs_->showWarning(this, warningTitle,
                              said(form::says::notSaved, describeSaveError(*error)));
        return;
    }
    showFileTexts(texts);
    watchLoadedFile();
    tellSaveWarnings(saved.warnings);
}

// A save that wrote the file but met trouble afterwards. When another
// program wrote the file right after, the boxes show its version.
void frmEditor::tellSaveWarnings(const std::vector<savestate::StateError> &warnings)
{
    if (warnings.empty())
        return;
    const bool changedAfter = std::any_of(warnings.begin(), warnings.end(), [](const savestate::StateError &warning) {
        return warning.kind == savestate::ErrorKind::ChangedAfterSave;
    });
    if (changedAfter)
        mnuFileReload_Click();
    QStringList told;
    for (const savestate::StateError &warning : warnings)
        told += describeSaveError(warning);
    dialogs_->showWarning(this, warningTitle,
                          said(warnings.size() == 1 ? form::says::savedWithWarning : form::says::savedWithWarnings,
                               told.join(QStringLiteral("\n\n"))));
}

QString frmEditor::loadedFileName() const
{
    return fileNameText(process_.loadedFile().name());
}

QString frmEditor::shownFileName() const
{
    return fromCore(savestate::printable(process_.loadedFile().name()));
}

void frmEditor::mnuFileReload_Click()
{
    openFile(loadedFileName());
}

void frmEditor::watchLoadedFile()
{
    if (loadedFileWatch_->fileName() != QFileInfo(loadedFileName()).absoluteFilePath())
        loadedFileWatch_->watch(loadedFileName());
}

// Tells of a write by another program once, and never over another dialog:
// a change seen while one is open waits until it has closed.
void frmEditor::loadedFileChanged()
{
    if (dialogs_->anyOpen()) {
        changeNoticeHeld_ = true;
        return;
    }
    if (!process_.takeChangeOnDisk())
        return;
    dialogs_->showWarning(this, warningTitle,
                          said(form::says::changedOnDisk, shownFileName()));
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
    for (const form::FillChoice &choice : form::fillChoices()) {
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
    return fromCore(form::refusedBoxText(error.box, error.reason(coreTranslation())));
}

// A drop carrying a file opens it, as a copy: the drag's source keeps its
// file. The file is opened once the drop has been handled, so that no
// dialog holds the source's drag.
void frmEditor::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void frmEditor::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty() && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void frmEditor::dropEvent(QDropEvent *event)
{
    const QString fileName = droppedFile(event->mimeData());
    if (fileName.isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    openLater(fileName);
}

// A box takes dropped text; a dropped file goes to the window instead.
bool frmEditor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Every one of them is a QDropEvent; the first two are QDragMoveEvents.
        auto *drop = static_cast<QDropEvent *>(event);
        if (droppedFile(drop->mimeData()).isEmpty())
            break;
        if (event->type() == QEvent::Drop)
            dropEvent(drop);
        else
            dragMoveEvent(static_cast<QDragMoveEvent *>(drop));
        return true;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmEditor::openLater(const QString &fileName)
{
    QMetaObject::invokeMethod(this, [this, fileName] { openFile(fileName); }, Qt::QueuedConnection);
}
