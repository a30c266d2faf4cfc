#include "savestate/wholefile.h"

#include "savestate/windows/text.h"

#include <algorithm>

#include <windows.h>

namespace savestate {

namespace {

std::error_code lastError() { return {int(GetLastError()), std::system_category()}; }

}  // namespace

std::optional<StateError> readWholeFile(const std::string &fileName, Bytes *content)
{
    const HANDLE file = CreateFileW(windows::wideOf(fileName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return StateError::aboutFile(code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                                         ? ErrorKind::NotFound
                                         : ErrorKind::CannotOpen,
                                     fileName, {int(code), std::system_category()});
    }
    std::optional<StateError> failed;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || GetFileType(file) != FILE_TYPE_DISK) {
        failed = StateError::aboutFile(ErrorKind::NotRegularFile, fileName);
    } else {
        content->assign(std::size_t(size.QuadPart), 0);
        std::size_t done = 0;
        while (done < content->size()) {
            DWORD got = 0;
            const DWORD wanted = DWORD(std::min<std::size_t>(content->size() - done, 1u << 20));
            if (!ReadFile(file, content->data() + done, wanted, &got, nullptr) || got == 0) {
                failed = StateError::aboutFile(ErrorKind::CannotRead, fileName, lastError());
                break;
            }
            done += got;
        }
    }
    CloseHandle(file);
    return failed;
}

std::optional<StateError> writeNewFile(const std::string &fileName, const Bytes &content)
{
    const std::wstring name = windows::wideOf(fileName);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
                   ? StateError::aboutFile(ErrorKind::ChangedSinceLoad, fileName)
                   : StateError::notSaved(fileName, FailedStep::CreateNewFile, {int(code), std::system_category()});
    }
    std::optional<StateError> failed;
    std::size_t done = 0;
    while (done < content.size()) {
        DWORD wrote = 0;
        const DWORD wanted = DWORD(std::min<std::size_t>(content.size() - done, 1u << 20));
        if (!WriteFile(file, content.data() + done, wanted, &wrote, nullptr) || wrote == 0) {
            failed = StateError::notSaved(fileName, FailedStep::WriteNewContent, lastError());
            break;
        }
        done += wrote;
    }
    if (!failed && !FlushFileBuffers(file))
        failed = StateError::notSaved(fileName, FailedStep::WriteNewContent, lastError());
    if (failed) {
        // The half-written file this call made, nobody else's: deleted through its handle.
        FILE_DISPOSITION_INFO remove{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
    }
    CloseHandle(file);
    return failed;
}

}  // namespace savestate
