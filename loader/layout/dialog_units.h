#pragma once
// Dialog units to pixels. The window templates of the launcher are laid out
// in dialog units; the companion window is always exactly as large as the
// launcher picture, so one template unit is the picture's size divided by
// the template's size, per axis:
//
//   x_px = round(x_dlu * picture_width  / template_width)
//   y_px = round(y_dlu * picture_height / template_height)
//
// For the launcher (template 857 x 450 units, picture 1314 x 863 pixels)
// that is a horizontal base unit of 4 * 1314 / 857 = 6.13 pixels and a
// vertical one of 8 * 863 / 450 = 15.34 pixels. A launcher shown scaled
// (small work area) passes the scaled picture size, so the controls stay on
// their places in the picture.

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

class DialogUnits {
public:
    DialogUnits(int nTemplateWidth, int nTemplateHeight, int nPixelWidth, int nPixelHeight);

    int toPixelsX(int nDlu) const;
    int toPixelsY(int nDlu) const;
    // Edges are converted, so neighbouring controls stay neighbours.
    PixelRect toPixels(int nX, int nY, int nWidth, int nHeight) const;

private:
    int m_templateWidth;
    int m_templateHeight;
    int m_pixelWidth;
    int m_pixelHeight;
};
