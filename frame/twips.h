#pragma once
// Page lengths are designed in twips; this is the one place they become device-independent pixels.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cmath>

namespace quorvel {

// 15 twips make one device-independent pixel (1440 twips per inch at 96 dpi).
inline constexpr int kTwipsPerPixel = 15;

// Twips to pixels, to the nearest pixel.
inline int Px(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
// Pixels to twips.
inline int Twips(int pixels) { return pixels * kTwipsPerPixel; }
inline QRect TwipsRect(double left, double top, double width, double height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}
inline QSize TwipsSize(double width, double height) { return QSize(Px(width), Px(height)); }

// Window borders of the design: the outer size is the client size plus these.
inline constexpr int kBorderWidthTwips = 120;
inline constexpr int kBorderHeightTwips = 405;

}  // namespace quorvel
