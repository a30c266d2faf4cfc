#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Watches one file for writes by other programs. It watches the file's
// folder too, so that it stays awake when the file is deleted and made
// again, or replaced by a rename, as many programs save. Its notice comes
// after the event that saw the change has been handled, once for any
// number of changes seen together.
class FileWatch : public QObject {
    Q_OBJECT

public:
    explicit FileWatch(QObject *parent = nullptr);

    // Watches fileName from now on; an empty name stops the watch.
    void watch(const QString &fileName);
    QString fileName() const { return fileName_; }

Q_SIGNALS:
    // The file or its folder changed: the file may have been written,
    // replaced, deleted or made again.
    void changed();

private:
    void seen();
    void rearm();

    QFileSystemWatcher watcher_;
    QString fileName_;
    bool noticePending_ = false;
};
