/*
 * Finds a background for marked boxes by mixing the box's own colour with orange and measuring
 * each mix against the text colour.
 */
#include "form.h"

#include <algorithm>
#include <cmath>

namespace form {

namespace {

double relativeLuminance(Rgb colour)
{
    auto linear = [](int channel) {
        const double share = channel / 255.0;
        return share <= 0.04045 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}


// A share of 0 gives from and 1 gives to; a fifth of the way from 255 to 140 gives 232.
Rgb mixed(Rgb from, Rgb to, double share)
{
    auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue)};
}

}  // namespace

double contrastRatio(Rgb a, Rgb b)
{
    const double lighter = std::max(relativeLuminance(a), relativeLuminance(b));
    const double darker = std::min(relativeLuminance(a), relativeLuminance(b));
    // Putting the lighter colour on top makes the order of the arguments irrelevant. White on
    // black gives 1.05 / 0.05 = 21.
    return (lighter + 0.05) / (darker + 0.05);
}

Rgb markTint(Rgb base, Rgb text)
{
    const Rgb warm{255, 140, 0};
    constexpr double minimumContrast = 4.5;
    // Tries the strongest tint first, so the first one that passes is the warmest legible one
    // among these steps.
    for (double share = 0.3; share >= 0.05; share -= 0.05) {
        const Rgb tint = mixed(base, warm, share);
        if (contrastRatio(tint, text) >= minimumContrast)
            return tint;
    }
    return base;
}

}  // namespace form
