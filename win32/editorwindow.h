#pragma once

// The editor's window made of Windows' own controls, built from the design
// in form/: the menu bar, the tab control and its three panes, and the
// boxes that load and save a savestate through the core.
#include "dialogs.h"

#include "form/form.h"
#include "conversation/conversation.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>
#include <commctrl.h>

namespace editor {

// The editor's window. It holds the conversation about its file, and gives
// it the means to ask, tell and show.
class EditorWindow : private conversation::Window {
public:
    explicit EditorWindow(std::unique_ptr<Dialogs> dialogs);
    ~EditorWindow() override;
    EditorWindow(const EditorWindow &) = delete;
    EditorWindow &operator=(const EditorWindow &) = delete;

    // Makes the window; false, with the reason told, when Windows refuses.
    bool create();
    HWND handle() const { return window_; }
    // Makes the pages not made yet, the tooltip and the labels that name
    // boxes, and names the boxes for assistive technology: done by run
    // once the window has painted and waited for input.
    void finishStart();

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
    // Where a control, made or drawn, lies in the client area.
    RECT placeOf(const std::string &name) const;
    HFONT paneFont() const { return paneFont_; }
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
    void buildPage(int page);
    void paintPane(HWND pane);
    void addTip(HWND control);
    void sizeWindow();
    void layOut();
    void chooseFonts();
    bool captionsFit(HFONT font) const;
    void loadTabPictures();

    // What the conversation asks of a window.
    bool ask(const std::string &question) override;
    void tell(const std::string &text) override;
    void inform(const std::string &title, const std::string &text) override;
    std::string chooseFile() override;
    savestate::FieldTexts boxTexts() const override { return fieldTexts(); }
    savestate::FillGroups tickedFills() const override { return chosenFillGroups(); }
    void showFileTexts(const savestate::FieldTexts &texts) override;
    void focusBox(const std::string &box) override;
    void watch(const std::string &fileName) override;
    void busy(bool working) override;

    void boxChanged(HWND box);
    void dropped(HGLOBAL drop);
    void showFieldTexts(const savestate::FieldTexts &texts);
    savestate::FieldTexts fieldTexts() const;
    savestate::FillGroups chosenFillGroups() const;
    void markWhatASaveWouldWrite();
    void mark(HWND control, bool marked, std::wstring reason);
    void choosePaneColour();
    void restoreFocus();
    void nameBoxesAndTakeDrops();

    struct Placed {
        form::Control control;
        int page;
        HWND window;
    };

    std::unique_ptr<Dialogs> dialogs_;
    conversation::Conversation conversation_;
    HCURSOR cursorBeforeBusy_ = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND focusToRestore_ = nullptr;

    HWND window_ = nullptr;
    HWND tabs_ = nullptr;
    HWND tooltip_ = nullptr;
    std::array<HWND, form::pageCount> panes_{};
    std::vector<Placed> placed_;
    // A frame or label its pane draws; a label's box is the one beside it.
    struct Drawn {
        form::Control control;
        int page;
        HWND box;
    };
    std::vector<Drawn> drawn_;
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
    HBRUSH paneBrush_ = nullptr;  // the tab control's body, under the panes
    COLORREF paneColour_ = 0;
    COLORREF markColour_ = 0;
    HANDLE folderWatch_ = INVALID_HANDLE_VALUE;
    UINT dpi_ = 96;
    int page_ = 0;
    bool oleStarted_ = false;
    bool started_ = false;
    std::wstring droppedFile_;  // a file dropped on a box, opened once the drop is over
    bool showingTexts_ = false;
};

}  // namespace editor
