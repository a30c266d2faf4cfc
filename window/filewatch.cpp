#include "filewatch.h"

#include <QFileInfo>
#include <QTimer>

FileWatch::FileWatch(QObject *parent) : QObject(parent)
{
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatch::seen);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatch::seen);
}

void FileWatch::watch(const QString &fileName)
{
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    fileName_ = fileName.isEmpty() ? QString() : QFileInfo(fileName).absoluteFilePath();
    if (fileName_.isEmpty())
        return;
    watcher_.addPath(QFileInfo(fileName_).absolutePath());
    rearm();
}

// The system drops a file from the watch once it is deleted or renamed
// over, so the file is added again whenever it exists and is not watched.
void FileWatch::rearm()
{
    if (!watcher_.files().contains(fileName_) && QFileInfo::exists(fileName_))
        watcher_.addPath(fileName_);
}

void FileWatch::seen()
{
    rearm();
    if (noticePending_)
        return;
    noticePending_ = true;
    QTimer::singleShot(0, this, [this] {
        noticePending_ = false;
        Q_EMIT changed();
    });
}
