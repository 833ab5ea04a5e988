#pragma once
// Where the load-file page opens. Started from the desktop menu, the trainer runs in the home
// folder; there the installed trainer opens on the folder the user last read a pattern file
// from, or else on its installed examples. Started anywhere else, or from the build tree, the
// page opens on the current folder. Only the installed trainer remembers a folder.

#include <QString>

namespace quorvel {

// What the choice rests on: the current folder, the home folder, the installed examples folder
// (empty when the trainer is not installed) and the remembered folder (empty when none).
struct StartFolderFacts {
  QString Current, Home, Examples, Remembered;
};

// The folder the load-file page opens on.
QString ChooseStartFolder(const StartFolderFacts& facts);

// <prefix>/share/quorvel-lite/examples for a trainer installed in `executableFolder`
// (<prefix>/lib/quorvel-lite), or empty text when that folder does not exist.
QString InstalledExamplesFolder(const QString& executableFolder);

// The folder the load-file page opens on for the trainer in `executableFolder`.
QString StartFolder(const QString& executableFolder);

// The folder of the last pattern file read by the trainer in `executableFolder`, or empty text.
QString RememberedPatternFolder(const QString& executableFolder);

// Remembers `folder` as that of the last pattern file read, when the trainer in
// `executableFolder` is the installed one (a trainer in the build tree remembers nothing).
void RememberPatternFolder(const QString& executableFolder, const QString& folder);

}  // namespace quorvel
