/*
 * Keeps the window's design in constant tables and answers the front ends' questions by looking it
 * up there. Controls are stored as rows and turned into Control values on request; the two
 * character pages come from one shared set of rows whose names are completed with an index.
 * Control names tie the tables together: the focus orders, the fill choices and the field map use
 * the same spelling, so a renamed control must be renamed in each of them. Functions that return
 * spans or references hand out data that lives as long as the program, while those that return
 * vectors build a new one on each call.
 */
#include "form.h"

#include <array>
#include <vector>

namespace form {

namespace {

using enum ControlKind;

// A control as the tables store it, with places and sizes in twips. Unlike in Control, the names
// are plain literals that may still contain "%1".
struct Row {
    ControlKind kind;
    const char *container;
    const char *name;
    const char *caption;
    int left, top, width, height;
    int typingLimit;
};

// Each frame stands before the controls that name it as container, which is the order pageControls
// promises its callers. The frames fill the pane exactly: Frame2 ends at 2520 + 1335 = 3855 and
// Frame3 at 1320 + 1695 = 3015, the pane's width and height.
const Row generalRows[] = {
    {Frame,    "page",   "Frame1",      "Alchemy",                    0,    0, 2295, 1095, 0},
    {CheckBox, "Frame1", "chkFormulas", "Have All Formulas",        120,  360, 1695,  255, 0},
    {CheckBox, "Frame1", "chkIng",      "Have 99 of all Ingrediets", 120,  720, 2055,  255, 0},
    {Frame,    "page",   "Frame2",      "Have all...",             2520,    0, 1335, 1095, 0},
    {CheckBox, "Frame2", "chkSp",       "Special Itm",              120,  360, 1095,  255, 0},
    {CheckBox, "Frame2", "chkWeap",     "Weapons",                  120,  720, 1095,  255, 0},
    {Frame,    "page",   "Frame3",      "Misc. && Have all Items",    0, 1320, 3855, 1695, 0},
    {Label,    "Frame3", "Label1(0)",   "# Petals:",                120,  240,  615,  210, 0},
    {TextBox,  "Frame3", "txtPetals",   "",                         840,  240,  975,  255, 7},
    {Label,    "Frame3", "Label1(1)",   "# Jewel:",                 120,  600,  615,  210, 0},
    {TextBox,  "Frame3", "txtJewel",    "",                         840,  600,  975,  255, 7},
    {Label,    "Frame3", "Label1(2)",   "# Gold:",                  120,  960,  510,  210, 0},
    {TextBox,  "Frame3", "txtGold",     "",                         840,  960,  975,  255, 7},
    {Label,    "Frame3", "Label1(3)",   "# Credit:",                120, 1320,  600,  210, 0},
    {TextBox,  "Frame3", "txtCredit",   "",                         840, 1320,  975,  255, 7},
    {CheckBox, "Frame3", "chkItems",    "Have all Items",          2040,  240, 1455,  255, 0},
    {Label,    "Frame3", "Label2",
     "All Items means: 99 of   all   items   plus   some extra items listed in the readme file.",
                                                                   2040,  600, 1695,  855, 0},
};

// The Boy's and the Dog's pages share one layout. A name or container
// written with "%1" takes the page's index: 0 for the Boy, 1 for the Dog;
// the Label4 captions carry their own index for each page instead.
struct CharacterRow {
    // Its name takes boyIndex or dogIndex, but its container takes the page's own index, so a
    // label numbered out of step still lands in the right frame.
    Row row;
    int boyIndex;  // -1: only on the Dog's page
    int dogIndex;
};

// The Label4 numbers run from 0 to 12 over both pages without a repeat, which keeps the names
// unique for pageOf. txtSkill has no "%1", so its index 1 only says that the Dog's page has the
// box.
const CharacterRow characterRows[] = {
    {{Frame,   "page",      "Frame5(%1)",     "Character",    0,    0, 3855,  855, 0},  0,  1},
    {{Label,   "Frame5(%1)", "Label3(%1)",    "HP:",        240,  360,  240,  210, 0},  0,  1},
    {{TextBox, "Frame5(%1)", "txtHPL(%1)",    "",           600,  360,  735,  315, 3},  0,  1},
    {{TextBox, "Frame5(%1)", "txtHPR(%1)",    "",          1440,  360,  735,  315, 3},  0,  1},
    {{Label,   "Frame5(%1)", "Label4(%1)",    "Level:",    2520,  360,  435,  210, 0},  5,  6},
    {{TextBox, "Frame5(%1)", "txtLevel(%1)",  "",          3120,  360,  375,  315, 2},  0,  1},
    {{Frame,   "page",      "Frame4(%1)",     "Status",       0, 1080, 3855, 1815, 0},  0,  1},
    {{Label,   "Frame4(%1)", "Label4(%1)",    "Attack:",    120,  360,  510,  210, 0},  0, 11},
    {{TextBox, "Frame4(%1)", "txtAttack(%1)", "",           840,  360,  735,  315, 3},  0,  1},
    {{Label,   "Frame4(%1)", "Label4(%1)",    "Defense:",   120,  840,  660,  210, 0},  1, 10},
    {{TextBox, "Frame4(%1)", "txtDefense(%1)", "",          840,  840,  735,  315, 3},  0,  1},
    {{Label,   "Frame4(%1)", "Label4(%1)",    "Hit %:",     120, 1320,  420,  210, 0},  4,  7},
    {{TextBox, "Frame4(%1)", "txtHit(%1)",    "",           840, 1320,  735,  315, 3},  0,  1},
    {{Label,   "Frame4(%1)", "Label4(%1)",    "M. Def:",   1920,  360,  510,  210, 0},  2,  9},
    {{TextBox, "Frame4(%1)", "txtMDEF(%1)",   "",          2760,  360,  735,  315, 3},  0,  1},
    {{Label,   "Frame4(%1)", "Label4(%1)",    "Evade %:",  1920,  840,  690,  210, 0},  3,  8},
    {{TextBox, "Frame4(%1)", "txtEvade(%1)",  "",          2760,  840,  735,  315, 3},  0,  1},
    {{Label,   "Frame4(%1)", "Label4(%1)",    "Atk Skill:", 1920, 1320,  600,  210, 0}, -1, 12},
    {{TextBox, "Frame4(%1)", "txtSkill",      "",          2760, 1320,  735,  315, 2}, -1,  1},
};

// The position is the page number used throughout: pageControls, focusOrders and pageOf count the
// pages in this order.
const std::array<Page, pageCount> pageTable{{
    {"picOptions(0)", "General", ""},
    {"picOptions(1)", "Boy", "boy"},
    {"picOptions(2)", "Dog", "dog"},
}};

// One list for each page, in the order of pageTable. The names are written out with their index,
// so they don't follow a change in characterRows by themselves.
const std::array<std::vector<std::string>, pageCount> focusOrders{{
    {"chkFormulas", "chkIng", "chkSp", "chkWeap", "txtPetals", "txtJewel", "txtGold", "txtCredit", "chkItems"},
    {"txtAttack(0)", "txtDefense(0)", "txtMDEF(0)", "txtEvade(0)", "txtHit(0)", "txtLevel(0)", "txtHPR(0)",
     "txtHPL(0)"},
    {"txtHPL(1)", "txtHPR(1)", "txtLevel(1)", "txtHit(1)", "txtEvade(1)", "txtMDEF(1)", "txtDefense(1)",
     "txtAttack(1)", "txtSkill"},
}};

// FrontEnd is a scoped enumeration, so its bits need a cast before they fit the unsigned mask of a
// MenuItem.
constexpr unsigned onDesktop = unsigned(FrontEnd::Desktop), inPage = unsigned(FrontEnd::Page);

// Order is what the user sees, and the fourth value places an item: mnuFileAbout leaves it empty
// and so sits on the bar beside File. With the items for other front ends left out, a page's File
// menu reads Load, Save, separator, Backups, and a desktop's reads Load, Save, Reload, separator,
// Exit.
const std::array<MenuItem, 8> menuTable{{
    {"mnuFile", "&File", "", "", everyFrontEnd},
    {"mnuFileLoad", "&Load", "Ctrl+O", "mnuFile", everyFrontEnd},
    {"mnuFileSave", "&Save", "Ctrl+S", "mnuFile", everyFrontEnd},
    {"mnuFileReload", "&Reload", "Ctrl+R", "mnuFile", onDesktop},
    {"mnuFileSep2", "-", "", "mnuFile", everyFrontEnd},
    {"mnuFileExit", "&Exit", "", "mnuFile", onDesktop},
    {"mnuFileBackups", "&Backups\u2026", "", "mnuFile", inPage},
    {"mnuFileAbout", "&About", "", "", everyFrontEnd},
}};

// One face to try for a design family on one system. Among rows with the same family and system,
// the earlier one is preferred, because facesFor keeps the table's order.
struct FaceRow {
    const char *designFamily;
    System system;
    const char *family;
    double letterSpacing;
};

// Liberation Sans has Arial's widths; MS Sans Serif's narrow letters need
// a narrow cut, whose thin stems run together at 11 pixels without a
// little more room. On Windows, Microsoft Sans Serif is the outline cut of
// MS Sans Serif (which is drawn from bitmaps at a few sizes only).
const FaceRow faceTable[] = {
    {"Arial", System::Linux, "Arial", 0},
    {"Arial", System::Linux, "Liberation Sans", 0},
    {"Arial", System::Web, "Arial", 0},
    {"Arial", System::Web, "Liberation Sans", 0},
    {"Arial", System::Web, "Helvetica", 0},
    {"Arial", System::Windows, "Arial", 0},
    {"Arial", System::Windows, "Liberation Sans", 0},
    {"MS Sans Serif", System::Linux, "MS Sans Serif", 0},
    {"MS Sans Serif", System::Linux, "Liberation Sans Narrow", 0.3},
    {"MS Sans Serif", System::Web, "MS Sans Serif", 0},
    {"MS Sans Serif", System::Web, "Liberation Sans Narrow", 0.3},
    {"MS Sans Serif", System::Web, "Arial Narrow", 0.3},
    {"MS Sans Serif", System::Windows, "MS Sans Serif", 0},
    {"MS Sans Serif", System::Windows, "Microsoft Sans Serif", 0},
    // Windows' own controls draw their captions, with no room added.
    {"MS Sans Serif", System::Windows, "Liberation Sans Narrow", 0},
    {"MS Sans Serif", System::Windows, "Arial Narrow", 0},
};

const std::array<std::string, 10> slotExtensionTable{".zst", ".zs1", ".zs2", ".zs3", ".zs4",
                                                     ".zs5", ".zs6", ".zs7", ".zs8", ".zs9"};

// The check box names must match those in generalRows.
const std::array<FillChoice, 5> fillChoiceTable{{
    {"chkFormulas", savestate::FillGroup::Formulas},
    {"chkSp", savestate::FillGroup::Special},
    {"chkIng", savestate::FillGroup::Ingredients},
    {"chkWeap", savestate::FillGroup::Weapons},
    {"chkItems", savestate::FillGroup::Items},
}};

// "Frame4(%1)" with 1 gives "Frame4(1)".
std::string indexed(const char *text, int index)
{
    std::string name = text;
    // Only the first "%1" is replaced, and a text without one, such as "page" or "txtSkill", comes
    // back unchanged whatever the index.
    if (const auto place = name.find("%1"); place != std::string::npos)
        name.replace(place, 2, std::to_string(index));
    return name;
}

// Takes two indexes because a control and its frame can be numbered differently: the Dog's
// "Level:" label is Label4(6) inside Frame5(1).
Control controlFromRow(const Row &row, int nameIndex, int containerIndex)
{
    return Control{row.kind,
                   indexed(row.container, containerIndex),
                   indexed(row.name, nameIndex),
                   row.caption,
                   Rect{row.left, row.top, row.width, row.height},
                   row.typingLimit};
}

}  // namespace

std::span<const Page> pages() { return pageTable; }

// The page must be from 0 to 2. Page 0 reads generalRows; any other number is taken for a
// character page and reads characterRows.
std::vector<Control> pageControls(int page)
{
    std::vector<Control> controls;
    if (page == 0) {
        for (const Row &row : generalRows)
            controls.push_back(controlFromRow(row, 0, 0));
        return controls;
    }
    // Page 1 becomes character 0, the Boy, and page 2 becomes character 1, the Dog; this number
    // also completes the container names.
    const int character = page - 1;
    for (const CharacterRow &entry : characterRows) {
        const int nameIndex = character == 0 ? entry.boyIndex : entry.dogIndex;
        // A negative index leaves the control off this page: "Atk Skill:" and txtSkill have -1 for
        // the Boy and appear for the Dog alone.
        if (nameIndex >= 0)
            controls.push_back(controlFromRow(entry.row, nameIndex, character));
    }
    return controls;
}

// A page outside the table throws std::out_of_range; a negative one does too, since the cast makes
// it a huge number.
std::vector<std::string> pageFocusOrder(int page) { return focusOrders.at(std::size_t(page)); }

// Built on the first call and then shared, so the reference stays valid. The parts nest in twips:
// the tab strip ends at 120 + 4095 = 4215, inside the client width of 4305, and the pane ends at
// 240 + 3855 = 4095, inside the strip.
const WindowParts &windowParts()
{
    static const WindowParts parts{"Vantorra Editor v1.0",
                                   {0, 0, 4305, 3825},
                                   {120, 120, 4095, 3615},
                                   {240, 600, 3855, 3015},
                                   -20000,
                                   "Arial",
                                   "MS Sans Serif",
                                   8.25};
    return parts;
}

std::span<const MenuItem> allMenuItems() { return menuTable; }

std::vector<MenuItem> menuItemsOf(FrontEnd frontEnd)
{
    std::vector<MenuItem> items;
    for (const MenuItem &item : menuTable) {
        // Reload carries mask 1 and Page is bit 2, so 1 & 2 is 0 and a page's menu leaves it out.
        if (item.offeredBy(frontEnd))
            items.push_back(item);
    }
    return items;
}

// Builds the controls of one page after another and stops at the first match, so the search relies
// on names being unique across pages. The name must be complete, with its index: "txtHPL(1)" is
// found on page 2, "txtHPL" nowhere.
int pageOf(const std::string &controlName)
{
    for (int page = 0; page < pageCount; ++page) {
        for (const Control &control : pageControls(page)) {
            if (control.name == controlName)
                return page;
        }
    }
    return -1;
}

std::string accessibleName(const std::string &box)
{
    const savestate::Field *field = savestate::findField(box);
    const int page = pageOf(box);
    // Both lookups must succeed; a name that is no field, or that no page shows, is returned as it
    // came.
    if (!field || page < 0)
        return box;
    std::string label = field->label;
    // The colon goes first so that the side follows the bare word: "HP:" becomes "HP", then "HP
    // (left)".
    if (label.ends_with(':'))
        label.pop_back();
    if (box.starts_with("txtHPL"))
        label += " (left)";
    else if (box.starts_with("txtHPR"))
        label += " (right)";
    return pageTable[std::size_t(page)].tabCaption + ": " + label;
}

// Works for unknown boxes too, so that a refusal can still be shown: without a field the box's own
// name and a colon stand in for the label, and without a page the tab caption is left out. The
// label keeps its colon here, unlike in accessibleName.
std::string refusedBoxText(const std::string &box, const std::string &reason)
{
    const savestate::Field *field = savestate::findField(box);
    const int page = pageOf(box);
    const std::string label = field ? field->label : box + ":";
    return (page >= 0 ? pageTable[std::size_t(page)].tabCaption + ": " : std::string()) + label + " " + reason;
}

// The result is in order of preference. "MS Sans Serif" on Linux gives that family with spacing 0,
// then Liberation Sans Narrow with 0.3; a family the table lacks gives an empty list.
std::vector<Face> facesFor(const std::string &designFamily, System system)
{
    std::vector<Face> faces;
    for (const FaceRow &row : faceTable) {
        if (row.designFamily == designFamily && row.system == system)
            faces.push_back({row.family, row.letterSpacing});
    }
    return faces;
}

std::span<const std::string> slotExtensions() { return slotExtensionTable; }

std::span<const FillChoice> fillChoices() { return fillChoiceTable; }

const std::string &openFilter()
{
    static const std::string filter = "Zsnes Savestates (*.zs*)|*.zs*|";
    return filter;
}

const std::string &aboutTitle()
{
    static const std::string title = "Vantorra Save State Editor";
    return title;
}

// The lines are put together once, on the first call, and the span points into that static vector,
// so callers may keep it.
std::span<const std::string> aboutLines()
{
    // The address comes from the build (VANTORRA_HOMEPAGE); a build without one shows none.
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> text{
            "Hello, and thank you for using Vantorra Editor!",
            "Thanks to everyone who charted the savestates and tested the editor.",
        };
        // The empty line and the address are added together, so that no blank line trails when
        // there is no address.
        if (std::string homepage = VANTORRA_HOMEPAGE; !homepage.empty())
            text.insert(text.end(), {"", homepage});
        return text;
    }();
    return lines;
}

}  // namespace form
