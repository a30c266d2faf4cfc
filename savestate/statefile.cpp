#include "statefile.h"

#include "files/attributes.h"
#include "files/descriptor.h"
#include "files/folder.h"
#include "files/system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savestate {

using namespace files;

namespace {

// Files up to this size are read whole at a save, so that every later proof
// of what a name holds compares content, not only times that another
// program can set back.
constexpr std::int64_t wholeFileLimit = 16 * 1024 * 1024;

std::error_code systemError(int code)
{
    return code ? std::error_code(code, std::generic_category()) : std::error_code();
}

// The head of an open file, or less where it is shorter.
Bytes headOf(int descriptor)
{
    Bytes head(static_cast<std::size_t>(stateHeadSize));
    std::size_t got = 0;
    if (readAt(descriptor, head, 0, &got) != 0)
        got = 0;
    head.resize(got);
    return head;
}

// All of an open file's bytes; false when they cannot be read or the file
// is not `size` bytes long.
bool readWhole(int descriptor, std::int64_t size, Bytes *bytes)
{
    bytes->resize(std::size_t(size) + 1);  // one more: a file that grew does not pass
    std::size_t got = 0;
    if (readAt(descriptor, *bytes, 0, &got) != 0 || got != std::size_t(size))
        return false;
    bytes->resize(got);
    return true;
}

// Whether a file carries the mark of this program's save that wrote it, and
// is still that version: its mark names its size, time and head.
bool carriesOwnMark(int descriptor, const Status &status, const Bytes &head)
{
    const std::optional<EditorMark> mark = readMark(descriptor);
    return mark && mark->names(status, hashOf(head));
}

StateError openFailure(const std::string &fileName, int code)
{
    switch (code) {
    case ENOENT: return StateError::aboutFile(ErrorKind::NotFound, fileName);
    case EACCES: return StateError::aboutFile(ErrorKind::ReadDenied, fileName);
    default: return StateError::aboutFile(ErrorKind::CannotOpen, fileName, systemError(code));
    }
}

StateError notRegular(const std::string &fileName, const Status &status)
{
    if (status.isFolder())
        return StateError::aboutFile(ErrorKind::IsFolder, fileName);
    if (status.isFifo())
        return StateError::aboutFile(ErrorKind::IsFifo, fileName);
    if (status.isDevice())
        return StateError::aboutFile(ErrorKind::IsDevice, fileName);
    return StateError::aboutFile(ErrorKind::NotRegularFile, fileName);
}

StateError tooShort(const std::string &fileName, std::int64_t size)
{
    StateError error = StateError::aboutFile(ErrorKind::TooShort, fileName);
    error.size = size;
    return error;
}

StateError withBackupName(StateError error, const std::string &name)
{
    error.backupName = name;
    return error;
}

}  // namespace

struct StateFile::Version {
    Descriptor file;
    Status status;
    Bytes head;
    // Whether it carries the mark of this program's save that wrote it;
    // looked at when a save asks, not on every load.
    std::optional<bool> ownWrite;
    bool isOwnWrite()
    {
        if (!ownWrite)
            ownWrite = carriesOwnMark(file.get(), status, head);
        return *ownWrite;
    }
};

namespace {

// Whether bytes offset.. of an open file are `expected`, read in pieces.
bool holdsBytes(int descriptor, std::int64_t offset, std::span<const std::uint8_t> expected)
{
    std::uint8_t piece[64 * 1024];
    for (std::size_t done = 0; done < expected.size();) {
        const std::size_t wanted = std::min(sizeof piece, expected.size() - done);
        std::size_t got = 0;
        if (readAt(descriptor, std::span(piece, wanted), offset + std::int64_t(done), &got) != 0 || got != wanted ||
            std::memcmp(piece, expected.data() + done, wanted) != 0)
            return false;
        done += wanted;
    }
    return true;
}

// One file's content as a save knows it: its head, then the rest of the
// version read, whole where the file is small, else by its stamp. Proves
// what an open file holds.
struct Content {
    Status status;  // of the file it was taken from
    Bytes head;
    const Bytes *version = nullptr;  // all bytes of the version read; none for a large file

