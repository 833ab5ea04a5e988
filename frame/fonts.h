#pragma once
// The pages name the fonts of their design (Arial, Courier, MS Sans Serif); these map them to
// installed families with the same metrics, so texts fit the places drawn for them.

namespace quorvel {

// Installs the font substitutions and sets the application font to the design's dialog font
// (MS Sans Serif, 8 point). Call once, after the QApplication is constructed.
void InstallFontSubstitutions();

}  // namespace quorvel
