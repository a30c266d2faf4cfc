// The backup a save on Windows replaces, set aside until the save's last
// look: put back when that look puts the version read back, else dropped.
#include "save.h"

#include "system.h"

namespace savestate::windows {

// The backup this save replaces waits under a hidden name until the last
// look, which may put it back; a folder in its place stays (the backup's
// move then fails, and says so).
void Save::setOlderBackupAside()
{
    Handle older;
    Identity identity;
    if (openShared(backupPath(), FILE_READ_ATTRIBUTES, &older) != 0 || identityOf(older.get(), &identity) != 0 ||
        (identity.attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    older.reset();
    const std::wstring aside = inFolder(hiddenName(token_, name_, HiddenName::OlderBackup));
    if (system().moveFile(backupPath().c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
        olderPath_ = aside, olderIndex_ = identity.stamp.inode;
}

bool Save::holdsOlderBackup(Handle *held, DWORD access) const
{
    Identity identity;
    return !olderPath_.empty() && openShared(olderPath_, access, held) == 0 &&
           identityOf(held->get(), &identity) == 0 && identity.stamp.inode == olderIndex_;
}

bool Save::putOlderBackupBack() const
{
    Handle older;
    if (olderPath_.empty())
        return true;
    if (!holdsOlderBackup(&older, FILE_READ_ATTRIBUTES))
        return false;
    older.reset();
    return system().moveFile(olderPath_.c_str(), backupPath().c_str(), MOVEFILE_WRITE_THROUGH);
}

void Save::dropOlderBackup() const
{
    Handle older;
    if (holdsOlderBackup(&older, DELETE | FILE_READ_ATTRIBUTES))
        deleteByHandle(older.get());
}

}  // namespace savestate::windows
