#include "save.h"

#include "attributes.h"
#include "system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace savestate {

const std::optional<std::string> &StateFile::Version::ownMarkToken()
{
    if (!ownToken)
        ownToken = posix::ownMarkToken(file.get(), status, head.empty() ? nullptr : &head);
    return *ownToken;
}

namespace posix {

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

}  // namespace

std::error_code systemError(int code)
{
    return code ? std::error_code(code, std::generic_category()) : std::error_code();
}

Bytes headOf(int descriptor)
{
    Bytes head(static_cast<std::size_t>(stateHeadSize));
    std::size_t got = 0;
    if (readAt(descriptor, head, 0, &got) != 0)
        got = 0;
    head.resize(got);
    return head;
}

bool readWhole(int descriptor, std::int64_t size, Bytes *bytes)
{
    bytes->resize(std::size_t(size) + 1);  // one more: a file that grew does not pass
    std::size_t got = 0;
    if (readAt(descriptor, *bytes, 0, &got) != 0 || got != std::size_t(size))
        return false;
    bytes->resize(got);
    return true;
}

bool hashOfContent(int descriptor, std::int64_t size, const Bytes *head, std::uint64_t *hash)
{
    ContentHash content{std::uint64_t(size)};
    std::vector<std::uint8_t> piece(1024 * 1024);  // a multiple of eight bytes
    for (std::int64_t offset = 0; offset < size;) {
        const std::size_t wanted = std::size_t(std::min<std::int64_t>(std::int64_t(piece.size()), size - offset));
        std::size_t got = 0;
        if (readAt(descriptor, std::span(piece.data(), wanted), offset, &got) != 0 || got != wanted)
            return false;
        if (head && offset < std::int64_t(head->size()))
            std::copy(head->begin() + offset, head->begin() + std::min(head->size(), std::size_t(offset) + wanted),
                      piece.begin());
        content.add(std::span(piece.data(), wanted));
        offset += std::int64_t(wanted);
    }
    *hash = content.value();
    return true;
}

std::optional<std::string> ownMarkToken(int descriptor, const Status &status, const Bytes *head)
{
    const std::optional<EditorMark> mark = readMark(descriptor);
    if (!mark)
        return std::nullopt;
    std::uint64_t hash = hashOf(head ? *head : headOf(descriptor));
    if (mark->inPlace && !hashOfContent(descriptor, status.stamp.size, nullptr, &hash))
        return std::nullopt;  // a write in place names the whole content
    if (!mark->names(status.stamp.size, status.stamp.modifiedNs, hash))
        return std::nullopt;
    return mark->token;
}

bool Content::isHeldBy(int descriptor) const
{
    Status now;
    if (statusOf(descriptor, &now) != 0 || now.stamp.size != status.stamp.size)
        return false;
    if (!version)
        return now.stamp.modifiedNs == status.stamp.modifiedNs && headOf(descriptor) == head;
    const std::span<const std::uint8_t> rest = std::span(*version).subspan(head.size());
    return holdsBytes(descriptor, 0, head) && holdsBytes(descriptor, std::int64_t(head.size()), rest);
}

StateError withBackupName(StateError error, const std::string &name)
{
    error.backupName = name;
    return error;
}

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

// A write that begins after the save has returned cannot be seen, so a save
// does not start inside one: a version another program changed within the
// last half second is given time to be still, as file-sync tools do before
// they copy. This program's own write is not waited for.
std::optional<StateError> Save::waitUntilQuiet() const
{
    if (version_.isOwnWrite())
        return std::nullopt;
    const std::int64_t start = system().nowNs();
    Status now;
    for (;;) {
        if (const int code = statusOf(version_.file.get(), &now))
            return error(ErrorKind::CannotRead, code);
        const SettleStep step = settleStep(start, system().nowNs(), now.changedNs);
        if (step.kind == SettleStep::Go)
            break;
        if (step.kind == SettleStep::GiveUp)
            return error(ErrorKind::BeingWritten);
        system().pause(step.pauseNs);
    }
    if (!now.untouchedSince(version_.status))
        return error(ErrorKind::ChangedWhileSaving);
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

}  // namespace posix
}  // namespace savestate
