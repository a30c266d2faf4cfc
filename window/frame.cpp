#include "frame.h"

#include <QStylePainter>

namespace {

constexpr int captionLeft = 8;     // pixels from the frame's left edge
constexpr int captionPadding = 2;  // the gap in the line on each side

}  // namespace

int Frame::topLineY() const { return fontMetrics().height() / 2; }

void Frame::paintEvent(QPaintEvent *)
{
    const QString caption = title();
    const int width = fontMetrics().horizontalAdvance(QString(caption).replace(QLatin1String("&&"), QLatin1String("&")));
    const QRect gap(captionLeft - captionPadding, 0, width + 2 * captionPadding, fontMetrics().height());

    QStylePainter painter(this);
    // A thin line in the style's outline shade, all round but for the gap
    // that the caption stands in.
    painter.setClipRegion(QRegion(rect()).subtracted(gap));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Window).darker(140));
    painter.drawRoundedRect(QRectF(rect().adjusted(0, topLineY(), -1, -1)).translated(0.5, 0.5), 2, 2);
    painter.setClipping(false);
    painter.drawItemText(gap.adjusted(captionPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                         palette(), isEnabled(), caption, QPalette::WindowText);
}
