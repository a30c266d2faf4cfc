/*
 * Converts file names between UTF-8 and UTF-16, builds full paths, splits them, and tells which
 * names Windows would change or take for a device. longPathOf builds on wideOf; the splitting and
 * the name check look only at the characters given.
 */
#include "text.h"

#include <windows.h>

#include <array>
#include <cwctype>

namespace savestate::windows {

std::wstring wideOf(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    // Asks for the length alone. With flags 0, malformed UTF-8 becomes U+FFFD instead of an error.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
    return wide;
}

std::string utf8Of(const std::wstring &wide)
{
    if (wide.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring longPathOf(const std::string &fileName)
{
    std::wstring name = wideOf(fileName);
    if (name.rfind(L"\\\\?\\", 0) == 0)
        return name;
    const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return name;
    std::wstring full(length, L'\0');
    // The first call counts the terminating zero, the second does not: for C:\a they return 5 and
    // 4, and the resize drops the zero.
    full.resize(GetFullPathNameW(name.c_str(), length, full.data(), nullptr));
    // \\server\share loses its two leading separators and becomes \\?\UNC\server\share.
    if (full.rfind(L"\\\\", 0) == 0)  // \\server\share\...
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring folderOf(const std::wstring &path)
{
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator);
}

std::wstring lastPartOf(const std::wstring &path)
{
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::optional<ErrorKind> nameProblem(const std::wstring &lastPart)
{
    // Tested before the devices, so "CON." is NameNotAllowed, not ReservedName.
    if (!lastPart.empty() && (lastPart.back() == L'.' || lastPart.back() == L' '))
        return ErrorKind::NameNotAllowed;
    // The device names stand for the device whatever extension follows.
    std::wstring stem = lastPart.substr(0, lastPart.find(L'.'));
    // For "nul .txt" the stem is "nul " and has to lose its blank to match NUL.
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (auto &c : stem)
        c = wchar_t(std::towupper(c));
    static const std::array<const wchar_t *, 6> devices = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t *device : devices) {
        if (stem == device)
            return ErrorKind::ReservedName;
    }
    // COM1 to COM9 and LPT1 to LPT9 are refused; COM0 and the five-character COM10 pass.
    const bool numbered = stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0);
    if (numbered && stem[3] >= L'1' && stem[3] <= L'9')
        return ErrorKind::ReservedName;
    return std::nullopt;
}

}  // namespace savestate::windows