    bool isHeldBy(int descriptor) const
    {
        Status now;
        if (statusOf(descriptor, &now) != 0 || now.stamp.size != status.stamp.size)
            return false;
        if (!version)
            return now.stamp.modifiedNs == status.stamp.modifiedNs && headOf(descriptor) == head;
        const std::span<const std::uint8_t> rest = std::span(*version).subspan(head.size());
        return holdsBytes(descriptor, 0, head) && holdsBytes(descriptor, std::int64_t(head.size()), rest);
    }
};

// The folders one save works in, each opened once: the savestate's own,
// after its symbolic links, and the folder of the name the user gave, where
// the backup goes beside that name.
struct Folders {
    Place place;
    const Folder &file() const { return place.fileFolder(); }
    const std::string &name() const { return place.name; }  // the savestate's name in its folder
    const Folder &backup() const { return place.given; }
    std::string backupName;
};

// Where the old version went at the commit: a hidden name in the
// savestate's folder, by a swap of the two names or a rename over the file.
struct Committed {
    std::string oldName;
    bool exchanged = false;
    std::optional<Status> proven;  // the old version's status once its content was proven
};

bool linkImpossibleHere(int code)
{
    return code == EXDEV || code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS;
}

bool exchangeUnsupported(int code) { return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP; }

// Makes a new file in a folder holding bytes, with the attributes of
// `like`; the caller names it.
int writeCopy(NewFile &copy, const Bytes &bytes, int like, const Status &likeStatus)
{
    if (const int error = copy.create())
        return error;
    if (const int error = writeAt(copy.descriptor(), bytes, 0))
        return error;
    bool failedAttribute = false;
    if (const int error = giveAttributesOf(like, likeStatus, copy.descriptor(), &failedAttribute))
        return error;
    return syncFile(copy.descriptor());
}

// The steps of one save, in the order they run. Each returns the error that
// ends the save, having undone what it did; none removes or replaces a name
// before proving, through a descriptor it holds, what the name holds.
class Save {
public:
    Save(const std::string &fileName, StateFile::Version &version) : fileName_(fileName), version_(version) {}

    std::optional<StateError> openFolders(bool keepBackup);
    std::optional<StateError> refuseWhatCannotBeSaved() const;
    std::optional<StateError> readVersion();
    void handleLeftovers(bool *keepBackup);
    bool keepsIdentity() const { return canGiveOwnerAndGroup(read_.status) && read_.status.links == 1; }

    std::optional<StateError> replaceByNewFile(const Bytes &newHead, bool keepBackup, Replaced *replaced);
    std::optional<StateError> writeInPlace(const Bytes &newHead, bool keepBackup, Replaced *replaced);
    std::optional<StateError> syncFolders(bool keepBackup) const;

private:
    std::optional<StateError> writeNewContent(NewFile &fresh, const Bytes &newHead, Replaced *replaced);
    std::optional<StateError> commit(NewFile &fresh, Committed *committed);
    std::optional<StateError> commitByRename(NewFile &fresh, Committed *committed);
    std::optional<StateError> swapBack(NewFile &fresh);
    std::optional<StateError> keepOldVersion(NewFile &fresh, const Committed &committed, bool keepBackup,
                                             Replaced *replaced);
    int moveToBackup(const std::string &oldName, const Status &old) const;
    int mark(int descriptor, const Bytes &head, Replaced *replaced) const;

    bool holdsVersionRead(const std::string &name, Status *proven = nullptr) const;
    bool holdsNewContent(const std::string &name, const NewFile &fresh) const;
    bool versionUntouched() const;
    void rebaseline();
    HiddenName hiddenName(HiddenName::Role role) const;

    StateError error(ErrorKind kind, int code = 0) const
    {
        return StateError::aboutFile(kind, fileName_, systemError(code));
    }
    StateError notSaved(FailedStep step, int code) const
    {
        return StateError::notSaved(fileName_, step, systemError(code));
    }

