/*
 * Converts between QColor and the form's own colour type, leaving the contrast and tint arithmetic
 * to form/. Alpha is dropped, so a tint comes back opaque.
 */
#include "marktint.h"

#include "form/form.h"

#include <QPalette>

namespace {

form::Rgb rgbOf(const QColor &colour) { return {colour.red(), colour.green(), colour.blue()}; }

}  // namespace

double contrastRatio(const QColor &a, const QColor &b) { return form::contrastRatio(rgbOf(a), rgbOf(b)); }

QColor markTint(const QPalette &palette)
{
    const form::Rgb tint = form::markTint(rgbOf(palette.color(QPalette::Base)), rgbOf(palette.color(QPalette::Text)));
    return QColor(tint.red, tint.green, tint.blue);
}
