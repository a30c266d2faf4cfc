/*
 * Works on names relative to an open folder, so the entries stay reachable even if the folder
 * itself is renamed. findPlace follows links one at a time to the folder and name of the file's
 * own entry. Folder's methods look at entries without following links, and those that open for
 * writing or remove first compare the entry with the status the caller expects. NewFile goes from
 * create through giveName to release; until released, its destructor removes the name it has on
 * disk.
 */
#include "folder.h"

#include "system.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savestate::posix {

namespace {

// Where renameat2 takes no flags (FUSE file systems): a plain rename to a
// name that was free a moment before. Hidden names hold a random token, so
// no other program's file is there.
int renameToFreeName(int folder, const char *from, const char *to)
{
    struct stat facts {};
    // A link that leads nowhere also counts as taken, since it is not followed. Only ENOENT shows
    // that the name is free.
    if (system().fstatAt(folder, to, &facts, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return system().renameAt2(folder, from, folder, to, 0) == 0 ? 0 : errno;
}

}  // namespace

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".", so the result can always be opened as a
// folder.
std::string folderPartOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "saves/slot" gives "slot", a name without a slash comes back whole, and one that ends in a slash
// gives an empty string.
std::string lastPartOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Folder::open(const std::string &path) { return openIn(*this, path); }

int Folder::openIn(const Folder &folder, const std::string &path)
{
    // A relative path starts from the given folder if that is open, otherwise from the working
    // folder. open passes the object itself to ask for the working folder.
    const int base = &folder == this || !folder.isOpen() ? AT_FDCWD : folder.descriptor();
    descriptor_.reset(system().openAt(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    readable_ = descriptor_.isOpen();
    // A folder that may be searched but not read can still serve as the base for names through
    // O_PATH. It cannot be listed or synced, which readable_ remembers.
    if (!descriptor_.isOpen() && errno == EACCES)
        descriptor_.reset(system().openAt(base, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    if (!descriptor_.isOpen())
        return errno;
    return posix::statusOf(descriptor_.get(), &status_);
}

// If "saves/slot" is a link to "../cloud/slot", the first hop puts "saves" in given; the second
// opens "../cloud" from there, puts it in linked and sets name to "slot". A missing entry ends
// with ENOENT.
int findPlace(const std::string &fileName, Place *place)
{
    std::string path = fileName;
    for (int hop = 0; hop < 40; ++hop) {
        // The given name's folder is opened from the working folder, a link's
        // target from the folder the link is in.
        Folder next;
        if (const int error = next.openIn(place->fileFolder(), folderPartOf(path)))
            return error;
        // next is opened completely before it is moved in, because the folder it replaces can be
        // the one its path started from.
        Folder &folder = hop == 0 ? place->given : place->linked;
        folder = std::move(next);
        struct statfs system {};
        if (posix::system().fstatfs(folder.descriptor(), &system) != 0)
            return errno;
        // Links under /proc can stand for open streams, and their text need not be a usable path.
        // The walk stops before reading the link, and name is not set.
        if (system.f_type == PROC_SUPER_MAGIC) {
            place->throughOpenStream = true;
            return 0;
        }
        const std::string name = lastPartOf(path);
        char target[PATH_MAX];
        const ssize_t length = posix::system().readlinkAt(folder.descriptor(), name.c_str(), target, sizeof target);
        if (length < 0 && errno == EINVAL) {  // not a link: the file's own entry
            place->name = name;
            return 0;
        }
        if (length < 0)
            return errno;
        path.assign(target, std::size_t(length));
    }
    // Forty links without reaching a file: this also ends links that point at each other.
    return ELOOP;
}

// O_PATH needs no read permission on the entry and does not act on a device; with O_NOFOLLOW a
// link reports its own status.
int Folder::statusOf(const std::string &name, Status *status) const
{
    Descriptor entry(system().openAt(descriptor(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!entry.isOpen())
        return errno;
    return posix::statusOf(entry.get(), status);
}

// Asks by name in a single call, with no descriptor opened on the entry.
int Folder::lookAt(const std::string &name, Status *status) const
{
    struct stat facts {};
    if (system().fstatAt(descriptor(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    *status = statusFrom(facts);
    return 0;
}

int Folder::openForReading(const std::string &name, Descriptor *file) const
{
    // Looked at before it is opened: opening a device can act on it.
    Status entry, opened;
    if (const int error = statusOf(name, &entry))
        return error;
    if (!entry.isRegular())
        return EINVAL;
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since the look above.
    file->reset(system().openAt(descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (!file->isOpen())
        return errno;
    if (const int error = posix::statusOf(file->get(), &opened))
        return error;
    // Another file may have taken the name between the look and the open. The descriptor stays
    // open in that case, so callers must go by the returned code.
    return opened.sameFileAs(entry) ? 0 : EAGAIN;
}

// The first check keeps a file that is not the expected one from being opened for writing. The
// second, on the opened file, is stricter: a changed size, modification time or change time also
// gives EAGAIN.
int Folder::openForWriting(const std::string &name, const Status &expected, Descriptor *file) const
{
    if (!holds(name, expected))
        return EAGAIN;
    file->reset(system().openAt(descriptor(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (!file->isOpen())
        return errno;
    Status opened;
    if (const int error = posix::statusOf(file->get(), &opened))
        return error;
    return opened.untouchedSince(expected) ? 0 : EAGAIN;
}

// Compares device and inode only: a file written since expected was taken still counts, and so
// does another link to it. A failed look counts as no.
bool Folder::holds(const std::string &name, const Status &expected) const
{
    Status entry;
    return statusOf(name, &entry) == 0 && entry.sameFileAs(expected);
}

// Both names must exist, and neither is missing at any moment. A second exchange undoes the first,
// which swapBack relies on.
int Folder::exchange(const std::string &first, const std::string &second) const
{
    return system().renameAt2(descriptor(), first.c_str(), descriptor(), second.c_str(), RENAME_EXCHANGE) == 0 ? 0
                                                                                                             : errno;
}

// Replaces whatever file toName already names, in one step.
int Folder::rename(const std::string &from, const Folder &to, const std::string &toName) const
{
    return system().renameAt2(descriptor(), from.c_str(), to.descriptor(), toName.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::link(const std::string &existing, const std::string &newName) const
{
    return system().linkAt(descriptor(), existing.c_str(), descriptor(), newName.c_str(), 0) == 0 ? 0 : errno;
}

// Without untouched, the same file is removed even if it was written since expected was taken;
// with it, a changed size or time gives EAGAIN and the entry stays.
int Folder::removeIfHolds(const std::string &name, const Status &expected, bool untouched) const
{
    Status entry;
    if (const int error = statusOf(name, &entry))
        return error;
    if (!entry.sameFileAs(expected) || (untouched && !entry.untouchedSince(expected)))
        return EAGAIN;
    return system().unlinkAt(descriptor(), name.c_str(), 0) == 0 ? 0 : errno;
}

// AT_EACCESS asks for the effective user and group, the ones a real open would be judged by.
int Folder::checkWritable(const std::string &name) const
{
    return system().accessAt(descriptor(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int Folder::sync() const
{
    // fsync refuses an O_PATH descriptor, so a folder that could not be opened for reading gives 0
    // without a sync.
    if (!readable_)
        return 0;
    return system().fsync(descriptor()) == 0 ? 0 : errno;
}

// Gives -1 when there is no fixed limit or the call fails.
long Folder::longestName() const { return system().fpathconf(descriptor(), _PC_NAME_MAX); }

int Folder::names(std::vector<std::string> *names) const
{
    return readable_ ? system().listFolder(descriptor(), names) : EACCES;
}

std::string newToken()
{
    // From the system's random source each time: a generator seeded once
    // would give a forked process the same tokens as its parent.
    std::random_device random;
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Two 32-bit draws make one value, written lowest digit first: 71 would start "z1", as 71 % 36
    // is 35 and 71 / 36 is 1. From the fourteenth digit on there would only be zeros, since 64
    // bits are used up by then.
    std::uint64_t value = (std::uint64_t(random()) << 32) | random();
    std::string token;
    for (std::size_t i = 0; i < hiddenTokenLength; ++i) {
        token += digits[value % 36];
        value /= 36;
    }
    return token;
}

// An unnamed file vanishes when its descriptor closes, so only the two named states need removal.
// The name is removed only while it leads to the file held open here.
NewFile::~NewFile()
{
    const std::string *name = state_ == State::Named        ? &hiddenName_
                              : state_ == State::Unfinished ? &unfinishedName_
                                                            : nullptr;
    Status self;
    if (name && posix::statusOf(descriptor_.get(), &self) == 0)
        folder_.removeIfHolds(*name, self);
}

int NewFile::create()
{
    if (state_ != State::Empty)
        return EINVAL;
    // O_TMPFILE makes a file without a name, so nothing is left behind if the process dies. Mode
    // 0600 keeps the content from other users until the real attributes are set.
    descriptor_.reset(system().openAt(folder_.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    const int error = descriptor_.isOpen() ? 0 : errno;
    // These codes mean that the kernel or file system has no O_TMPFILE, and a file with a name is
    // made instead. Others are real failures.
    if (error != 0 && error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
        return error;
    if (!descriptor_.isOpen()) {
        descriptor_.reset(system().openAt(folder_.descriptor(), unfinishedName_.c_str(),
                                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!descriptor_.isOpen())
            return errno;
        state_ = State::Unfinished;
    }
    else
        state_ = State::Unnamed;
    // Tells a later save in this folder that the file is in use. Where the
    // file system keeps no locks, later saves leave such files alone.
    system().flock(descriptor_.get(), LOCK_EX | LOCK_NB);
    return 0;
}

// Until one of the calls succeeds the state stays as it was, so the destructor still looks for the
// name the file really has. A hidden name already in use is not overwritten by the link.
int NewFile::giveName()
{
    if (state_ != State::Unnamed && state_ != State::Unfinished)
        return EINVAL;
    if (state_ == State::Unfinished) {
        const int folder = folder_.descriptor();
        int error = system().renameAt2(folder, unfinishedName_.c_str(), folder, hiddenName_.c_str(),
                                       RENAME_NOREPLACE) == 0 ? 0 : errno;
        if (error == EINVAL || error == ENOSYS)
            error = renameToFreeName(folder, unfinishedName_.c_str(), hiddenName_.c_str());
        if (error)
            return error;
        state_ = State::Named;
        return 0;
    }
    // For descriptor 7 this is "/proc/self/fd/7"; AT_SYMLINK_FOLLOW makes the link lead to the
    // open file instead of to the /proc entry.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_.get());
    if (system().linkAt(AT_FDCWD, self.c_str(), folder_.descriptor(), hiddenName_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != ENOENT)
            return errno;
        // No /proc: only a privileged process may link by descriptor.
        if (system().linkAt(descriptor_.get(), "", folder_.descriptor(), hiddenName_.c_str(), AT_EMPTY_PATH) != 0)
            return errno;
    }
    state_ = State::Named;
    return 0;
}

// From here on the destructor leaves the names alone. The descriptor stays open, so the caller can
// still prove which file is the new one.
int NewFile::release()
{
    if (state_ != State::Named)
        return EINVAL;
    state_ = State::Released;
    return 0;
}

}  // namespace savestate::posix
