#include "loader/layout/dialog_units.h"

#include <cstdint>

namespace {

// round(n * num / den) for den > 0, half away from zero.
int scaleRounded(int n, int num, int den) {
    if (den <= 0) return 0;
    std::int64_t product = static_cast<std::int64_t>(n) * num;
    std::int64_t half = den / 2;
    return static_cast<int>(product >= 0 ? (product + half) / den : -((-product + half) / den));
}

}  // namespace

DialogUnits::DialogUnits(int nTemplateWidth, int nTemplateHeight, int nPixelWidth, int nPixelHeight)
    : m_nTemplateWidth(nTemplateWidth),
      m_nTemplateHeight(nTemplateHeight),
      m_nPixelWidth(nPixelWidth),
      m_nPixelHeight(nPixelHeight) {}

int DialogUnits::toPixelsX(int nDlu) const {
    return scaleRounded(nDlu, m_nPixelWidth, m_nTemplateWidth);
}

int DialogUnits::toPixelsY(int nDlu) const {
    return scaleRounded(nDlu, m_nPixelHeight, m_nTemplateHeight);
}

PixelRect DialogUnits::toPixels(int nX, int nY, int nWidth, int nHeight) const {
    PixelRect rect;
    rect.x = toPixelsX(nX);
    rect.y = toPixelsY(nY);
    rect.width = toPixelsX(nX + nWidth) - rect.x;
    rect.height = toPixelsY(nY + nHeight) - rect.y;
    return rect;
}
