#include "faultysystem.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

int FaultySystem::due(Call call)
{
    const int count = ++seen_[std::size_t(call)];
    int error = 0;
    for (const Fault &fault : faults_) {
        if (fault.call != call || fault.nth != count)
            continue;
        if (fault.before)
            fault.before();
        if (fault.error)
            error = fault.error;
    }
    return error;
}

void FaultySystem::done(Call call)
{
    const int count = seen_[std::size_t(call)];
    for (const Fault &fault : faults_) {
        if (fault.call == call && fault.nth == count && fault.after)
            fault.after();
    }
}

// Runs the due faults, then the real call unless one fails it, then the
// after actions.
template <typename Result, typename Real> Result FaultySystem::around(Call call, Real real)
{
    if (const int error = due(call)) {
        errno = error;
        return Result(-1);
    }
    const Result result = real();
    const int realError = errno;
    if (result >= 0)
        done(call);
    errno = realError;
    return result;
}

int FaultySystem::openAt(int folder, const char *name, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE && lacksUnnamedFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const auto real = [&] { return System::openAt(folder, name, flags, mode); };
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        return around<int>(Call::CreateNewFile, real);
    if (folder == AT_FDCWD && !(flags & (O_PATH | O_DIRECTORY)) && (flags & O_ACCMODE) == O_RDONLY)
        return around<int>(Call::OpenByPath, real);
    return real();
}

int FaultySystem::fstat(int descriptor, struct stat *facts)
{
    const int result = System::fstat(descriptor, facts);
    facts->st_dev += deviceShift;
    return result;
}

int FaultySystem::fstatAt(int folder, const char *name, struct stat *facts, int flags)
{
    const int result = around<int>(Call::StatEntry, [&] { return System::fstatAt(folder, name, facts, flags); });
    facts->st_dev += deviceShift;
    return result;
}

int FaultySystem::renameAt2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags)
{
    if ((flags == RENAME_EXCHANGE && lacksExchange) || (flags != 0 && lacksRenameFlags)) {
        errno = EINVAL;
        return -1;
    }
    return around<int>(flags == RENAME_EXCHANGE ? Call::Exchange : Call::Rename,
                       [&] { return System::renameAt2(fromFolder, from, toFolder, to, flags); });
}

int FaultySystem::linkAt(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    if (lacksLinks) {
        errno = EPERM;
        return -1;
    }
    return around<int>(Call::Link, [&] { return System::linkAt(fromFolder, from, toFolder, to, flags); });
}

int FaultySystem::unlinkAt(int folder, const char *name, int flags)
{
    return around<int>(Call::Unlink, [&] { return System::unlinkAt(folder, name, flags); });
}

int FaultySystem::fsync(int descriptor)
{
    return around<int>(Call::Sync, [&] { return System::fsync(descriptor); });
}

ssize_t FaultySystem::pwrite(int descriptor, const void *data, size_t size, off_t offset)
{
    return around<ssize_t>(Call::Write, [&] { return System::pwrite(descriptor, data, size, offset); });
}

ssize_t FaultySystem::fgetxattr(int descriptor, const char *name, void *value, size_t size)
{
    return around<ssize_t>(Call::GetAttribute, [&] { return System::fgetxattr(descriptor, name, value, size); });
}

int FaultySystem::fsetxattr(int descriptor, const char *name, const void *value, size_t size, int flags)
{
    return around<int>(Call::SetAttribute, [&] { return System::fsetxattr(descriptor, name, value, size, flags); });
}

std::int64_t FaultySystem::nowNs() { return System::nowNs() + (realClock ? 0 : 3'600'000'000'000); }

void FaultySystem::pause(std::int64_t nanoseconds)
{
    around<int>(Call::Pause, [&] { return System::pause(nanoseconds), 0; });
}
