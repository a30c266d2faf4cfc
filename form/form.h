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

// The front ends that draw this design. A desktop window can reload the
// file it watches and close itself; a page keeps backups in its browser
// and cannot close its tab.
enum class FrontEnd : unsigned {
    Desktop = 1u << 0,  // the Qt window and the Windows window
    Page = 1u << 1,
};
inline constexpr unsigned everyFrontEnd = unsigned(FrontEnd::Desktop) | unsigned(FrontEnd::Page);

// The menu bar, left to right, a drop-down's items after it. A separator
// has the caption "-".
struct MenuItem {
    std::string name;      // "mnuFileLoad"
    std::string caption;   // "&Load"
    std::string shortcut;  // "Ctrl+O", or empty
    std::string menu;      // the drop-down it sits in ("mnuFile"), or empty on the bar itself
    unsigned frontEnds = everyFrontEnd;  // FrontEnd bits: which front ends offer it
    bool offeredBy(FrontEnd frontEnd) const { return (frontEnds & unsigned(frontEnd)) != 0; }
};
// Every command of every front end.
std::span<const MenuItem> allMenuItems();
// The menu as one front end shows it.
std::vector<MenuItem> menuItemsOf(FrontEnd frontEnd);

// A text box's name for assistive technology: the page's tab caption and
// the label beside it, telling the two HP boxes apart: "Dog: HP (left)".
std::string accessibleName(const std::string &box);

// The page a box or other control sits on, or -1 for an unknown name.
int pageOf(const std::string &controlName);

// A box a save refused, as the user sees it: "Dog: Level: " followed by the
// reason ("256 is not between 0 and 255").
std::string refusedBoxText(const std::string &box, const std::string &reason);

// The systems a front end runs on, for the choice of faces.
enum class System { Linux, Web, Windows };

// The faces a system may draw a design face with, best first: the design's
// own, then faces of the same widths, each with the letter spacing (in
// pixels at 96 DPI) that keeps its small sizes legible.
struct Face {
    std::string family;
    double letterSpacing;
};
std::vector<Face> facesFor(const std::string &designFamily, System system);

// The endings of an emulator's savestate slots: the quick slot, then 1-9.
std::span<const std::string> slotExtensions();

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

namespace form {

// A colour as red, green and blue, 0-255.
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb &) const = default;
};

// The contrast ratio of two colours as WCAG defines it, from 1 to 21.
double contrastRatio(Rgb a, Rgb b);

// The background of a box whose text a save would store differently: the
// box's own background warmed, as far as its text stays legible on it
// (contrast 4.5:1 or more), or unchanged where no warmth leaves it so.
Rgb markTint(Rgb base, Rgb text);

// The sentences a desktop window says about a load or a save. A %1 takes
// the file's name, or what the core says.
namespace says {
inline constexpr const char *warningTitle = "Vantorra Editor";
inline constexpr const char *notLoaded = "The savestate could not be loaded.\n\n%1";
inline constexpr const char *notSaved = "The savestate could not be saved.\n\n%1";
inline constexpr const char *savedWithWarning = "Saved, but with a warning.\n\n%1";
inline constexpr const char *savedWithWarnings = "Saved, but with warnings.\n\n%1";
inline constexpr const char *notASavestate =
    "%1 does not start like a Zsnes savestate, so the values shown may mean nothing.\n\n"
    "Save will ask before writing into it.";
inline constexpr const char *overwriteChanged =
    "%1 has changed on disk since it was loaded, perhaps because the emulator saved into it.\n\n"
    "Overwrite it with the values shown here? Its new version will be kept as the backup (.bak).";
inline constexpr const char *writeNonSavestate =
    "%1 does not start like a Zsnes savestate.\n\nWrite the values shown here into it anyway?";
inline constexpr const char *changedOnDisk =
    "%1 has changed on disk since it was loaded.\n\nChoose File > Reload (Ctrl+R) to see its new values. "
    "Save will ask before overwriting them.";
inline constexpr const char *discardChanges = "Discard your changes to %1?";
inline constexpr const char *deletedOnDisk =
    "%1 was deleted or moved by another program.\n\nThe values shown here stay in the window; "
    "Save will offer to write the file again from the version loaded.";
inline constexpr const char *writeAgain =
    "%1 was deleted or moved by another program.\n\n"
    "Write it again, from the version loaded, with the values shown here?";
inline constexpr const char *writtenAgain = "%1 was written again, from the version loaded, with the values shown here.";
// The tooltip of a ticked fill a save would write.
inline constexpr const char *fillPending = "Save will write this into %1.";
}  // namespace says

}  // namespace form
