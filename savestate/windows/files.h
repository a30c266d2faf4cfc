#pragma once

// The Win32 calls about files that the Windows file layer makes, wrapped:
// opening with share modes that let the emulator go on writing, what a
// handle says of its file, reading and writing at an offset, and the names
// a save gives its own files. Functions return 0 or the system's error code.
#include "handle.h"
#include "savestate/saveplan.h"
#include "savestate/statefile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace savestate::windows {

std::error_code systemError(DWORD code);
// A file time as the stamp counts it: nanoseconds since 1970.
std::int64_t nsSince1970(const FILETIME &time);

// Runs attempt again while it fails because another program holds the file
// (a sharing or lock violation: the emulator writing, a virus scanner
// looking), for up to about two seconds; returns its last error.
template<typename Attempt>
DWORD retryWhileBusy(Attempt attempt)
{
    DWORD code = attempt();
    for (int waited = 0; (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) && waited < 2000; waited += 50) {
        Sleep(50);
        code = attempt();
    }
    return code;
}
inline bool isBusy(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION; }

// Opens a file (or folder) so that others may read, write, rename and
// delete it meanwhile; openSharedOnce does not wait while it is busy.
DWORD openShared(const std::wstring &path, DWORD access, Handle *file);
DWORD openSharedOnce(const std::wstring &path, DWORD access, Handle *file);
// Opens one of this save's hidden files so that others may read and write
// it but not rename or delete it: another save of the savestate meets a
// sharing violation there, and leaves the file to the save that holds it.
// The handle asks for reading, without which Windows keeps no share mode.
DWORD openHeld(const std::wstring &path, DWORD access, Handle *file);

// What identifies the version a handle holds (volume serial, file index,
// size, last-write time) and its attributes.
struct Identity {
    FileStamp stamp;
    DWORD attributes = 0;
    DWORD links = 1;  // the names the file has (hard links)
};
DWORD identityOf(HANDLE file, Identity *identity);

DWORD readAt(HANDLE file, std::span<std::uint8_t> into, std::int64_t offset, std::size_t *got);
DWORD writeAt(HANDLE file, std::span<const std::uint8_t> data, std::int64_t offset);
// The bytes from offset to the end, or fewer where it cannot be read.
Bytes contentOf(HANDLE file, std::int64_t offset);
// Whether two files hold the same bytes from offset to their ends, read
// piece by piece (false where either cannot be read).
bool sameBytesFrom(HANDLE one, HANDLE other, std::int64_t offset);

// Deletes the very file a handle holds (opened with DELETE access).
DWORD deleteByHandle(HANDLE file);
// Gives the very file a handle holds (opened with DELETE access) another
// name on its volume, in place of a file there where replace says so: a
// file held by openHeld moves without being let go.
DWORD renameByHandle(HANDLE file, const std::wstring &to, bool replace);

// The hidden names of a save's own files beside the savestate NAME are the
// ones of saveplan.h, tagged with NAME: the new content before the commit
// (Unfinished: ReplaceFileW takes it away, so the name never holds anything
// else), and the version read after it, to become NAME.bak (OldVersion) or,
// this program's own earlier write, to go (OwnOldVersion).
std::wstring newToken();
std::wstring hiddenName(const std::wstring &token, const std::wstring &stateName, HiddenName::Role role);
struct Leftover {
    std::wstring name;
    HiddenName hidden;
};
// What killed saves of this savestate left in its folder; names of any
// other form, or of another savestate, are not among them.
std::vector<Leftover> leftoversOf(const std::wstring &folder, const std::wstring &stateName);

// The mark a save leaves on what it wrote (saveplan.h), in an NTFS stream
// of the file (":vantorra.written").
// Whether the volume of an open file keeps named streams (NTFS; not FAT).
bool keepsNamedStreams(HANDLE file);
std::optional<EditorMark> readMark(const std::wstring &path);
DWORD writeMark(const std::wstring &path, const EditorMark &mark);

}  // namespace savestate::windows
