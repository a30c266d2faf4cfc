// The backup a save on Windows replaces, set aside until the save's last
// look: put back when that look puts the version read back, else dropped.
#include "save.h"

#include "system.h"

namespace savestate::windows {

// The backup this save replaces waits under a hidden name until the last
// look, which may put it back; a folder in its place stays (the backup's
// move then fails, and says so). It is held from before it takes the
// hidden name, and moved through that handle, so that another save of the
// savestate never takes it for what a killed save left.
void Save::setOlderBackupAside()
{
    Handle older;
    Identity identity;
    if (openHeld(backupPath(), DELETE | FILE_READ_ATTRIBUTES, &older) != 0 || identityOf(older.get(), &identity) != 0 ||
        (identity.attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    const std::wstring aside = inFolder(hiddenName(token_, name_, HiddenName::OlderBackup));
    if (renameByHandle(older.get(), aside, false) != 0)
        return;
    olderPath_ = aside, olderIndex_ = identity.stamp.inode;
    heldOlder_ = std::move(older);
}

bool Save::holdsOlderBackup() const
{
    Identity identity;
    return heldOlder_.isOpen() && identityOf(heldOlder_.get(), &identity) == 0 &&
           identity.stamp.inode == olderIndex_;
}

bool Save::putOlderBackupBack()
{
    if (olderPath_.empty())
        return true;
    const bool back = holdsOlderBackup() && renameByHandle(heldOlder_.get(), backupPath(), false) == 0;
    heldOlder_.reset();
    return back;
}

void Save::dropOlderBackup()
{
    if (holdsOlderBackup())
        deleteByHandle(heldOlder_.get());
    heldOlder_.reset();
}

}  // namespace savestate::windows
