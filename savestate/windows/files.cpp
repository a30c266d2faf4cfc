/*
 * Wraps the Windows file calls that a save is built from: opening, identifying, reading, writing,
 * comparing, renaming and deleting files, and naming and marking them. An open function fills a
 * Handle, and the later steps work on that handle, so they stay with one file even when its name
 * changes hands. Functions that return a DWORD give 0 for success and a Windows error code
 * otherwise. Calls that create, write, rename or delete go through system(), which can be swapped,
 * while reads and queries call Windows directly.
 */
#include "files.h"

#include "system.h"

#include "text.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace savestate::windows {

namespace {

// FILETIME counts 100 ns steps from 1601; the stamp counts nanoseconds from 1970.
constexpr std::int64_t fileTimeOf1970 = 116444736000000000LL;

// GetLastError means something only right after a failed call, so nothing may run between that
// call and this one.
DWORD lastError(BOOL succeeded) { return succeeded ? 0 : GetLastError(); }

// Appended to a path, this names a second data stream of the same file, so the mark travels with
// the file when it is renamed.
const std::wstring markStream = L":vantorra.written";

}  // namespace

std::int64_t nsSince1970(const FILETIME &time)
{
    const std::int64_t ticks = std::int64_t((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    // One second after the start of 1970 is 10000000 ticks past the base, which gives 1000000000
    // ns. Stamps therefore move in steps of 100 ns.
    return (ticks - fileTimeOf1970) * 100;
}

std::error_code systemError(DWORD code)
{
    return code ? std::error_code(int(code), std::system_category()) : std::error_code();
}

namespace {

DWORD openExisting(const std::wstring &path, DWORD access, DWORD share, Handle *file)
{
    // Backup semantics let a folder be opened too, so that a caller can see the directory
    // attribute and turn it down.
    file->reset(system().createFile(path.c_str(), access, share, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    return file->isOpen() ? 0 : GetLastError();
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

DWORD openShared(const std::wstring &path, DWORD access, Handle *file)
{
    return retryWhileBusy([&] { return openExisting(path, access, shareAll, file); });
}

DWORD openSharedOnce(const std::wstring &path, DWORD access, Handle *file)
{
    // No retry here: a file that is busy fails at once.
    return openExisting(path, access, shareAll, file);
}

// Leaves out FILE_SHARE_DELETE, so nobody else can rename or delete the file while the handle is
// open; the holder can still do both through it, given DELETE access. GENERIC_READ is added
// because Windows applies share modes only to handles with read, write or delete access.
DWORD openHeld(const std::wstring &path, DWORD access, Handle *file)
{
    return retryWhileBusy(
        [&] { return openExisting(path, access | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, file); });
}

DWORD identityOf(HANDLE file, Identity *identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return GetLastError();
    identity->stamp.device = information.dwVolumeSerialNumber;
    identity->stamp.inode = (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity->stamp.size = std::int64_t((std::uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
    identity->stamp.modifiedNs = nsSince1970(information.ftLastWriteTime);
    identity->attributes = information.dwFileAttributes;
    identity->links = information.nNumberOfLinks;
    return 0;
}

// Success with *got below the size asked for means the file ended there; sameBytesFrom relies on
// this.
DWORD readAt(HANDLE file, std::span<std::uint8_t> into, std::int64_t offset, std::size_t *got)
{
    *got = 0;
    while (*got < into.size()) {
        OVERLAPPED at{};
        const std::int64_t position = offset + std::int64_t(*got);
        // The offset travels in two halves: position 4294967301 becomes Offset 5 and OffsetHigh 1.
        at.Offset = DWORD(position & 0xFFFFFFFF);
        at.OffsetHigh = DWORD(position >> 32);
        DWORD read = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(into.size() - *got, 1 << 20));
        if (!ReadFile(file, into.data() + *got, chunk, &read, &at)) {
            const DWORD code = GetLastError();
            // A read that starts at or past the end reports this code when given an offset, which
            // is no error here.
            return code == ERROR_HANDLE_EOF ? 0 : code;
        }
        if (read == 0)
            break;
        *got += read;
    }
    return 0;
}

DWORD writeAt(HANDLE file, std::span<const std::uint8_t> data, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < data.size()) {
        OVERLAPPED at{};
        const std::int64_t position = offset + std::int64_t(done);
        at.Offset = DWORD(position & 0xFFFFFFFF);
        at.OffsetHigh = DWORD(position >> 32);
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(data.size() - done, 1 << 20));
        if (!system().writeFile(file, data.data() + done, chunk, &written, &at))
            return GetLastError();
        // A write that succeeds without progress would repeat forever, so it counts as a failure.
        if (written == 0)
            return ERROR_WRITE_FAULT;
        done += written;
    }
    return 0;
}

Bytes contentOf(HANDLE file, std::int64_t offset)
{
    Bytes content;
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t got = 0;
        // A failed read ends the loop as the end of the file does, and what was read before it is
        // returned.
        if (readAt(file, buffer, offset, &got) != 0 || got == 0)
            return content;
        content.insert(content.end(), buffer, buffer + got);
        offset += std::int64_t(got);
    }
}

bool sameBytesFrom(HANDLE one, HANDLE other, std::int64_t offset)
{
    constexpr std::size_t piece = 1 << 20;
    std::vector<std::uint8_t> buffers(2 * piece);
    const std::span<std::uint8_t> ofOne(buffers.data(), piece), ofOther(buffers.data() + piece, piece);
    for (;;) {
        std::size_t gotOne = 0, gotOther = 0;
        if (readAt(one, ofOne, offset, &gotOne) != 0 || readAt(other, ofOther, offset, &gotOther) != 0 ||
            gotOne != gotOther || !std::equal(ofOne.begin(), ofOne.begin() + std::ptrdiff_t(gotOne), ofOther.begin()))
            return false;
        // A short piece is the end of both files, as the counts were equal. When the length is an
        // exact multiple of the piece, one more round reads 0 bytes from each and ends here.
        if (gotOne < piece)
            return true;
        offset += std::int64_t(gotOne);
    }
}

// Needs a handle with DELETE access. The file is only marked here and goes once it is closed.
DWORD deleteByHandle(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition{TRUE};
    return lastError(system().setFileInformation(file, FileDispositionInfo, &disposition, sizeof disposition));
}

DWORD renameByHandle(HANDLE file, const std::wstring &to, bool replace)
{
    // FILE_RENAME_INFO ends in the name, of any length.
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    rename->ReplaceIfExists = replace;
    // Counted in bytes without a terminator: a name of 10 characters gives 20. The zeroed buffer
    // leaves the root folder null and a zero after the name.
    rename->FileNameLength = DWORD(to.size() * sizeof(wchar_t));
    std::copy(to.begin(), to.end(), rename->FileName);
    return lastError(system().setFileInformation(file, FileRenameInfo, rename, DWORD(buffer.size())));
}

std::wstring newToken()
{
    std::random_device random;  // the system's random source
    std::uint64_t value = (std::uint64_t(random()) << 32) | random();
    std::wstring token;
    for (std::size_t i = 0; i < hiddenTokenLength; ++i) {
        // Takes base 36 digits, lowest first: 37 gives 1, then 1, then zeros. 64 bits fill twelve
        // such digits, so a longer token would gain little.
        token += L"0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
        value /= 36;
    }
    return token;
}

std::wstring hiddenName(const std::wstring &token, const std::wstring &stateName, HiddenName::Role role)
{
    return wideOf(HiddenName::of(utf8Of(token), role, utf8Of(stateName)).text());
}

std::vector<Leftover> leftoversOf(const std::wstring &folder, const std::wstring &stateName)
{
    std::vector<Leftover> found;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileExW((folder + L"\\.vantorra-*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    const std::uint64_t tag = tagOf(utf8Of(stateName));
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::optional<HiddenName> hidden = parseHiddenName(utf8Of(entry.cFileName));
        // The search pattern also finds the hidden files of other savestates in the folder; the
        // tag, computed from the savestate's name, keeps those out.
        if (hidden && hidden->tag == tag)
            found.push_back({entry.cFileName, *hidden});
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

bool keepsNamedStreams(HANDLE file)
{
    DWORD flags = 0;
    return GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_NAMED_STREAMS);
}

std::optional<EditorMark> readMark(const std::wstring &path)
{
    Handle stream;
    if (openShared(path + markStream, GENERIC_READ, &stream) != 0)
        return std::nullopt;
    std::uint8_t bytes[200];
    std::size_t got = 0;
    // A full buffer may be the start of something longer, so 199 bytes is the most that is
    // accepted as a mark.
    if (readAt(stream.get(), bytes, 0, &got) != 0 || got == sizeof bytes)
        return std::nullopt;
    return markFromBytes(std::span(bytes, got));
}

DWORD writeMark(const std::wstring &path, const EditorMark &mark)
{
    // Share mode 0 keeps readers out until the mark is complete, and CREATE_ALWAYS empties the old
    // mark's stream without touching the savestate's own bytes.
    Handle stream(system().createFile((path + markStream).c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                      FILE_FLAG_WRITE_THROUGH));
    if (!stream.isOpen())
        return GetLastError();
    return writeAt(stream.get(), markBytes(mark), 0);
}

}  // namespace savestate::windows
