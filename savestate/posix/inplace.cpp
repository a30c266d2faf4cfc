// The write in place, for a savestate a new file cannot stand in for.
#include "save.h"

#include "attributes.h"

#include <cerrno>

namespace savestate::posix {

// Where a new file cannot be what the savestate was (another user's owner
// or group, a second name), the savestate itself is written, as careful
// editors do. A checked, synced copy of the version read waits under a
// hidden name until the file has been checked, then becomes the backup,
// its folder synced, before the first byte of the file is written: a
// refused save leaves the file and its backup as they were. Not atomic:
// from the first byte on, a failure or a power cut can leave the file mixed
// while the backup is whole, and the save says so. The file is marked as
// this program's write of its whole new content, and the mark synced,
// before that byte, so that a save killed or cut off part-way leaves the
// backup to the next one. A file too large
// to hold is hashed in pieces, and its backup's copy compared likewise.
std::optional<StateError> Save::writeInPlace(const Bytes &newHead, bool keepBackup, Replaced *replaced)
{
    std::uint64_t newHash = 0;
    if (read_.version) {
        Bytes newContent = versionBytes_;
        std::copy(newHead.begin(), newHead.end(), newContent.begin());
        newHash = hashOf(newContent);
    } else if (!hashOfContent(version_.file.get(), read_.status.stamp.size, &newHead, &newHash)) {
        return error(ErrorKind::ChangedWhileSaving);  // shortened while it was read
    }
    if (!versionUntouched())  // the bytes hashed are the version read
        return error(ErrorKind::ChangedWhileSaving);
    NewFile copy(folders_.backup(), HiddenName::of(token_, HiddenName::OldVersion, folders_.backupName));
    const auto backupFailed = [&](int code) {
        return withBackupName(notSaved(FailedStep::MakeBackup, code), folders_.backupName);
    };
    if (keepBackup) {
        if (const int code = keepCopy(copy, version_.file.get(), read_.status))
            return code == EAGAIN ? error(ErrorKind::ChangedWhileSaving) : backupFailed(code);
    }
    Descriptor file;
    if (const int code = folders_.file().openForWriting(folders_.name(), read_.status, &file))
        return code == EAGAIN ? error(ErrorKind::ChangedWhileSaving) : error(ErrorKind::NotWritable, code);
    if (!read_.isHeldBy(file.get()))
        return error(ErrorKind::ChangedWhileSaving);
    // The mark is synced before the first byte, which the kernel may write
    // back to the disk at any moment: a power cut must not leave that byte
    // there without the mark that tells the next save whose it is. Before
    // the backup takes its name, so that its failure leaves the backup as
    // it was.
    if (writeMark(file.get(), EditorMark{read_.status.stamp.size, 0, newHash, token_, true}) == 0) {
        if (const int code = syncFile(file.get()))
            return notSaved(FailedStep::Replace, code);
    }
    if (keepBackup) {
        int code = copy.giveName();
        if (!code)
            code = folders_.backup().rename(copy.hiddenName(), folders_.backup(), folders_.backupName);
        if (!code)
            copy.release();
        if (!code)
            code = folders_.backup().sync();
        if (code)
            return backupFailed(code);
    }
    rebaseline();  // the mark, and a backup that was a second name of the savestate, moved its change time
    if (!versionUntouched())
        return error(ErrorKind::ChangedWhileSaving);

    written_.head = newHead;
    written_.version = read_.version;
    int code = writeAt(file.get(), newHead, 0);
    if (!code)
        code = mark(file.get(), newHead, replaced);
    if (!code)
        code = syncFile(file.get());
    statusOf(file.get(), &written_.status);
    replaced->written = written_.status.stamp;
    if (code || !written_.isHeldBy(file.get())) {
        StateError mixed = error(ErrorKind::WrittenInPlaceMixed, code);
        replaced->warnings.push_back(withBackupName(mixed, keepBackup ? folders_.backupName : std::string()));
    }
    return std::nullopt;
}

}  // namespace savestate::posix
