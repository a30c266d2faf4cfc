#pragma once

#include <QIcon>
#include <QRect>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

// Window measurements are kept in twips, 1/1440 inch: 15 twips make one
// device-independent pixel.
inline constexpr int twipsPerPixel = 15;
constexpr int toPixels(int twips) { return twips / twipsPerPixel; }
QRect pixelsOf(const QRect &twips);

enum class ControlKind { Frame, CheckBox, Label, TextBox };

// One control of a page, its container, caption, place and size in twips.
struct ControlLayout {
    ControlKind kind;
    QString container;  // "page" or the name of a frame on the page
    QString name;       // e.g. "txtHPL(1)"
    QString caption;
    QRect twips;        // left, top, width, height
    int typingLimit;    // text boxes only; 0 elsewhere
};

struct PageLayout {
    QString paneName;        // "picOptions(0)"
    QString tabCaption;      // "General"
    QIcon (*tabImage)();     // or nullptr for none
};

inline constexpr int pageCount = 3;

std::span<const PageLayout> pages();

// The controls of a page, containers before what they hold.
std::vector<ControlLayout> pageControls(int page);

// The focus order of a page's controls, by name.
QStringList pageFocusOrder(int page);

// Places of the window's own parts, in twips.
struct WindowLayout {
    QRect clientArea;
    QRect tabStrip;
    QRect pane;             // where a shown pane lies
    int parkedPaneLeft;     // where a hidden pane is moved to
};
const WindowLayout &windowLayout();
