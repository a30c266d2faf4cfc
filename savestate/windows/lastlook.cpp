// The two waits of a save on Windows for another program's write: before
// it reads, for a version changed just now to be still; after its commit, a
// last look at the version read through the handle still held on it.
#include "save.h"

#include "system.h"
#include "text.h"

namespace savestate::windows {

namespace {

StateError withBackupName(StateError error, const std::wstring &path)
{
    error.backupName = utf8Of(lastPartOf(path));
    return error;
}

}  // namespace

// A version changed just now may be in the middle of another program's
// write: the save reads it once it has been still long enough, or refuses.
std::optional<StateError> Save::waitUntilQuiet() const
{
    if (version_.isOwnWrite())
        return std::nullopt;
    const std::int64_t start = system().nowNs();
    Identity now;
    for (;;) {
        if (const DWORD code = identityOf(version_.file.get(), &now))
            return error(ErrorKind::CannotRead, code);
        const SettleStep step = settleStep(start, system().nowNs(), now.stamp.modifiedNs);
        if (step.kind == SettleStep::Go)
            break;
        if (step.kind == SettleStep::GiveUp)
            return error(ErrorKind::BeingWritten);
        system().pause(step.pauseNs);
    }
    if (now.stamp != version_.identity.stamp)
        return error(ErrorKind::ChangedWhileSaving);
    return std::nullopt;
}

// Whether a file holds the version read as the save copied it: its head,
// then the rest as the new content holds it.
bool Save::holdsBytesRead(HANDLE file) const
{
    Bytes head(version_.head.size());
    std::size_t got = 0;
    return fresh_.isOpen() && readAt(file, head, 0, &got) == 0 && got == head.size() && head == version_.head &&
           sameBytesFrom(file, fresh_.get(), std::int64_t(head.size()));
}

// Whether the file the load opened, wherever the commit moved it, is still
// as read: its size, its last-write time and, up to wholeFileLimit, its
// bytes (another program can set a time back).
bool Save::versionReadIsStill() const
{
    Identity now;
    if (identityOf(version_.file.get(), &now) != 0 || now.stamp.size != version_.identity.stamp.size ||
        now.stamp.modifiedNs != version_.identity.stamp.modifiedNs)
        return false;
    return now.stamp.size > wholeFileLimit || !fresh_.isOpen() || holdsBytesRead(version_.file.get());
}

// Whether the savestate's name still holds this save's new content.
bool Save::holdsNewContent() const
{
    Handle now;
    Identity identity;
    return openShared(version_.path, FILE_READ_ATTRIBUTES, &now) == 0 && identityOf(now.get(), &identity) == 0 &&
           identity.stamp.inode == freshIndex_;
}

// The version read, which another program wrote into, goes back from
// where the save put it to the savestate's name, in place of this save's
// new content.
bool Save::putVersionReadBack(const std::wstring &from)
{
    Handle old = std::move(heldOld_);  // held since the commit, where from is still its name
    if (!isVersionRead(old.get()) && !holdsVersionRead(from, &old, DELETE | FILE_READ_ATTRIBUTES))
        return false;
    fresh_.reset();  // a name that a handle holds open cannot be replaced
    return renameByHandle(old.get(), version_.path, true) == 0;
}

// After the commit, before the version read is placed: another program's
// write into it since the check is put back as the savestate, and nothing
// was written; where that cannot be, it becomes FILE.bak and the save warns.
// Once it is FILE.bak (the backup it replaced set aside), a look again, and
// the same choice: put it back, with the older backup, or warn.
std::optional<StateError> Save::lastLook(bool keepBackup, std::vector<StateError> *warnings)
{
    const bool still = versionReadIsStill();
    switch (afterLastLook(still, !still && holdsNewContent())) {
    case AfterLastLook::PutBack:
        if (putVersionReadBack(oldPath_)) {
            warnings->clear();
            return error(ErrorKind::ChangedWhileSaving);
        }
        [[fallthrough]];
    case AfterLastLook::Warn: keepBackup = true; break;
    case AfterLastLook::AsPlanned: break;
    }
    if (keepBackup)
        setOlderBackupAside();
    if (auto kept = placeOldVersion(keepBackup)) {
        if (!putOlderBackupBack())
            return withBackupName(error(ErrorKind::BackupSetAside), olderPath_);
        warnings->push_back(*kept);  // it names the hidden file that keeps the version read
        return std::nullopt;
    }
    if (!keepBackup)
        return std::nullopt;
    const bool stillPlaced = still && versionReadIsStill();
    switch (afterLastLook(stillPlaced, still && !stillPlaced && holdsNewContent())) {
    case AfterLastLook::AsPlanned: dropOlderBackup(); return std::nullopt;
    case AfterLastLook::PutBack:
        if (putVersionReadBack(backupPath())) {
            warnings->clear();
            if (!putOlderBackupBack())
                return withBackupName(error(ErrorKind::BackupSetAside), olderPath_);
            return error(ErrorKind::ChangedWhileSaving);
        }
        [[fallthrough]];
    case AfterLastLook::Warn: break;
    }
    dropOlderBackup();
    warnings->push_back(withBackupName(error(ErrorKind::OldVersionWrittenMeanwhile), backupPath()));
    return std::nullopt;
}

}  // namespace savestate::windows
