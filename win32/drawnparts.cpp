// Frames and labels drawn as Windows' group boxes and static controls
// draw them, so that a page looks the same without a window for each.
#include "drawnparts.h"

#include <vssym32.h>

namespace editor {

// The caption is measured first, then the line is drawn with the caption's place clipped out, and
// the caption is drawn last into that gap.
void drawFrame(HDC dc, HTHEME theme, const RECT &area, const std::wstring &caption, HFONT font)
{
    const HGDIOBJ before = SelectObject(dc, font);
    RECT extent{0, 0, 0, 0};
    DrawTextW(dc, caption.c_str(), int(caption.size()), &extent, DT_CALCRECT | DT_SINGLELINE);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The line runs level with the caption's middle: a themed caption 13 px high moves its top
    // down 13 / 2 - 1 = 5 px.
    RECT line = area, text = area, gap = area;
    if (theme) {
        line.top += extent.bottom / 2 - 1;
        gap = {area.left + 8, area.top, area.left + 8 + extent.right, area.top + extent.bottom};
        text = gap;
    } else {
        line.top += metrics.tmHeight / 2 - 1;
        text = {area.left + 7, area.top - 1, area.left + 7 + extent.right, area.top - 1 + extent.bottom};
        gap = {text.left - 1, text.top, text.right + 1, text.bottom + 1};
    }
    // Saved after the font is selected, so the restore lifts the clipping but keeps the font;
    // without it the caption would be clipped out of its own gap.
    const int saved = SaveDC(dc);
    if (!caption.empty())
        ExcludeClipRect(dc, gap.left, gap.top, gap.right, gap.bottom);
    if (theme) {
        // The theme's part has an inside too; clipping that out leaves the pane's own colour
        // there.
        RECT inside;
        GetThemeBackgroundContentRect(theme, dc, BP_GROUPBOX, GBS_NORMAL, &line, &inside);
        ExcludeClipRect(dc, inside.left, inside.top, inside.right, inside.bottom);
        DrawThemeBackground(theme, dc, BP_GROUPBOX, GBS_NORMAL, &line, nullptr);
    } else {
        DrawEdge(dc, &line, EDGE_ETCHED, BF_RECT);
    }
    RestoreDC(dc, saved);
    SetBkMode(dc, TRANSPARENT);
    if (theme) {
        DrawThemeText(theme, dc, BP_GROUPBOX, GBS_NORMAL, caption.c_str(), int(caption.size()), DT_LEFT | DT_SINGLELINE,
                      0, &text);
    } else {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, caption.c_str(), int(caption.size()), &text, DT_LEFT | DT_SINGLELINE);
    }
    SelectObject(dc, before);
}

// Only the top moves, so a label from 10 to 40 with textTop 3 has 13 to 40 for its wrapped lines,
// and DrawTextW clips what goes below.
void drawLabel(HDC dc, const RECT &area, const std::wstring &caption, HFONT font, int textTop)
{
    RECT text = area;
    text.top += textTop;
    const HGDIOBJ before = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, caption.c_str(), int(caption.size()), &text, DT_LEFT | DT_WORDBREAK);
    SelectObject(dc, before);
}

}  // namespace editor
