/*
 * Maps dialog units to pixels per axis as n * pixelSize / templateSize, rounded half away from
 * zero in 64-bit arithmetic.
 */
#include "loader/layout/dialog_units.h"

#include <cstdint>

namespace {

// round(n * num / den) for den > 0, half away from zero.
int scaleRounded(int n, int num, int den) {
    if (den <= 0) return 0;
    std::int64_t product = static_cast<std::int64_t>(n) * num;
    std::int64_t half = den / 2;
    // Example: 328 * 1314 = 430992; adding half of 857 (428) and dividing by 857 gives 503.
    return static_cast<int>(product >= 0 ? (product + half) / den : -((-product + half) / den));
}

}  // namespace

DialogUnits::DialogUnits(int nTemplateWidth, int nTemplateHeight, int nPixelWidth, int nPixelHeight)
    : m_templateWidth(nTemplateWidth),
      m_templateHeight(nTemplateHeight),
      m_pixelWidth(nPixelWidth),
      m_pixelHeight(nPixelHeight) {}

int DialogUnits::toPixelsX(int nDlu) const {
    return scaleRounded(nDlu, m_pixelWidth, m_templateWidth);
}

int DialogUnits::toPixelsY(int nDlu) const {
    return scaleRounded(nDlu, m_pixelHeight, m_templateHeight);
}

PixelRect DialogUnits::toPixels(int nX, int nY, int nWidth, int nHeight) const {
    PixelRect rect;
    rect.x = toPixelsX(nX);
    rect.y = toPixelsY(nY);
    // Width is the converted far edge minus the converted near edge. Example: 328 + 436 = 764
    // becomes 1171, and 1171 - 503 = 668.
    rect.width = toPixelsX(nX + nWidth) - rect.x;
    rect.height = toPixelsY(nY + nHeight) - rect.y;
    return rect;
}
