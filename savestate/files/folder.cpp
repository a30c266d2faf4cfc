/*
 * Finds the folder and entry a file name finally leads to, and does the work on entries relative
 * to an open folder, so that a folder renamed meanwhile stays the same one. findPlace follows
 * links one at a time and keeps the folder of the given name apart from that of the link's target.
 * A NewFile begins without a name where the system allows it and gets its hidden one from
 * giveName, or has it from create on. removeLeftovers later finds such names by isHiddenName and
 * passes over those whose file is locked.
 */
#include "folder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace savestate::files {

namespace {

constexpr char hiddenPrefix[] = ".vantorra-";

}  // namespace

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can always be opened as a
// folder.
std::string folderPartOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastPartOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Folder::open(const std::string &path) { return openIn(*this, path); }

int Folder::openIn(const Folder &folder, const std::string &path)
{
    // open() passes the folder itself, which must not serve as its own base: a relative path then
    // starts from the working folder. An absolute path ignores the base.
    const int base = &folder == this || !folder.isOpen() ? AT_FDCWD : folder.descriptor();
    descriptor_.reset(::openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that may be searched but not read still opens with O_PATH, which is enough as a
    // base for the calls that take a name in it.
    if (!descriptor_.isOpen() && errno == EACCES)
        descriptor_.reset(::openat(base, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor_.isOpen())
        return errno;
    return files::statusOf(descriptor_.get(), &status_);
}

int findPlace(const std::string &fileName, Place *place)
{
    std::string path = fileName;
    // Links that lead in a circle end here with ELOOP; 39 links and then the file still pass.
    for (int hop = 0; hop < 40; ++hop) {
        // The given name's folder is opened from the working folder, a link's
        // target from the folder the link is in.
        Folder next;
        // Opened apart and moved in afterwards, because from the second link on the folder being
        // replaced is the one the path starts from.
        if (const int error = next.openIn(place->fileFolder(), folderPartOf(path)))
            return error;
        Folder &folder = hop == 0 ? place->given : place->linked;
        folder = std::move(next);
        struct statfs system {};
        if (::fstatfs(folder.descriptor(), &system) != 0)
            return errno;
        // Where /dev/stdin links to /proc/self/fd/0, the second round lands here. Such an entry
        // stands for an open stream, whose link text need not be a path, so the walk ends without
        // setting a name.
        if (system.f_type == PROC_SUPER_MAGIC) {
            place->throughOpenStream = true;
            return 0;
        }
        const std::string name = lastPartOf(path);
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(folder.descriptor(), name.c_str(), target, sizeof target);
        if (length < 0 && errno == EINVAL) {  // not a link: the file's own entry
            place->name = name;
            return 0;
        }
        if (length < 0)
            return errno;
        // readlinkat writes no closing zero, so the length must be passed along.
        path.assign(target, std::size_t(length));
    }
    return ELOOP;
}

int Folder::statusOf(const std::string &name, Status *status) const
{
    // O_PATH with O_NOFOLLOW looks at the entry itself, even a link, without opening the device or
    // needing read permission.
    Descriptor entry(::openat(descriptor(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.isOpen())
        return errno;
    return files::statusOf(entry.get(), status);
}

int Folder::openForReading(const std::string &name, Descriptor *file) const
{
    // Looked at before it is opened: opening a device can act on it.
    Status entry, opened;
    if (const int error = statusOf(name, &entry))
        return error;
    if (!entry.isRegular())
        return EINVAL;
    // The entry can be replaced after the look: O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a
    // pipe without a writer from hanging the open.
    file->reset(::openat(descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file->isOpen())
        return errno;
    if (const int error = files::statusOf(file->get(), &opened))
        return error;
    // EAGAIN means the name changed hands between look and open. The descriptor is open even then,
    // so callers must go by the result.
    return opened.sameFileAs(entry) ? 0 : EAGAIN;
}

int Folder::exchange(const std::string &first, const std::string &second) const
{
    // Both names must exist; they trade files in one step, so neither is missing at any moment.
    return ::renameat2(descriptor(), first.c_str(), descriptor(), second.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int Folder::rename(const std::string &from, const Folder &to, const std::string &toName) const
{
    return ::renameat(descriptor(), from.c_str(), to.descriptor(), toName.c_str()) == 0 ? 0 : errno;
}

int Folder::link(const std::string &existing, const std::string &newName) const
{
    // Unlike a rename, this fails with EEXIST where the new name is taken.
    return ::linkat(descriptor(), existing.c_str(), descriptor(), newName.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::remove(const std::string &name) const
{
    return ::unlinkat(descriptor(), name.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::sync() const { return ::fsync(descriptor()) == 0 ? 0 : errno; }

long Folder::longestName() const { return ::fpathconf(descriptor(), _PC_NAME_MAX); }

void Folder::removeLeftovers(const std::function<bool(const std::string &name, const Status &status)> &found) const
{
    // Opened anew because the folder's own descriptor may be an O_PATH one, which cannot be
    // listed, and because closedir closes what fdopendir took over.
    const int listing = ::openat(descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;  // a folder that cannot be listed keeps its leftovers; the save goes on
    DIR *entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!isHiddenName(name))
            continue;
        Descriptor leftover;
        Status status;
        if (openForReading(name, &leftover) != 0 || files::statusOf(leftover.get(), &status) != 0 ||
            !status.isRegular())
            continue;
        // A running save holds a lock on its files; a killed one held it no longer.
        if (::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Asked while the lock is held; only an answer of true removes the file.
        if (found(name, status))
            remove(name);
    }
    ::closedir(entries);
}

bool isHiddenName(const std::string &name)
{
    if (!name.starts_with(hiddenPrefix))
        return false;
    const std::string token = name.substr(sizeof hiddenPrefix - 1);
    // A suffix counts here too: after the 12 characters of newToken it can have at most eight, all
    // ASCII letters or digits, or the name is not recognized.
    if (token.size() < 6 || token.size() > 20)
        return false;
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

std::string newToken()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uint64_t value = generator();
    std::string token;
    // Twelve base-36 digits, lowest first, fit in 64 bits: a value of 37 would give "11" and ten
    // zeros.
    for (int i = 0; i < 12; ++i) {
        token += digits[value % 36];
        value /= 36;
    }
    return token;
}

std::string hiddenName(const std::string &token, const std::string &suffix) { return hiddenPrefix + token + suffix; }

NewFile::~NewFile()
{
    // A file without a name needs no removal: it goes when its last descriptor closes.
    if (named_)
        folder_.remove(hiddenName_);
}

int NewFile::create(bool allowUnnamed)
{
    if (allowUnnamed) {
        descriptor_.reset(::openat(folder_.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        const int error = descriptor_.isOpen() ? 0 : errno;
        // These three codes mean that the file system or kernel makes no unnamed files, so a named
        // one is tried; anything else, such as a full disk, is final.
        if (error != 0 && error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
            return error;
    }
    if (!descriptor_.isOpen()) {
        // O_EXCL makes a taken name fail with EEXIST instead of opening another file, and mode
        // 0600 keeps other users out until the attributes are given.
        descriptor_.reset(::openat(folder_.descriptor(), hiddenName_.c_str(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!descriptor_.isOpen())
            return errno;
        named_ = true;
    }
    // Tells a later save in this folder that the file is in use. Where the
    // file system keeps no locks, later saves leave such files alone.
    ::flock(descriptor_.get(), LOCK_EX | LOCK_NB);
    return 0;
}

int NewFile::giveName()
{
    if (named_)
        return 0;
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_.get());
    // The entry in /proc is a link, so without AT_SYMLINK_FOLLOW the link itself would be meant
    // and not the open file.
    if (::linkat(AT_FDCWD, self.c_str(), folder_.descriptor(), hiddenName_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != ENOENT)
            return errno;
        // No /proc: only a privileged process may link by descriptor.
        if (::linkat(descriptor_.get(), "", folder_.descriptor(), hiddenName_.c_str(), AT_EMPTY_PATH) != 0)
            return errno;
    }
    named_ = true;
    return 0;
}

}  // namespace savestate::files
