#pragma once
// The trainer's identity towards the desktop: the name of its desktop entry, so that the window
// is matched to the menu's "Quorvel-lite" entry, and the window icon, the same picture as the
// entry's icon.

#include <QIcon>
#include <QString>

namespace quorvel {

// The base name of the trainer's installed desktop entry (without ".desktop").
inline constexpr const char* kDesktopFileName = "org.quorvel.QuorvelLite";

// The icon drawn at the usual sizes from the picture built into the program.
QIcon ApplicationIcon();

// Sets the application's desktop file name and window icon.
void SetApplicationIdentity();

}  // namespace quorvel
