#pragma once

#include <QColor>

class QPalette;

// The contrast ratio of two colours as WCAG defines it, from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// A warm tint of the palette's base colour for a marked box, as strong as
// it can be while its text stays legible (a contrast of at least 4.5:1).
QColor markTint(const QPalette &palette);
