// The menu commands: Load, Save, Reload, Exit and About, and the other ways
// to open a file (the command line and drag and drop), handed to the
// conversation; and the means it asks of the window.
#include "frmeditor.h"

#include "coretext.h"
#include "filewatch.h"
#include "layout.h"
#include "tabstrip.h"
#include "textbox.h"

#include "form/form.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

namespace {

const QString warningTitle = QString::fromUtf8(form::says::warningTitle);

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
    conversation_.load();
}

void frmEditor::openFile(const QString &fileName)
{
    conversation_.open(fileNameBytes(fileName));
}

void frmEditor::mnuFileSave_Click()
{
    conversation_.save();
}

void frmEditor::mnuFileReload_Click()
{
    conversation_.reload();
}

void frmEditor::mnuFileExit_Click()
{
    close();
}

void frmEditor::mnuFileAbout_Click()
{
    conversation_.about();
}

QString frmEditor::loadedFileName() const
{
    return fileNameText(conversation_.loadedFile().name());
}

bool frmEditor::ask(const std::string &question)
{
    return dialogs_->askYesNo(this, warningTitle, fromCore(question));
}

void frmEditor::tell(const std::string &text)
{
    dialogs_->showWarning(this, warningTitle, fromCore(text));
}

void frmEditor::inform(const std::string &title, const std::string &text)
{
    dialogs_->showInformation(this, fromCore(title), fromCore(text));
}

std::string frmEditor::chooseFile()
{
    const QString loaded = loadedFileName();
    const QString startFolder = loaded.isEmpty() ? QString() : QFileInfo(loaded).path();
    const QString chosen =
        dialogs_->chooseFileToOpen(this, startFolder, dialogFilter(QString::fromStdString(form::openFilter())));
    return chosen.isEmpty() ? std::string() : fileNameBytes(chosen);
}

// The box a refused save names, on its page, with its text selected for
// typing over.
void frmEditor::focusBox(const std::string &box)
{
    TextBox *textBox = textBoxes_.value(QString::fromStdString(box));
    if (!textBox)
        return;
    tabStrip_->setCurrentIndex(form::pageOf(box));
    textBox->setFocus(Qt::OtherFocusReason);
    textBox->selectAll();
}

void frmEditor::watch(const std::string &fileName)
{
    const QString name = fileNameText(fileName);
    if (loadedFileWatch_->fileName() != QFileInfo(name).absoluteFilePath())
        loadedFileWatch_->watch(name);
}

void frmEditor::busy(bool working)
{
    if (working)
        busyPointer_.emplace(this);
    else
        busyPointer_.reset();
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
