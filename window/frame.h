#pragma once

#include <QGroupBox>

// A framed group whose caption sits on its top line, as the classic
// toolkit draws it: the line runs through the middle of the caption, so the
// controls placed below the caption stay clear of it.
class Frame : public QGroupBox {
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;

    // Where the top line runs, in the frame's own coordinates.
    int topLineY() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
