/*
 * Lets a save run against the real system while chosen calls fail or trigger an action. A counted
 * call goes through around, which asks due for an errno, makes the real call and has done run the
 * after actions. Refusals for a lacking feature return before that and leave the counts alone.
 * callOf relies on this when it turns a step of a save into a kind and number, so its sums must
 * change with the calls a save makes.
 */
#include "faultysystem.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

// Numbers the call from 1 within its kind, and counts it even when it is then failed. Where
// several faults match, all their before actions run and the last nonzero error wins. An action
// must not add faults to this system: growing faults_ would invalidate the loop.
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

// Reads the number due gave without raising it, so the two agree as long as no other call of the
// same kind came between.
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
    // An after action may change errno through calls of its own; the caller has to see the real
    // call's value.
    const int realError = errno;
    if (result >= 0)
        done(call);
    errno = realError;
    return result;
}

int FaultySystem::openAt(int folder, const char *name, int flags, mode_t mode)
{
    // O_TMPFILE contains the bits of O_DIRECTORY, so the whole mask is compared; testing for any
    // common bit would also catch the opening of a folder.
    if ((flags & O_TMPFILE) == O_TMPFILE && lacksUnnamedFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const auto real = [&] { return System::openAt(folder, name, flags, mode); };
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        return around<int>(Call::CreateNewFile, real);
    // O_RDONLY is 0 and can only be recognised under O_ACCMODE. Opens that fit neither kind, such
    // as that of a folder, go through uncounted.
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
    // Flags of 0 get past both lacks, and lacksRenameFlags refuses an exchange even where
    // lacksExchange is unset.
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
    // The comma hands around a 0, so that after actions run. An injected error merely skips the
    // wait, as nothing is returned.
    around<int>(Call::Pause, [&] { return System::pause(nanoseconds), 0; });
}

FaultySystem FaultySystem::lacking(unsigned lacks)
{
    FaultySystem system;
    system.lacksExchange = lacks & cases::LacksExchange;
    system.lacksUnnamedFiles = lacks & cases::LacksUnnamedFiles;
    system.lacksLinks = lacks & cases::LacksLinks;
    system.lacksRenameFlags = lacks & cases::LacksRenameFlags;
    return system;
}

// The caller sets before, error or after on the result. The numbers count from the first call
// through a system, and seen_ does not start over for a second save.
FaultySystem::Fault FaultySystem::callOf(cases::SaveStep step, unsigned lacks, int nth)
{
    using cases::SaveStep;
    const bool unnamed = !(lacks & cases::LacksUnnamedFiles);
    const bool exchange = !(lacks & (cases::LacksExchange | cases::LacksRenameFlags));
    const bool copy = !exchange && (lacks & cases::LacksLinks);
    const bool flags = !(lacks & cases::LacksRenameFlags);
    // Renames and looks at an entry before the commit: the new file's name
    // where it was made with one, the copy of the version read where there
    // are no links, each looked at first where renames take no flags.
    const int renames = (unnamed ? 0 : 1) + (copy && !unnamed ? 1 : 0);
    const int looks = flags ? 0 : (unnamed ? 0 : 1) + (copy ? 1 : 0);
    // With all four lacks, renames and looks are both 1 + 1 = 2: LastCheck is the third StatEntry,
    // Commit the third Rename, Backup the fifth. With none, LastCheck and Commit are both the
    // first Exchange and Backup is the first Rename.
    switch (step) {
    case SaveStep::Waiting: return {Call::Pause, nth};
    case SaveStep::NewContentWrite: return {Call::Write, 1};
    case SaveStep::NewContentSync: return {Call::Sync, 1};
    case SaveStep::LastCheck: return exchange ? Fault{Call::Exchange, 1} : Fault{Call::StatEntry, looks + 1};
    case SaveStep::Commit: return exchange ? Fault{Call::Exchange, 1} : Fault{Call::Rename, renames + 1};
    case SaveStep::OldVersionSync: return {Call::Sync, 2};
    // Where there are no links the backup replaced is renamed aside first
    // (every row has one).
    case SaveStep::Backup: return {Call::Rename, renames + (exchange ? 1 : copy ? 3 : 2)};
    case SaveStep::FolderSync: return {Call::Sync, 3};
    case SaveStep::Mark: return {Call::SetAttribute, 1};
    case SaveStep::ReadBack: return {Call::OpenByPath, 2};
    case SaveStep::InPlaceCopySync: return {Call::Sync, 1};
    case SaveStep::InPlaceFirstMark: return {Call::SetAttribute, 1};
    case SaveStep::InPlaceLastMark: return {Call::SetAttribute, 2};
    case SaveStep::InPlaceMarkSync: return {Call::Sync, 2};
    case SaveStep::InPlaceFileSync: return {Call::Sync, 4};
    case SaveStep::None: break;
    }
    // due counts from 1, so number 0 matches no call.
    return {Call::Pause, 0};  // never reached
}
