#pragma once

// The editor's window made of Windows' own controls, built from the design
// in form/: the menu bar, the tab control and its three panes, and the
// boxes that load and save a savestate through the core.
#include "dialogs.h"

#include "form/form.h"
#include "savestate/process.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>
#include <commctrl.h>

namespace editor {

class EditorWindow {
public:
    explicit EditorWindow(std::unique_ptr<Dialogs> dialogs);
    ~EditorWindow();
    EditorWindow(const EditorWindow &) = delete;
    EditorWindow &operator=(const EditorWindow &) = delete;

    // Makes the window; false, with the reason told, when Windows refuses.
    bool create();
    HWND handle() const { return window_; }

    // Runs the window until it closes; returns the exit status.
    int run();
    // Handles every message waiting, and returns false once the window has
    // been closed. For tests.
    bool handlePending();

    // Opens a savestate by its name (UTF-8), as Load and a drop do.
    void openFile(const std::string &fileName);

    // The menu's commands, by the design's names ("mnuFileSave").
    void command(const std::string &name);

    // The control of that design name, or null.
    HWND control(const std::string &name) const;
    std::string nameOf(HWND control) const;
    HWND tabControl() const { return tabs_; }
    int currentPage() const { return page_; }
    void showPage(int page);
    // Ctrl+Tab and Ctrl+Shift+Tab; true when the key was one of them.
    bool pageKey(WPARAM key, bool control, bool shift);

    UINT dpi() const { return dpi_; }
    // The face the panes are drawn with: the design's, or a stand-in.
    const std::wstring &paneFace() const { return paneFace_; }
    std::wstring title() const;
    // Whether a box is marked, and the mark's reason.
    bool isMarked(const std::string &box) const;
    std::wstring markReason(const std::string &box) const;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK paneProcedure(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT controlColour(UINT message, HDC dc, HWND control);
    bool translate(MSG &message);

    void buildMenu();
    void buildControls();
    void sizeWindow();
    void layOut();
    void chooseFonts();
    bool captionsFit(HFONT font) const;
    void loadTabPictures();

    // Commands and what they say.
    void load();
    void save();
    void reload();
    void about();
    void boxChanged(HWND box);
    void folderChanged();
    void dropped(HGLOBAL drop);
    void showFileTexts(const savestate::FieldTexts &texts);
    void showFieldTexts(const savestate::FieldTexts &texts);
    savestate::FieldTexts fieldTexts() const;
    savestate::FillGroups chosenFillGroups() const;
    std::string describe(const savestate::StateError &error) const;
    std::wstring shownFileName() const;
    void updateTitle();
    void watchLoadedFile();
    void warn(const std::string &text);
    bool ask(const std::string &text);

    struct Placed {
        form::Control control;
        int page;
        HWND window;
    };

    std::unique_ptr<Dialogs> dialogs_;
    int dialogsOpen_ = 0;
    bool changeNoticeHeld_ = false;
    savestate::Process process_;
    std::optional<savestate::FieldTexts> fileTexts_;
    bool modified_ = false;

    HWND window_ = nullptr;
    HWND tabs_ = nullptr;
    HWND tooltip_ = nullptr;
    std::array<HWND, form::pageCount> panes_{};
    std::vector<Placed> placed_;
    std::map<std::string, HWND> byName_;
    std::map<HWND, bool> marked_;
    std::map<HWND, std::wstring> markReasons_;
    std::map<UINT, std::string> commandNames_;
    HACCEL accelerators_ = nullptr;
    HIMAGELIST tabPictures_ = nullptr;
    HFONT windowFont_ = nullptr;
    HFONT paneFont_ = nullptr;
    std::wstring paneFace_;
    HBRUSH markBrush_ = nullptr;
    COLORREF markColour_ = 0;
    HANDLE folderWatch_ = INVALID_HANDLE_VALUE;
    UINT dpi_ = 96;
    int page_ = 0;
    bool showingTexts_ = false;
};

}  // namespace editor
