#include "dialogs.h"

#include <commdlg.h>

#include <vector>

namespace editor {

namespace {

// comdlg32 is loaded when the Open dialog is first wanted: linked in, it
// would be loaded, with the DLLs it needs, at every start.
template <typename Function>
Function fromCommonDialogs(const char *name)
{
    static const HMODULE library = LoadLibraryW(L"comdlg32.dll");
    // Through void (*)(): a cast between unrelated function types.
    return library ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name))) : nullptr;
}

}  // namespace

std::wstring SystemDialogs::chooseFileToOpen(HWND owner, const std::wstring &startFolder, const std::wstring &filter)
{
    using OpenDialog = BOOL(WINAPI *)(OPENFILENAMEW *);
    using DialogError = DWORD(WINAPI *)();
    const auto openDialog = fromCommonDialogs<OpenDialog>("GetOpenFileNameW");
    const auto dialogError = fromCommonDialogs<DialogError>("CommDlgExtendedError");
    if (!openDialog || !dialogError) {
        showWarning(owner, L"Vantorra Editor",
                    L"The Open dialog could not be shown: Windows' comdlg32.dll could not be loaded (error " +
                        std::to_wstring(GetLastError()) +
                        L").\n\nDrop the savestate on the window instead, or give its name on the command line.");
        return {};
    }
    std::vector<wchar_t> name(32768, L'\0');  // room for a long path
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = DWORD(name.size());
    dialog.lpstrInitialDir = startFolder.empty() ? nullptr : startFolder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_LONGNAMES;
    if (!openDialog(&dialog)) {
        // Cancelled gives no error; a real failure (a bad start folder,
        // no memory) is told rather than taken for a cancel.
        if (const DWORD error = dialogError())
            showWarning(owner, L"Vantorra Editor",
                        L"The Open dialog could not be shown (error " + std::to_wstring(error) +
                            L").\n\nDrop the savestate on the window instead, or give its name on the command line.");
        return {};
    }
    return name.data();
}

void SystemDialogs::showWarning(HWND owner, const std::wstring &title, const std::wstring &text)
{
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
}

void SystemDialogs::showInformation(HWND owner, const std::wstring &title, const std::wstring &text)
{
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}

bool SystemDialogs::askYesNo(HWND owner, const std::wstring &title, const std::wstring &text)
{
    return MessageBoxW(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace editor
