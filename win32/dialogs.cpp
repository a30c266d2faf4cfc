#include "dialogs.h"

#include <commdlg.h>

#include <vector>

namespace editor {

std::wstring SystemDialogs::chooseFileToOpen(HWND owner, const std::wstring &startFolder, const std::wstring &filter)
{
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
    if (!GetOpenFileNameW(&dialog)) {
        // Cancelled gives no error; a real failure (a bad start folder,
        // no memory) is told rather than taken for a cancel.
        if (const DWORD error = CommDlgExtendedError())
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
