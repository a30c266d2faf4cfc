#pragma once

// The window's design (form/) in Qt's types. Measurements stay in twips.
#include "form/form.h"

#include <QIcon>
#include <QRect>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

using form::toPixels;
QRect pixelsOf(const QRect &twips);

using form::ControlKind;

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

inline constexpr int pageCount = form::pageCount;

std::span<const PageLayout> pages();

// The controls of a page, containers before what they hold.
std::vector<ControlLayout> pageControls(int page);

// The focus order of a page's controls, by name.
QStringList pageFocusOrder(int page);

// Places of the window's own parts, in twips.
struct WindowLayout {
    QString title;
    QRect clientArea;
    QRect tabStrip;
    QRect pane;             // where a shown pane lies
    int parkedPaneLeft;     // where a hidden pane is moved to
};
const WindowLayout &windowLayout();
