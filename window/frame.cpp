#include "frame.h"

#include <QStyleOptionFrame>
#include <QStylePainter>

namespace {

constexpr int captionLeft = 8;     // pixels from the frame's left edge
constexpr int captionPadding = 2;  // the gap in the line on each side

}  // namespace

int Frame::topLineY() const { return fontMetrics().height() / 2; }

void Frame::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionFrame line;
    line.initFrom(this);
    line.rect = rect().adjusted(0, topLineY(), 0, 0);
    line.lineWidth = 1;
    line.midLineWidth = 0;
    line.features = QStyleOptionFrame::None;
    painter.drawPrimitive(QStyle::PE_FrameGroupBox, line);

    const QString caption = title();
    const int width = fontMetrics().horizontalAdvance(QString(caption).replace(QLatin1String("&&"), QLatin1String("&")));
    const QRect gap(captionLeft - captionPadding, 0, width + 2 * captionPadding, fontMetrics().height());
    painter.fillRect(gap, palette().brush(backgroundRole()));
    painter.drawItemText(gap.adjusted(captionPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                         palette(), isEnabled(), caption, QPalette::WindowText);
}
