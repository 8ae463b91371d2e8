#pragma once

#include <QRect>

namespace segqt {

// The window layouts are given in twips, 15 to a pixel.
constexpr int TwipsPerPixel = 15;

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return {left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel,
            height / TwipsPerPixel};
}

} // namespace segqt
