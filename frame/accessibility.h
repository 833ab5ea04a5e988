#pragma once
// What a screen reader needs from a page, given in one place so the pages keep their design
// code: names for controls from the captions beside them, the roles of windows and decorative
// lines, and figures read with their caption.

class QWidget;
class QLabel;
class QString;

namespace quorvel {

// Installs, once per process, the accessible interfaces of our own: a page window is a window
// (not a filler), a decorative line is a separator (not a frame), and a figure label (see
// NameFigure) is read as its caption and its current text.
void InstallAccessibleRoles();

// Names every control of `page` that has no accessible name yet: a box, slider, list, combo box
// or untitled group from the caption label just above it or just to its left (which also
// becomes the caption's buddy, so the caption labels the control), an up-down control from its
// box, a scroll bar by its direction, an arrow button by its arrow, the views of a tab widget by
// their tab titles; a combo box named in code without a caption gets a caption that is never
// shown (Qt reads a combo box by its value and labels it by its caption). Captions on screen are left as they are: the name is a
// separate property. Called once, before the page is first shown.
void NameControlsFromCaptions(QWidget* page);

// Makes `figure` (a label whose text is a changing figure) read as "<caption> <text>", also while
// it is empty, and tells a screen reader when the figure changes.
void NameFigure(QLabel* figure, const QString& caption);

}  // namespace quorvel
