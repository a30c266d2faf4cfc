/*
 * Passes the disk calls of a save on to Win32 through an object that can be swapped. system()
 * returns the object `current` points to, and currentSystem() returns that pointer itself by
 * reference, so an override takes effect at the next call of system().
 */
#include "system.h"

#include "files.h"

namespace savestate::windows {

namespace {

System realSystem;
System *current = &realSystem;

}  // namespace

HANDLE System::createFile(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

BOOL System::writeFile(HANDLE file, const void *data, DWORD size, DWORD *written, OVERLAPPED *at)
{
    return WriteFile(file, data, size, written, at);
}

BOOL System::flushFileBuffers(HANDLE file) { return FlushFileBuffers(file); }

BOOL System::replaceFile(const wchar_t *replaced, const wchar_t *replacement, const wchar_t *backup)
{
    // Without flags, a failure to merge the old file's attributes or access list fails the call.
    return ReplaceFileW(replaced, replacement, backup, 0, nullptr, nullptr);
}

BOOL System::moveFile(const wchar_t *from, const wchar_t *to, DWORD flags) { return MoveFileExW(from, to, flags); }

BOOL System::setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void *information, DWORD size)
{
    return SetFileInformationByHandle(file, kind, information, size);
}

std::int64_t System::nowNs()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return nsSince1970(now);
}

// Rounds up to whole milliseconds: 1 ns sleeps 1 ms, not 0.
void System::pause(std::int64_t nanoseconds) { Sleep(DWORD((nanoseconds + 999'999) / 1'000'000)); }

System &system() { return *current; }

System *&currentSystem() { return current; }

}  // namespace savestate::windows
