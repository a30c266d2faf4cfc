#pragma once

// Every call the file part makes to the operating system, in one small
// interface. The methods behave as the POSIX calls of the same names: -1
// (or a negative count) with errno set on a failure. The base class is the
// real system; a test installs a subclass that fails a chosen call or acts
// just before it, so that every step of a save can be made to fail or race.
#include "savestate/systemoverride.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <vector>

namespace savestate::posix {

class System {
public:
    virtual ~System() = default;

    virtual int openAt(int folder, const char *name, int flags, mode_t mode);
    virtual int close(int descriptor);
    virtual int fstat(int descriptor, struct stat *facts);
    virtual int fstatAt(int folder, const char *name, struct stat *facts, int flags);
    virtual int fstatfs(int descriptor, struct statfs *facts);
    virtual ssize_t readlinkAt(int folder, const char *name, char *target, size_t size);
    // flags: 0 for a plain rename, RENAME_EXCHANGE to swap two names.
    virtual int renameAt2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags);
    virtual int linkAt(int fromFolder, const char *from, int toFolder, const char *to, int flags);
    virtual int unlinkAt(int folder, const char *name, int flags);
    virtual int accessAt(int folder, const char *name, int mode, int flags);
    virtual int fsync(int descriptor);
    virtual long fpathconf(int descriptor, int name);
    virtual int flock(int descriptor, int operation);
    virtual ssize_t pread(int descriptor, void *into, size_t size, off_t offset);
    virtual ssize_t pwrite(int descriptor, const void *data, size_t size, off_t offset);
    virtual ssize_t copyFileRange(int from, loff_t *fromOffset, int to, loff_t *toOffset, size_t size);
    virtual off_t lseek(int descriptor, off_t offset, int whence);
    virtual int ftruncate(int descriptor, off_t size);
    virtual ssize_t flistxattr(int descriptor, char *names, size_t size);
    virtual ssize_t fgetxattr(int descriptor, const char *name, void *value, size_t size);
    virtual int fsetxattr(int descriptor, const char *name, const void *value, size_t size, int flags);
    virtual int fremovexattr(int descriptor, const char *name);
    virtual int fchown(int descriptor, uid_t owner, gid_t group);
    virtual int fchmod(int descriptor, mode_t mode);
    virtual uid_t geteuid();
    // The names in an open folder, "." and ".." left out; 0 or errno.
    virtual int listFolder(int folder, std::vector<std::string> *names);
    // The time of day on the clock change times are taken from, and a pause.
    virtual std::int64_t nowNs();
    virtual void pause(std::int64_t nanoseconds);
};

// The system the file part calls now.
System &system();

// Where the system the layer calls now is kept; a test replaces it for a
// while through SystemOverride.
System *&currentSystem();
using SystemOverride = Override<System, currentSystem>;

}  // namespace savestate::posix
