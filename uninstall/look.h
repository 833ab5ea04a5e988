#pragma once
// Lengths, fonts and icon of the launcher's windows: designed in twips and in MS Sans Serif.

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <cmath>

namespace uninstall {

// 15 twips make one device-independent pixel (1440 twips per inch at 96 dpi).
inline constexpr int kTwipsPerPixel = 15;
inline int Px(int twips) { return static_cast<int>(std::lround(twips / static_cast<double>(kTwipsPerPixel))); }
inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}
inline QSize TwipsSize(int width, int height) { return QSize(Px(width), Px(height)); }

// The design's dialog font. InstallFonts maps it to Liberation Sans, which has its widths.
inline constexpr const char* kDesignFamily = "MS Sans Serif";
// MS Sans Serif at `points`, bold or not.
QFont DesignFont(double points, bool bold = false);
// Maps MS Sans Serif to Liberation Sans and makes it, at 8.25 points, the application font.
// Call once, after the QApplication is constructed.
void InstallFonts();

// The base name of the launcher's installed desktop entry ("Uninstall Quorvel Lite").
inline constexpr const char* kDesktopFileName = "org.quorvel.QuorvelLite.Uninstall";
// The entry's icon, drawn at the usual sizes from the picture built into the program.
QIcon ProgramIcon();
// Sets the desktop file name, so that the windows are matched to the menu entry, and the
// window icon.
void SetProgramIdentity();

}  // namespace uninstall
