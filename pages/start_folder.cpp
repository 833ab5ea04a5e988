/*
 * Picks the folder for the load-file page by gathering four paths and passing them to a choice
 * that reads no settings itself. The installed examples folder doubles as the test for an
 * installed trainer: without it, the remembered folder is neither read nor written.
 */
#include "pages/start_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quorvel {

namespace {

constexpr const char* kLastFolderKey = "LoadFile/LastFolder";

// The user's settings of the installed trainer: ~/.config/Quorvel-lite/Quorvel-lite.conf.
QSettings UserSettings() { return QSettings(QStringLiteral("Quorvel-lite"), QStringLiteral("Quorvel-lite")); }

// The empty check matters because QDir turns an empty path into the current folder.
QString Clean(const QString& path) { return path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath()); }

}  // namespace

QString ChooseStartFolder(const StartFolderFacts& facts) {
  // Both sides are cleaned first, so "/home/u/" and "/home/u" count as the same folder.
  if (facts.Examples.isEmpty() || Clean(facts.Current) != Clean(facts.Home)) return facts.Current;
  // A remembered folder that has since been deleted falls through to the examples.
  if (!facts.Remembered.isEmpty() && QFileInfo(facts.Remembered).isDir()) return facts.Remembered;
  return facts.Examples;
}

QString InstalledExamplesFolder(const QString& executableFolder) {
  const QDir folder(executableFolder);
  if (folder.dirName() != QLatin1String("quorvel-lite")) return {};
  // From /usr/lib/quorvel-lite this gives /usr/share/quorvel-lite/examples.
  const QString examples = Clean(folder.absoluteFilePath(QStringLiteral("../../share/quorvel-lite/examples")));
  return QFileInfo(examples).isDir() ? examples : QString();
}

QString RememberedPatternFolder(const QString& executableFolder) {
  if (InstalledExamplesFolder(executableFolder).isEmpty()) return {};
  return UserSettings().value(QLatin1String(kLastFolderKey)).toString();
}

void RememberPatternFolder(const QString& executableFolder, const QString& folder) {
  if (InstalledExamplesFolder(executableFolder).isEmpty() || folder.isEmpty()) return;
  QSettings settings = UserSettings();
  if (settings.value(QLatin1String(kLastFolderKey)).toString() == folder) return;
  settings.setValue(QLatin1String(kLastFolderKey), folder);
  settings.sync();  // a settings file that cannot be written only means the folder is not kept
}

QString StartFolder(const QString& executableFolder) {
  return ChooseStartFolder({QDir::currentPath(), QDir::homePath(), InstalledExamplesFolder(executableFolder),
                            RememberedPatternFolder(executableFolder)});
}

}  // namespace quorvel
