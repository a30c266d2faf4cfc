// The commit of a new file over the savestate, its undo, and the last look
// at the version it replaced.
#include "save.h"

#include "attributes.h"
#include "system.h"

#include <cerrno>
#include <sys/file.h>

namespace savestate::posix {

namespace {

bool exchangeUnsupported(int code) { return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP; }

// The same size and time: a write moves the time unless it is set back, and
// the change time then moves.
bool sameSizeAndTime(const Status &a, const Status &b)
{
    return a.stamp.size == b.stamp.size && a.stamp.modifiedNs == b.stamp.modifiedNs;
}

}  // namespace

std::optional<StateError> Save::replaceByNewFile(const Bytes &newHead, bool keepBackup, Replaced *replaced)
{
    // Tells other saves in this folder that the old version, once it is
    // swapped out under a hidden name, is still in use.
    system().flock(version_.file.get(), LOCK_SH | LOCK_NB);
    NewFile fresh(folders_.file(), hiddenName(HiddenName::NewContent));
    if (auto failure = writeNewContent(fresh, newHead, replaced))
        return failure;
    Committed committed;
    if (auto failure = commit(fresh, &committed))
        return failure;
    replaced->written = written_.status.stamp;
    if (auto failure = keepOldVersion(fresh, committed, keepBackup, replaced))
        return failure;
    if (auto notSynced = syncFolders(keepBackup))
        replaced->warnings.push_back(*notSynced);
    return lastLook(fresh, committed, keepBackup, replaced);
}

// The new head, then the rest of the version read, in a new file that has
// everything the savestate was and the mark that names what it holds.
std::optional<StateError> Save::writeNewContent(NewFile &fresh, const Bytes &newHead, Replaced *replaced)
{
    if (const int code = fresh.create())
        return notSaved(FailedStep::CreateNewFile, code);
    const int descriptor = fresh.descriptor();
    written_.head = newHead;
    written_.version = read_.version;
    const std::int64_t headEnd = std::int64_t(newHead.size());
    int code = writeAt(descriptor, newHead, 0);
    if (!code && read_.version)
        code = writeAt(descriptor, std::span(versionBytes_).subspan(newHead.size()), headEnd);
    else if (!code)
        code = copyData(version_.file.get(), descriptor, headEnd, read_.status.stamp.size);
    if (code == EAGAIN)
        return error(ErrorKind::ChangedWhileSaving);  // shortened while it was copied
    if (code)
        return notSaved(FailedStep::WriteNewContent, code);
    bool failedAttribute = false;
    if ((code = giveAttributesOf(version_.file.get(), version_.status, descriptor, &failedAttribute)))
        return notSaved(failedAttribute ? FailedStep::KeepAttributes : FailedStep::WriteNewContent, code);
    if ((code = mark(descriptor, newHead, replaced)))
        return notSaved(FailedStep::WriteNewContent, code);
    if ((code = syncFile(descriptor)))
        return notSaved(FailedStep::WriteNewContent, code);
    if ((code = statusOf(descriptor, &written_.status)))
        return notSaved(FailedStep::WriteNewContent, code);
    return std::nullopt;
}

// Swaps the new content in, in one step, then confirms that what came out
// is the version read; if it is not, another program wrote the file at the
// last moment, and its version is put back.
std::optional<StateError> Save::commit(NewFile &fresh, Committed *committed)
{
    if (const int code = fresh.giveName())
        return notSaved(FailedStep::CreateNewFile, code);
    if (!versionUntouched() || !folders_.file().holds(folders_.name(), read_.status))
        return error(ErrorKind::ChangedWhileSaving);
    const int code = folders_.file().exchange(fresh.hiddenName(), folders_.name());
    if (exchangeUnsupported(code))
        return commitByRename(fresh, committed);
    if (code == ENOENT)
        return error(ErrorKind::ChangedWhileSaving);  // removed at the last moment
    if (code)
        return notSaved(FailedStep::Replace, code);
    fresh.release();  // its hidden name holds what the savestate was
    committed->oldName = fresh.hiddenName();
    committed->oldFolder = &folders_.file();
    committed->exchanged = true;
    if (!holdsVersionRead(fresh.hiddenName(), &committed->held))
        return swapBack(fresh);
    return std::nullopt;
}

// The exchange brought out another program's version: the new content is
// swapped out again while the savestate still is this save's new file, and
// removed once it is proven to be. Whatever cannot be proven stays, and the
// message says where.
std::optional<StateError> Save::swapBack(NewFile &fresh)
{
    const std::string &hidden = fresh.hiddenName();
    if (!holdsNewContent(folders_.name(), fresh))
        return withBackupName(error(ErrorKind::ChangedWhileSaving), hidden);  // the newest version is the file
    if (const int code = folders_.file().exchange(hidden, folders_.name()))
        return withBackupName(notSaved(FailedStep::Replace, code), hidden);
    Status self;
    if (!holdsNewContent(hidden, fresh) || statusOf(fresh.descriptor(), &self) != 0 ||
        folders_.file().removeIfHolds(hidden, self) != 0)
        return withBackupName(error(ErrorKind::ChangedWhileSaving), hidden);
    return error(ErrorKind::ChangedWhileSaving);
}

// Where the file system cannot swap two names: the version read gets a
// second name (or, where there are no links, a copy proven by its content),
// the file is checked once more, and the new content is renamed over it.
// Between that last check and the rename (one system call) another
// program's rename over the file would be lost; its write in place lands in
// the version read, which the last look sees.
std::optional<StateError> Save::commitByRename(NewFile &fresh, Committed *committed)
{
    const std::string oldName = hiddenName(HiddenName::OldVersion).text();
    NewFile copy(folders_.file(), hiddenName(HiddenName::OldVersion));
    const int linked = folders_.file().link(folders_.name(), oldName);
    if (linked == 0) {
        if (!holdsVersionRead(oldName)) {  // another program's file came between
            Status other;
            if (folders_.file().statusOf(folders_.name(), &other) == 0)
                folders_.file().removeIfHolds(oldName, other);  // a second name of what the file is now
            return error(ErrorKind::ChangedWhileSaving);
        }
    } else if (linkImpossibleHere(linked)) {
        int code = keepCopy(copy, version_.file.get(), read_.status);
        if (!code)
            code = copy.giveName();
        if (code == EAGAIN)
            return error(ErrorKind::ChangedWhileSaving);
        if (code)
            return notSaved(FailedStep::Replace, code);
    } else {
        return notSaved(FailedStep::Replace, linked);
    }
    const auto undoLink = [&] {
        if (linked == 0)
            folders_.file().removeIfHolds(oldName, read_.status);
    };
    // The link moved the version's change time: the last check starts from here.
    if (statusOf(version_.file.get(), &read_.status) != 0 || !read_.isHeldBy(version_.file.get()))
        return undoLink(), error(ErrorKind::ChangedWhileSaving);
    Status entry;
    if (folders_.file().lookAt(folders_.name(), &entry) != 0 || !entry.untouchedSince(read_.status))
        return undoLink(), error(ErrorKind::ChangedWhileSaving);
    if (const int code = folders_.file().rename(fresh.hiddenName(), folders_.file(), folders_.name()))
        return undoLink(), notSaved(FailedStep::Replace, code);
    fresh.release();
    if (linked != 0)
        copy.release();
    committed->oldName = oldName;
    committed->oldFolder = &folders_.file();
    committed->copied = linked != 0;
    if (committed->copied)
        statusOf(copy.descriptor(), &committed->copy);
    // The rename took a name from the version read and moved its change time.
    if (statusOf(version_.file.get(), &committed->held) != 0 || !sameSizeAndTime(committed->held, read_.status))
        committed->held = read_.status;  // the last look tells
    return std::nullopt;
}

// After the confirmed commit the old version becomes the backup, synced
// through the descriptor held first, or stays under its hidden name until
// the last look where it is this program's own last write. When it cannot
// be kept, the commit is undone.
std::optional<StateError> Save::keepOldVersion(NewFile &fresh, Committed &committed, bool keepBackup,
                                               Replaced *replaced)
{
    if (!keepBackup)
        return std::nullopt;
    // Proven once after the swap, or as a copy when it was made, the old
    // version only has to be untouched since; after a rename its name is
    // proven here, by its content.
    Status old;
    bool proven = folders_.file().statusOf(committed.oldName, &old) == 0;
    if (proven && (committed.exchanged || committed.copied)) {
        proven = old.untouchedSince(committed.exchanged ? committed.held : committed.copy);
    } else if (proven) {
        Descriptor file;
        proven = folders_.file().openForReading(committed.oldName, &file) == 0 && read_.isHeldBy(file.get()) &&
                 old.sameFileAs(read_.status);
    }
    int code = proven ? 0 : EAGAIN;
    // An emulator that did not sync could otherwise leave a short backup after a power cut.
    if (!code && !committed.copied)
        code = syncFile(version_.file.get());
    if (!code)
        code = setOlderBackupAside(old, &committed);
    if (!code)
        code = moveToBackup(committed.oldName, old);
    if (code) {
        putOlderBackupBack(committed);
        return undoCommit(fresh, committed, code, replaced);
    }
    committed.oldName = folders_.backupName;
    committed.oldFolder = &folders_.backup();
    Status held;
    if (!committed.copied && statusOf(version_.file.get(), &held) == 0 && sameSizeAndTime(held, committed.held))
        committed.held = held;  // the rename moved its change time
    return std::nullopt;
}

// The old version could not be kept: the commit is undone while the
// savestate still is this save's new file; when another program has
// replaced it meanwhile, its version stays and the save tells that the old
// version was not kept.
std::optional<StateError> Save::undoCommit(NewFile &fresh, const Committed &committed, int code, Replaced *replaced)
{
    const Folder &folder = folders_.file();
    const StateError withoutBackup = withBackupName(error(ErrorKind::SavedWithoutBackup, code), folders_.backupName);
    if (!holdsNewContent(folders_.name(), fresh)) {  // another program replaced it meanwhile: nothing to undo
        replaced->warnings.push_back(withoutBackup);
        return std::nullopt;
    }
    const int undo = committed.exchanged ? folder.exchange(committed.oldName, folders_.name())
                                         : folder.rename(committed.oldName, folder, folders_.name());
    if (undo) {
        replaced->warnings.push_back(withoutBackup);
        return std::nullopt;
    }
    Status self;
    if (committed.exchanged && holdsNewContent(committed.oldName, fresh) && statusOf(fresh.descriptor(), &self) == 0)
        folder.removeIfHolds(committed.oldName, self);  // the new content, swapped back out
    replaced->warnings.clear();
    return withBackupName(notSaved(FailedStep::MakeBackup, code), folders_.backupName);
}

// The last look at the version read, through the descriptor held, once the
// commit and the backup are in place and synced. If it changed, another
// program was writing it: while the savestate still is this save's new
// file, that program's version is put back and nothing was written;
// otherwise the save tells where that version is. A version that did not
// change and is this program's own last write goes now.
std::optional<StateError> Save::lastLook(NewFile &fresh, const Committed &committed, bool keepBackup,
                                         Replaced *replaced)
{
    // Through FUSE the times can come from a cache a second old: where the
    // version is small, its bytes tell too.
    Status now;
    const bool still = statusOf(version_.file.get(), &now) == 0 && now.untouchedSince(committed.held) &&
                       (!read_.version || read_.isHeldBy(version_.file.get()));
    const Folder &oldFolder = *committed.oldFolder;
    if (still) {
        dropOlderBackup(committed);
        if (!keepBackup && committed.exchanged)
            oldFolder.removeIfHolds(committed.oldName, now, true);
        else if (!keepBackup)
            oldFolder.removeIfHolds(committed.oldName, committed.copied ? committed.copy : committed.held);
        return std::nullopt;
    }
    // Where that program's version is: the name it has, or a copy of it.
    std::string where = committed.oldName;
    const Folder *whereFolder = &oldFolder;
    if (committed.copied || !oldFolder.holds(where, now)) {
        if (copyOutOfHeldVersion(&where) != 0)
            where.clear();
        whereFolder = &folders_.file();
    }
    const bool canPutBack = !where.empty() && holdsNewContent(folders_.name(), fresh);
    if (afterLastLook(still, canPutBack) == AfterLastLook::PutBack &&
        whereFolder->rename(where, folders_.file(), folders_.name()) == 0) {
        replaced->warnings.clear();
        if (committed.copied)  // the backup is this save's copy of the version read, which is the file again
            oldFolder.removeIfHolds(committed.oldName, committed.copy);
        if (putOlderBackupBack(committed) != 0)
            return withBackupName(error(ErrorKind::BackupSetAside), committed.olderBackup);
        return error(ErrorKind::ChangedWhileSaving);
    }
    dropOlderBackup(committed);
    replaced->warnings.push_back(withBackupName(error(ErrorKind::OldVersionWrittenMeanwhile), where));
    return std::nullopt;
}

}  // namespace savestate::posix
