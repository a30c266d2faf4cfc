/*
 * Gives the Windows tests scratch folders, whole-file reads and writes, and child programs whose
 * output is caught. run() builds on the rest: it makes a TemporaryFolder for two output files,
 * starts the program with its standard output and error going there, waits, then reads both back
 * through textOf() and readAll(). The folder's destructor hands its path to removeAll(), which
 * empties it from the inside out. Failures are told by plain values, such as false, empty bytes or
 * exit code 255.
 */
#include "winfiles.h"

#include "savestate/windows/handle.h"
#include "savestate/windows/text.h"

#include <algorithm>

using savestate::windows::Handle;
using savestate::windows::utf8Of;
using savestate::windows::wideOf;

namespace winfiles {

namespace {

std::wstring quoted(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring text = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        for (; it != argument.end() && *it == L'\\'; ++it)
            ++backslashes;
        if (it == argument.end()) {
            text.append(backslashes * 2, L'\\');
            break;
        }
        // A quote takes one backslash more than the doubled run: \" in the argument goes out as
        // \\\".
        text.append(*it == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        text.push_back(*it);
    }
    return text + L"\"";
}

std::string textOf(const std::wstring &path)
{
    const savestate::Bytes bytes = readAll(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TemporaryFolder::TemporaryFolder()
{
    wchar_t temporary[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temporary);
    // CreateDirectoryW fails on a name that exists, so success proves the folder is new. If the
    // name ending in 5000 is taken, the next try ends in 5001.
    for (unsigned attempt = GetTickCount();; ++attempt) {
        path_ = std::wstring(temporary) + L"vantorra-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(attempt);
        if (CreateDirectoryW(path_.c_str(), nullptr))
            break;
    }
}

TemporaryFolder::~TemporaryFolder() { removeAll(path_); }

std::wstring TemporaryFolder::names() const
{
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((L"\\\\?\\" + path_ + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..")
                found.push_back(name);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    std::sort(found.begin(), found.end());
    std::wstring joined;
    for (const auto &name : found)
        joined += (joined.empty() ? L"" : L" ") + name;
    return joined;
}

void removeAll(const std::wstring &path)
{
    const std::wstring full = path.rfind(L"\\\\?\\", 0) == 0 ? path : L"\\\\?\\" + path;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((full + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring inside = full + L"\\" + name;
            // DeleteFileW refuses read-only files, so the attributes are cleared first. The folder
            // test below still works, as entry keeps the attributes found by the search.
            SetFileAttributesW(inside.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeAll(inside);
            else
                DeleteFileW(inside.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(full.c_str());
}

bool exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

savestate::Bytes readAll(const std::wstring &path)
{
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    savestate::Bytes content;
    std::uint8_t buffer[65536];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end. A file that cannot be opened gives empty bytes,
    // just as an empty file does.
    while (file.isOpen() && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.insert(content.end(), buffer, buffer + got);
    return content;
}

bool writeAll(const std::wstring &path, const savestate::Bytes &content)
{
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file.isOpen() && WriteFile(file.get(), content.data(), DWORD(content.size()), &written, nullptr) &&
           written == content.size();
}

std::wstring programFolder()
{
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    return savestate::windows::folderOf(std::wstring(path, length));
}

Run run(const std::wstring &program, const std::vector<std::string> &arguments)
{
    // Declared before the handles, so it is destroyed after them, and the files are no longer held
    // by them when the folder is removed.
    const TemporaryFolder outputs;
    std::wstring commandLine = quoted(program);
    for (const std::string &argument : arguments)
        commandLine += L" " + quoted(wideOf(argument));
    // The TRUE makes the two file handles inheritable; CreateProcessW must also be told to
    // inherit, or the child could not write to them.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const std::wstring outName = outputs.file(L"out"), errName = outputs.file(L"err");
    Handle out(CreateFileW(outName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr));
    Handle err(CreateFileW(errName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION started{};
    Run result;
    result.exitCode = 255;
    // With no separate program name, Windows takes it from the start of the command line, which is
    // why it is quoted too. The buffer must be writable, as CreateProcessW may change it.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        result.err = "cannot start " + utf8Of(program);
        return result;
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &result.exitCode);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    out.reset();
    err.reset();
    result.out = textOf(outName);
    result.err = textOf(errName);
    return result;
}

}  // namespace winfiles
