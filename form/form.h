#pragma once

// The editor window's design as data, for every front end: each control's
// kind, container, name, caption, place and size in twips, the typing
// limits, the focus order of each page, the tabs, the menu and the window's
// own parts. Standard C++ alone.
#include "savestate/fieldmap.h"

#include <span>
#include <string>
#include <vector>

namespace form {

// Window measurements are kept in twips, 1/1440 inch: 15 twips make one
// device-independent pixel.
inline constexpr int twipsPerPixel = 15;
constexpr int toPixels(int twips) { return twips / twipsPerPixel; }

struct Rect {
    int left, top, width, height;
    bool operator==(const Rect &) const = default;
};

enum class ControlKind { Frame, CheckBox, Label, TextBox };

// One control of a page.
struct Control {
    ControlKind kind;
    std::string container;  // "page" or the name of a frame on the page
    std::string name;       // e.g. "txtHPL(1)"
    std::string caption;    // as stored: "&&" shows one "&"
    Rect twips;
    int typingLimit;        // text boxes only; 0 elsewhere
};

// One page and the tab that shows it.
struct Page {
    std::string paneName;    // "picOptions(0)"
    std::string tabCaption;  // "General"
    std::string tabImage;    // "", "boy" or "dog": one of the pictures in resources/
};

inline constexpr int pageCount = 3;

std::span<const Page> pages();

// The controls of a page, containers before what they hold.
std::vector<Control> pageControls(int page);

// The focus order of a page's controls, by name.
std::vector<std::string> pageFocusOrder(int page);

// The window's title and the places of its own parts.
struct WindowParts {
    std::string title;
    Rect clientArea;
    Rect tabStrip;
    Rect pane;           // where a shown pane lies
    int parkedPaneLeft;  // where a hidden pane is moved to
    std::string windowFont;  // family; both faces are 8.25 pt
    std::string paneFont;
    double fontPoints;
};
const WindowParts &windowParts();

// The menu bar, left to right, a drop-down's items after it. A separator
// has the caption "-".
struct MenuItem {
    std::string name;      // "mnuFileLoad"
    std::string caption;   // "&Load"
    std::string shortcut;  // "Ctrl+O", or empty
    std::string menu;      // the drop-down it sits in ("mnuFile"), or empty on the bar itself
};
std::span<const MenuItem> menuItems();

// The check box that chooses each fill group a save writes.
struct FillChoice {
    const char *checkBox;  // "chkFormulas"
    savestate::FillGroup group;
};
std::span<const FillChoice> fillChoices();

// The Open dialog's filter: "Description|pattern|".
const std::string &openFilter();

// The About box: its title and its lines.
const std::string &aboutTitle();
std::span<const std::string> aboutLines();

}  // namespace form
