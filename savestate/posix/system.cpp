/*
 * Carries operating system calls through virtual methods, most of which hand their arguments
 * straight on and leave the result and errno as the system set them. listFolder fails differently:
 * it returns the error number itself. Callers reach the object in use through system(), which
 * follows one shared pointer, so storing another object through currentSystem() redirects every
 * later call made that way.
 */
#include "system.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

namespace savestate::posix {

namespace {

System realSystem;
// Followed without a null check, so whatever is stored here must be a live object for as long as
// calls may come.
System *current = &realSystem;

}  // namespace

int System::openAt(int folder, const char *name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); }
int System::close(int descriptor) { return ::close(descriptor); }
int System::fstat(int descriptor, struct stat *facts) { return ::fstat(descriptor, facts); }
int System::fstatAt(int folder, const char *name, struct stat *facts, int flags)
{
    return ::fstatat(folder, name, facts, flags);
}
int System::fstatfs(int descriptor, struct statfs *facts) { return ::fstatfs(descriptor, facts); }
ssize_t System::readlinkAt(int folder, const char *name, char *target, size_t size)
{
    // The system adds no terminating zero and cuts a target longer than size, so only the returned
    // count tells where the text ends.
    return ::readlinkat(folder, name, target, size);
}
int System::renameAt2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags)
{
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}
int System::linkAt(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    return ::linkat(fromFolder, from, toFolder, to, flags);
}
int System::unlinkAt(int folder, const char *name, int flags) { return ::unlinkat(folder, name, flags); }
int System::accessAt(int folder, const char *name, int mode, int flags) { return ::faccessat(folder, name, mode, flags); }
int System::fsync(int descriptor) { return ::fsync(descriptor); }
long System::fpathconf(int descriptor, int name) { return ::fpathconf(descriptor, name); }
int System::flock(int descriptor, int operation) { return ::flock(descriptor, operation); }
ssize_t System::pread(int descriptor, void *into, size_t size, off_t offset)
{
    return ::pread(descriptor, into, size, offset);
}
ssize_t System::pwrite(int descriptor, const void *data, size_t size, off_t offset)
{
    return ::pwrite(descriptor, data, size, offset);
}
ssize_t System::copyFileRange(int from, loff_t *fromOffset, int to, loff_t *toOffset, size_t size)
{
    // With an offset given, the call advances that offset and leaves the descriptor's own position
    // alone; it may copy fewer bytes than size.
    return ::copy_file_range(from, fromOffset, to, toOffset, size, 0);
}
off_t System::lseek(int descriptor, off_t offset, int whence) { return ::lseek(descriptor, offset, whence); }
int System::ftruncate(int descriptor, off_t size) { return ::ftruncate(descriptor, size); }
ssize_t System::flistxattr(int descriptor, char *names, size_t size) { return ::flistxattr(descriptor, names, size); }
ssize_t System::fgetxattr(int descriptor, const char *name, void *value, size_t size)
{
    return ::fgetxattr(descriptor, name, value, size);
}
int System::fsetxattr(int descriptor, const char *name, const void *value, size_t size, int flags)
{
    return ::fsetxattr(descriptor, name, value, size, flags);
}
int System::fremovexattr(int descriptor, const char *name) { return ::fremovexattr(descriptor, name); }
int System::fchown(int descriptor, uid_t owner, gid_t group) { return ::fchown(descriptor, owner, group); }
int System::fchmod(int descriptor, mode_t mode) { return ::fchmod(descriptor, mode); }
uid_t System::geteuid() { return ::geteuid(); }

int System::listFolder(int folder, std::vector<std::string> *names)
{
    // Opening "." anew gives the listing its own read position, starting at the first entry, and
    // leaves the caller's descriptor open when closedir closes this one.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return errno;
    DIR *entries = ::fdopendir(listing);
    if (!entries) {
        // Taken before close, which may overwrite errno.
        const int error = errno;
        ::close(listing);
        return error;
    }
    // readdir returns null both at the end and on a failure; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    while (const dirent *entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
    }
    // Names found before a failure stay in the list, which is added to and never cleared here.
    const int error = errno;
    ::closedir(entries);
    return error;
}

std::int64_t System::nowNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Widened before multiplying: 1'700'000'000 seconds become 1.7e18, which a 64-bit number
    // holds.
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void System::pause(std::int64_t nanoseconds)
{
    // nanosleep wants the nanoseconds below one second, so 1'500'000'000 is split into 1 and
    // 500'000'000. A signal may end the pause early, as the remainder is not asked for.
    const timespec span{time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
    ::nanosleep(&span, nullptr);
}

System &system() { return *current; }

System *&currentSystem() { return current; }

}  // namespace savestate::posix
