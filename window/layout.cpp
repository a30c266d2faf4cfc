/*
 * Turns the form description's strings, rectangles and picture names into Qt's types. Rectangles
 * stay in twips in the tables; whoever places a widget puts them through pixelsOf. The page table
 * and the window layout are built on first use and kept, while the controls and the focus order
 * are built anew on each call.
 */
#include "layout.h"

#include "images.h"

#include <array>

QRect pixelsOf(const QRect &twips)
{
    return QRect(toPixels(twips.x()), toPixels(twips.y()), toPixels(twips.width()), toPixels(twips.height()));
}

namespace {

QRect rectOf(const form::Rect &twips) { return QRect(twips.left, twips.top, twips.width, twips.height); }

QString textOf(const std::string &text) { return QString::fromStdString(text); }

// Gives the function that makes the picture, not the picture, so filling the page table creates no
// QPixmap. Any other name gives null, which callers must test before calling.
QIcon (*tabImageNamed(const std::string &name))()
{
    if (name == "boy")
        return &boyTabImage;
    if (name == "dog")
        return &dogTabImage;
    return nullptr;
}

}  // namespace

std::span<const PageLayout> pages()
{
    // Static because the span returned only points into it; a local array would be gone on return.
    static const std::array<PageLayout, pageCount> pageTable = [] {
        std::array<PageLayout, pageCount> made;
        for (int page = 0; page < pageCount; ++page) {
            const form::Page &design = form::pages()[std::size_t(page)];
            made[std::size_t(page)] = {textOf(design.paneName), textOf(design.tabCaption), tabImageNamed(design.tabImage)};
        }
        return made;
    }();
    return pageTable;
}

std::vector<ControlLayout> pageControls(int page)
{
    std::vector<ControlLayout> controls;
    for (const form::Control &control : form::pageControls(page))
        controls.push_back({control.kind, textOf(control.container), textOf(control.name),
                            textOf(control.caption), rectOf(control.twips), control.typingLimit});
    return controls;
}

QStringList pageFocusOrder(int page)
{
    QStringList names;
    for (const std::string &name : form::pageFocusOrder(page))
        names += textOf(name);
    return names;
}

const WindowLayout &windowLayout()
{
    static const WindowLayout layout = [] {
        const form::WindowParts &parts = form::windowParts();
        return WindowLayout{textOf(parts.title), rectOf(parts.clientArea), rectOf(parts.tabStrip), rectOf(parts.pane),
                            parts.parkedPaneLeft};
    }();
    return layout;
}
