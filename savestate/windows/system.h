#pragma once

// The Windows calls of a save that change the disk, in one small interface,
// as posix/system.h is on POSIX systems. The methods behave as the Win32
// calls of the same names (FALSE or INVALID_HANDLE_VALUE with the last
// error set on a failure). The base class is the real system; a test puts a
// subclass in its place to fail a call, or act just before or after it.
#include "savestate/systemoverride.h"

#include <windows.h>

#include <cstdint>

namespace savestate::windows {

class System {
public:
    virtual ~System() = default;

    virtual HANDLE createFile(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
    virtual BOOL writeFile(HANDLE file, const void *data, DWORD size, DWORD *written, OVERLAPPED *at);
    virtual BOOL flushFileBuffers(HANDLE file);
    virtual BOOL replaceFile(const wchar_t *replaced, const wchar_t *replacement, const wchar_t *backup);
    virtual BOOL moveFile(const wchar_t *from, const wchar_t *to, DWORD flags);
    virtual BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void *information, DWORD size);
    // The wall clock, in nanoseconds since 1970 as file times are read, and
    // a pause of the save while it waits for a file to be still.
    virtual std::int64_t nowNs();
    virtual void pause(std::int64_t nanoseconds);
};

// The system the file layer calls now.
System &system();

// Where the system the layer calls now is kept; a test replaces it for a
// while through SystemOverride.
System *&currentSystem();
using SystemOverride = Override<System, currentSystem>;

}  // namespace savestate::windows
