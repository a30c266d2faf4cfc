#pragma once

// The modal dialogs the editor shows. Tests replace them.
#include <string>
#include <windows.h>

namespace editor {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Asks for a savestate to open, in the classic Open dialog; returns an
    // empty name when cancelled. filter: "Description\0pattern\0...\0".
    virtual std::wstring chooseFileToOpen(HWND owner, const std::wstring &startFolder, const std::wstring &filter) = 0;
    virtual void showWarning(HWND owner, const std::wstring &title, const std::wstring &text) = 0;
    virtual void showInformation(HWND owner, const std::wstring &title, const std::wstring &text) = 0;
    // Asks a yes-or-no question, No being the default; true for yes.
    virtual bool askYesNo(HWND owner, const std::wstring &title, const std::wstring &text) = 0;
};

// Windows' own dialogs.
class SystemDialogs : public Dialogs {
public:
    std::wstring chooseFileToOpen(HWND owner, const std::wstring &startFolder, const std::wstring &filter) override;
    void showWarning(HWND owner, const std::wstring &title, const std::wstring &text) override;
    void showInformation(HWND owner, const std::wstring &title, const std::wstring &text) override;
    bool askYesNo(HWND owner, const std::wstring &title, const std::wstring &text) override;
};

}  // namespace editor