    const std::string &fileName_;
    StateFile::Version &version_;
    const std::string token_ = newToken();
    Folders folders_;
    Bytes versionBytes_;  // all of the version read, where it is small
    Content read_;        // the version read, as it was when the save began
    Content written_;     // the new content
};

// One handle for the savestate's folder, found by following the name's
// links once and checked to hold the very file that was read; from here on
// no path is looked up again.
std::optional<StateError> Save::openFolders(bool keepBackup)
{
    Place &place = folders_.place;
    if (const int code = findPlace(fileName_, &place))
        return notSaved(FailedStep::OpenFolder, code);
    if (place.throughOpenStream)
        return error(ErrorKind::NotInAFolder);
    if (!folders_.file().holds(place.name, version_.status))
        return error(ErrorKind::ChangedWhileSaving);
    // The backup stands beside the name the user chose, never behind a link.
    folders_.backupName = lastPartOf(fileName_) + ".bak";
    if (keepBackup) {
        const long longestName = folders_.backup().longestName();
        if (longestName > 0 && folders_.backupName.size() > std::size_t(longestName))
            return error(ErrorKind::BackupNameTooLong);
    }
    return std::nullopt;
}

// A file the user may not write, and another user's file in a sticky
// folder (such as /tmp), where only its owner may replace it: said before
// anything is written or linked.
std::optional<StateError> Save::refuseWhatCannotBeSaved() const
{
    if (const int code = folders_.file().checkWritable(folders_.name()))
        return error(ErrorKind::NotWritable, code);
    const Status &folder = folders_.file().status();
    const unsigned user = system().geteuid();
    if (folder.isStickyFolder() && user != 0 && version_.status.owner != user && folder.owner != user)
        return error(ErrorKind::OthersFileInStickyFolder);
    return std::nullopt;
}

// The version read, whole where it is small, and untouched since it was
// opened: every byte the save writes comes from it.
std::optional<StateError> Save::readVersion()
{
    read_.head = version_.head;
    if (const int code = statusOf(version_.file.get(), &read_.status))
        return error(ErrorKind::CannotRead, code);
    if (!read_.status.untouchedSince(version_.status))
        return error(ErrorKind::ChangedWhileSaving);
    if (read_.status.stamp.size <= wholeFileLimit) {
        if (!readWhole(version_.file.get(), read_.status.stamp.size, &versionBytes_))
            return error(ErrorKind::ChangedWhileSaving);
        read_.version = &versionBytes_;
    }
    return std::nullopt;
}

// A name of the savestate that this save removed moved its change time:
// the checks from here on start from its status now, the content unchanged.
void Save::rebaseline()
{
    Status now;
    if (statusOf(version_.file.get(), &now) == 0 && read_.isHeldBy(version_.file.get()))
        read_.status = now;
}

HiddenName Save::hiddenName(HiddenName::Role role) const
{
    HiddenName hidden{token_, role, folders_.name()};
    const long longestName = folders_.file().longestName();
    if (longestName > 0 && hidden.as(HiddenName::Unfinished).text().size() > std::size_t(longestName))
        hidden.savestate.clear();
    return hidden;
}

// What killed saves left in the folder. A file a save never finished, and
// one this program wrote (its mark proves it), goes. A file without that proof may be the only copy of another
// program's version, so it is never removed unless it is proven to be
// another name or an exact copy of a version that stays; one that holds the
// version this savestate was made from (a save killed after its commit)
// becomes its backup, as that save meant. Files of other savestates, files
// a running save holds and other users' files stay.
void Save::handleLeftovers(bool *keepBackup)
{
    std::vector<std::string> names;
    if (folders_.file().names(&names) != 0)
        return;  // a folder that cannot be listed keeps its leftovers; the save goes on
    const unsigned user = system().geteuid();
    for (const std::string &name : names) {
        const std::optional<HiddenName> hidden = parseHiddenName(name);
        if (!hidden)
            continue;
        Descriptor leftover;
        Status status;
        if (folders_.file().openForReading(name, &leftover) != 0 || statusOf(leftover.get(), &status) != 0)
            continue;
        if (status.owner != version_.status.owner && status.owner != user)
            continue;
        // A running save holds a lock on its files; a killed one held it no longer.
        if (system().flock(leftover.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (hidden->role == HiddenName::Unfinished || status.sameFileAs(read_.status) ||
            carriesOwnMark(leftover.get(), status, headOf(leftover.get()))) {
            // a file a save never finished, a second name of the savestate
            // itself, or a write of this program
            if (folders_.file().removeIfHolds(name, status, true) == 0 && status.sameFileAs(read_.status))
                rebaseline();
            continue;
        }
        if (hidden->savestate != folders_.name() || !read_.version || status.stamp.size != read_.status.stamp.size)
            continue;
        Bytes bytes;
        if (!readWhole(leftover.get(), status.stamp.size, &bytes))
            continue;
        if (bytes == versionBytes_) {  // an exact copy of the savestate as it is
            folders_.file().removeIfHolds(name, status, true);
            continue;
        }
        const auto tail = [](const Bytes &of) { return std::span(of).subspan(std::size_t(stateHeadSize)); };
        if (!std::ranges::equal(tail(bytes), tail(versionBytes_)))
            continue;  // not the version the savestate was made from: it stays
        if (moveToBackup(name, status) == 0)
            *keepBackup = false;  // the savestate is that save's write; its backup is in place now
    }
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

// Marks a file as this program's write of newHead. Where the file system
// keeps no extended attributes there is no mark, and a later run backs this
// write up like any other version; where the mark fails otherwise, the save
// says so.
int Save::mark(int descriptor, const Bytes &head, Replaced *replaced) const
{
    Status made;
    if (const int code = statusOf(descriptor, &made))
        return code;
    const int code = writeMark(descriptor, EditorMark{made.stamp.size, made.stamp.modifiedNs, hashOf(head), token_});
    if (code && !lacksAttributes(code))
        replaced->warnings.push_back(error(ErrorKind::MarkNotWritten, code));
    return 0;
}

// Whether a name in the savestate's folder holds the version read: the same
// file, with the same content. Sets proven to its status then.
bool Save::holdsVersionRead(const std::string &name, Status *proven) const
{
    Descriptor file;
    Status status;
    if (folders_.file().openForReading(name, &file) != 0 || statusOf(file.get(), &status) != 0 ||
        !status.sameFileAs(read_.status) || !read_.isHeldBy(file.get()))
        return false;
    if (proven)
        *proven = status;
    return true;
}

// Whether a name holds this save's new file, as it was written.
bool Save::holdsNewContent(const std::string &name, const NewFile &fresh) const
{
    Descriptor file;
    Status status, self;
    return folders_.file().openForReading(name, &file) == 0 && statusOf(file.get(), &status) == 0 &&
           statusOf(fresh.descriptor(), &self) == 0 && status.sameFileAs(self) && written_.isHeldBy(file.get());
}

// The version read has not changed since it was opened: every write moves
// its change time, which no program can set back.
bool Save::versionUntouched() const
{
    Status now;
    return statusOf(version_.file.get(), &now) == 0 && now.untouchedSince(read_.status);
}

std::optional<StateError> Save::replaceByNewFile(const Bytes &newHead, bool keepBackup, Replaced *replaced)
{
    // Tells other saves in this folder that the old version, once it is
    // swapped out under a hidden name, is still in use.
    system().flock(version_.file.get(), LOCK_SH | LOCK_NB);
    NewFile fresh(folders_.file(), hiddenName(HiddenName::Committed));
    if (auto failure = writeNewContent(fresh, newHead, replaced))
        return failure;
    Committed committed;
    if (auto failure = commit(fresh, &committed))
        return failure;
    replaced->written = written_.status.stamp;
    return keepOldVersion(fresh, committed, keepBackup, replaced);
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
    *committed = Committed{fresh.hiddenName(), true, std::nullopt};
    Status proven;
    if (!holdsVersionRead(fresh.hiddenName(), &proven))
        return swapBack(fresh);
    committed->proven = proven;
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
// second name (or, where there are no links, a copy under it), the file is
// checked once more, and the new content is renamed over it. Between that
// last check and the rename (one system call) another program's rename over
// the file would be lost; its write in place would land in the old version
// kept.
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
    } else if (linkImpossibleHere(linked) && read_.version) {
        if (const int code = writeCopy(copy, versionBytes_, version_.file.get(), version_.status))
            return notSaved(FailedStep::Replace, code);
        if (const int code = copy.giveName())
            return notSaved(FailedStep::Replace, code);
    } else {
        return notSaved(FailedStep::Replace, linked);
    }
    // The link moved the version's change time: the last check starts from here.
    if (statusOf(version_.file.get(), &read_.status) != 0 || !read_.isHeldBy(version_.file.get()))
        return error(ErrorKind::ChangedWhileSaving);
    Status entry;
    if (folders_.file().lookAt(folders_.name(), &entry) != 0 || !entry.sameFileAs(read_.status) ||
        entry.changedNs != read_.status.changedNs) {
        if (linked == 0)
            folders_.file().removeIfHolds(oldName, read_.status);
        return error(ErrorKind::ChangedWhileSaving);
    }
    if (const int code = folders_.file().rename(fresh.hiddenName(), folders_.file(), folders_.name())) {
        if (linked == 0)
            folders_.file().removeIfHolds(oldName, read_.status);
        return notSaved(FailedStep::Replace, code);
    }
    fresh.release();
    copy.release();
    *committed = Committed{oldName, false, std::nullopt};
    return std::nullopt;
}

// After the confirmed commit the old version becomes the backup, or goes
// when it is this program's own last write. When it cannot be kept, the
// commit is undone while the savestate still is this save's new file; when
// another program has replaced it meanwhile, its version stays and the save
// tells that the old version was not kept.
std::optional<StateError> Save::keepOldVersion(NewFile &fresh, const Committed &committed, bool keepBackup,
                                               Replaced *replaced)
{
    // Proven once after the swap, the old version only has to be untouched
    // since; after a rename its name is proven here.
    Status old;
    const bool proven = folders_.file().statusOf(committed.oldName, &old) == 0 &&
                        (committed.proven ? old.untouchedSince(*committed.proven) : holdsVersionRead(committed.oldName));
    if (!keepBackup) {
        if (proven)  // this program's own last write
            folders_.file().removeIfHolds(committed.oldName, old);
        return std::nullopt;
    }
    const int code = proven ? moveToBackup(committed.oldName, old) : EAGAIN;
    if (!code)
        return std::nullopt;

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
    Bytes bytes;
    if (const int error = from.openForReading(oldName, &source))
        return error;
    if (!readWhole(source.get(), old.stamp.size, &bytes))
        return EAGAIN;
    NewFile copy(to, HiddenName{token_, HiddenName::OldVersion, folders_.backupName});
    if (const int error = writeCopy(copy, bytes, source.get(), old))
        return error;
    if (const int error = copy.giveName())
        return error;
    if (const int error = to.rename(copy.hiddenName(), to, folders_.backupName))
        return error;
    copy.release();
    return from.removeIfHolds(oldName, old);
}

// Where a new file cannot be what the savestate was (another user's owner
// or group, a second name), the savestate itself is written, as careful
// editors do: first a checked, synced copy of the version read becomes the
// backup, then the new head goes into the file, which is synced and read
// back. Not atomic: a power cut in the middle can leave the head mixed,
// while the backup is whole.
std::optional<StateError> Save::writeInPlace(const Bytes &newHead, bool keepBackup, Replaced *replaced)
{
    if (!read_.version)
        return notSaved(FailedStep::Replace, EFBIG);
    if (keepBackup) {
        NewFile copy(folders_.backup(), HiddenName{token_, HiddenName::OldVersion, folders_.backupName});
        int code = writeCopy(copy, versionBytes_, version_.file.get(), version_.status);
        if (!code && !read_.isHeldBy(copy.descriptor()))
            code = EIO;
        if (!code)
            code = copy.giveName();
        if (!code)
            code = folders_.backup().rename(copy.hiddenName(), folders_.backup(), folders_.backupName);
        if (code)
            return withBackupName(notSaved(FailedStep::MakeBackup, code), folders_.backupName);
        copy.release();
        rebaseline();  // the backup may have been a second name of the savestate
    }
    Descriptor file;
    if (const int code = folders_.file().openForWriting(folders_.name(), read_.status, &file))
        return code == EAGAIN ? error(ErrorKind::ChangedWhileSaving) : error(ErrorKind::NotWritable, code);
    if (!read_.isHeldBy(file.get()))
        return error(ErrorKind::ChangedWhileSaving);
    if (const int code = writeAt(file.get(), newHead, 0))
        return notSaved(FailedStep::WriteNewContent, code);
    mark(file.get(), newHead, replaced);
    if (const int code = syncFile(file.get()))
        return notSaved(FailedStep::WriteNewContent, code);
    written_.head = newHead;
    written_.version = read_.version;
    if (statusOf(file.get(), &written_.status) != 0 || !written_.isHeldBy(file.get()))
        return notSaved(FailedStep::WriteNewContent, EIO);
    replaced->written = written_.status.stamp;
    return std::nullopt;
}

// Without this a power cut could bring the old file back.
std::optional<StateError> Save::syncFolders(bool keepBackup) const
{
    int code = folders_.file().sync();
    if (!code && keepBackup && !folders_.backup().isSameFolderAs(folders_.file()))
        code = folders_.backup().sync();
    if (code)
        return error(ErrorKind::FolderNotSynced, code);
    return std::nullopt;
}

}  // namespace

bool guardStandardStreams()
{
    bool outputOpen = true;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        outputOpen = outputOpen && descriptor != STDOUT_FILENO;
        const int filler = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (filler >= 0 && filler != descriptor) {
            ::dup2(filler, descriptor);
            ::close(filler);
        }
    }
    return outputOpen;
}

std::optional<FileStamp> stampOf(const std::string &fileName)
{
    const Descriptor file(system().openAt(AT_FDCWD, fileName.c_str(), O_PATH | O_CLOEXEC, 0));
    Status status;
    if (!file.isOpen() || statusOf(file.get(), &status) != 0)
        return std::nullopt;
    return status.stamp;
}

StateFile::StateFile(std::string fileName) : fileName_(std::move(fileName)), version_(std::make_unique<Version>()) {}

StateFile::~StateFile() = default;

const FileStamp &StateFile::stamp() const { return version_->status.stamp; }

std::optional<StateError> StateFile::open()
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    version_->file.reset(system().openAt(AT_FDCWD, fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
    if (!version_->file.isOpen())
        return openFailure(fileName_, errno);
    if (const int code = statusOf(version_->file.get(), &version_->status))
        return openFailure(fileName_, code);
    if (!version_->status.isRegular())
        return notRegular(fileName_, version_->status);
    if (version_->status.stamp.size < minimumStateSize)
        return tooShort(fileName_, version_->status.stamp.size);
    return std::nullopt;
}

std::optional<StateError> StateFile::readHead(Bytes *head)
{
    head->resize(std::size_t(stateHeadSize));
    std::size_t got = 0;
    if (const int code = readAt(version_->file.get(), *head, 0, &got))
        return StateError::aboutFile(ErrorKind::CannotRead, fileName_, systemError(code));
    if (got < head->size())
        return tooShort(fileName_, std::int64_t(got));  // it shrank since it was opened
    version_->head = *head;
    return std::nullopt;
}

bool StateFile::isOwnWrite() const { return version_->isOwnWrite(); }

std::optional<StateError> StateFile::replace(const Bytes &newHead, bool keepBackup, Replaced *replaced)
{
    Save save(fileName_, *version_);
    if (auto error = save.openFolders(keepBackup))
        return error;
    if (auto error = save.refuseWhatCannotBeSaved())
        return error;
    if (auto error = save.readVersion())
        return error;
    save.handleLeftovers(&keepBackup);
    auto error = save.keepsIdentity() ? save.replaceByNewFile(newHead, keepBackup, replaced)
                                      : save.writeInPlace(newHead, keepBackup, replaced);
    if (error)
        return error;
    if (auto notSynced = save.syncFolders(keepBackup))
        replaced->warnings.push_back(*notSynced);
    return std::nullopt;
}

}  // namespace savestate
