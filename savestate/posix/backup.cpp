// Copies of a version, and the old version becoming the backup.
#include "save.h"

#include "attributes.h"
#include "system.h"

#include <cerrno>
#include <sys/file.h>

namespace savestate::posix {

// Makes a copy of an open file in a new file, with its attributes, synced
// and proven by its content (EAGAIN when it is not the version read); the
// caller names it. Large files are copied by pieces and compared likewise.
int Save::keepCopy(NewFile &copy, int from, const Status &fromStatus) const
{
    if (const int error = copy.create())
        return error;
    const int to = copy.descriptor();
    if (const int error = copyData(from, to, 0, fromStatus.stamp.size))
        return error;
    bool failedAttribute = false;
    if (const int error = giveAttributesOf(from, fromStatus, to, &failedAttribute))
        return error;
    if (const int error = syncFile(to))
        return error;
    if (read_.version && from == version_.file.get())
        return read_.isHeldBy(to) ? 0 : EAGAIN;
    bool same = false;
    Status now;
    if (const int error = sameBytes(from, to, 0, fromStatus.stamp.size, &same))
        return error;
    return same && statusOf(from, &now) == 0 && now.untouchedSince(fromStatus) ? 0 : EAGAIN;
}

// An old version, under a hidden name in the savestate's folder, becomes
// the backup: renamed beside the given name, or copied there when that is
// on another file system. A backup that already is this version is kept.
int Save::moveToBackup(const std::string &oldName, const Status &old) const
{
    const Folder &from = folders_.file(), &to = folders_.backup();
    Status existing;
    if (to.statusOf(folders_.backupName, &existing) == 0 && existing.sameFileAs(old))
        return from.removeIfHolds(oldName, old);
    const int renamed = from.rename(oldName, to, folders_.backupName);
    if (renamed != EXDEV)
        return renamed;
    Descriptor source;
    if (const int error = from.openForReading(oldName, &source))
        return error;
    NewFile copy(to, HiddenName::of(token_, HiddenName::OldVersion, folders_.backupName));
    int error = keepCopy(copy, source.get(), old);
    if (!error)
        error = copy.giveName();
    if (!error)
        error = to.rename(copy.hiddenName(), to, folders_.backupName);
    if (error)
        return error;
    copy.release();
    return from.removeIfHolds(oldName, old);
}

bool linkImpossibleHere(int code)
{
    return code == EXDEV || code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS;
}

// The backup the old version is about to replace keeps a hidden name beside
// it (a second name, or where there are no links its only one) until the
// last look, which puts it back when the save writes nothing after all.
int Save::setOlderBackupAside(const Status &old, Committed *committed) const
{
    const Folder &folder = folders_.backup();
    Status existing;
    if (const int looked = folder.lookAt(folders_.backupName, &existing))
        return looked == ENOENT ? 0 : looked;
    if (existing.sameFileAs(old))
        return 0;  // already this version
    // Only a file is a backup: a folder of that name is the user's, and the
    // backup's rename refuses it.
    if (!existing.isRegular())
        return 0;
    // Another save of this file, started before this one's last look, sees
    // the savestate carry this save's mark and would take the hidden name
    // for what a killed save left: a lock, taken before the name exists,
    // tells it that a running save holds the file.
    Descriptor held;
    Status heldStatus;
    if (folder.openForReading(folders_.backupName, &held) == 0 && statusOf(held.get(), &heldStatus) == 0 &&
        heldStatus.sameFileAs(existing))
        system().flock(held.get(), LOCK_SH | LOCK_NB);
    const std::string aside = HiddenName::of(token_, HiddenName::OlderBackup, folders_.backupName).text();
    int code = folder.link(folders_.backupName, aside);
    if (linkImpossibleHere(code))
        code = folder.rename(folders_.backupName, folder, aside);
    if (code)
        return code;
    committed->olderBackup = aside;
    committed->olderBackupStatus = existing;
    committed->olderBackupHeld = std::move(held);
    return 0;
}

// The backup set aside becomes the backup again, where that name is free or
// still is it; anything else there stays.
int Save::putOlderBackupBack(const Committed &committed) const
{
    if (committed.olderBackup.empty())
        return 0;
    const Folder &folder = folders_.backup();
    Status there;
    const int looked = folder.lookAt(folders_.backupName, &there);
    if (looked == 0 && there.sameFileAs(committed.olderBackupStatus))
        return folder.removeIfHolds(committed.olderBackup, committed.olderBackupStatus);
    if (looked != ENOENT)
        return looked ? looked : EEXIST;
    return folder.rename(committed.olderBackup, folder, folders_.backupName);
}

void Save::dropOlderBackup(const Committed &committed) const
{
    if (!committed.olderBackup.empty())
        folders_.backup().removeIfHolds(committed.olderBackup, committed.olderBackupStatus);
}

// A copy of what the version read holds now, under a hidden name in the
// savestate's folder: for another program's write into it after the commit,
// where the version read has no name of its own.
int Save::copyOutOfHeldVersion(std::string *name) const
{
    Status now;
    if (const int error = statusOf(version_.file.get(), &now))
        return error;
    NewFile copy(folders_.file(), HiddenName::of(newToken(), HiddenName::OldVersion, folders_.name()));
    int error = copy.create();
    if (!error)
        error = copyData(version_.file.get(), copy.descriptor(), 0, now.stamp.size);
    bool failedAttribute = false;
    if (!error)
        error = giveAttributesOf(version_.file.get(), now, copy.descriptor(), &failedAttribute);
    if (!error)
        error = syncFile(copy.descriptor());
    if (!error)
        error = copy.giveName();
    if (error)
        return error;
    copy.release();
    *name = copy.hiddenName();
    return 0;
}

// The system says only "permission denied" or "is a folder" of a backup
// that a folder's name stands in the way of: where an error is about the
// backup, the folder it was to be placed in tells.
void Save::nameFolderInTheWay(StateError &error) const
{
    const bool aboutBackup = error.kind == ErrorKind::SavedWithoutBackup ||
                             (error.kind == ErrorKind::NotSaved && error.step == FailedStep::MakeBackup);
    if (!aboutBackup || error.backupName != folders_.backupName || !folders_.backup().isOpen())
        return;
    Status inTheWay;
    error.backupNameIsFolder = folders_.backup().lookAt(error.backupName, &inTheWay) == 0 && inTheWay.isFolder();
}

}  // namespace savestate::posix
