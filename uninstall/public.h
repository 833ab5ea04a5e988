#pragma once
// The launcher's shared variables and texts, and its search for the uninstaller.

#include <QString>
#include <QtGlobal>

namespace uninstall {

class UninstallPlatform;

// File names of the platform's uninstaller and of the log the installer left.
inline constexpr const char* kUninstallerName = "ST6UNST.EXE";
inline constexpr const char* kLogName = "ST6UNST.LOG";
// The root the launcher searches when the uninstaller is not in the system folder.
inline constexpr const char* kSearchRoot = "c:\\";

struct Public {
  QString ExeName;            // the uninstaller's file name, set when Uninstall loads
  QString LogPath;            // the installation log beside the launcher
  QString LocatedExePath;     // the uninstaller as the user located it on NotFound
  qint16 ExeLocated = 0;      // 1 when NotFound located the uninstaller, 0 when the user gave up
  qint16 LocatePageOpened = 0;  // 1 once NotFound has been loaded
};

// Full path of the first file called `name` below `root`, or empty text (also on any error).
QString SearchForFile(UninstallPlatform& platform, const QString& root, const QString& name);

// Texts of the message boxes and the status line. CR is a carriage return.
namespace text {
inline const QString kCR = QStringLiteral("\r");
inline const QString kTryControlPanel =
    QStringLiteral("Please try using the add/remove programs option in the control panel.");
inline const QString kLogMissing = QStringLiteral("The installation log file is not in the expected location.") +
                                   kCR + QStringLiteral("Uninstall cannot run.") + kCR + kTryControlPanel;
inline const QString kNotLocated = QStringLiteral("A necessary executable file cannot be found.") + kCR +
                                   QStringLiteral("Uninstall cannot run.") + kCR + kTryControlPanel;
inline const QString kFailure = QStringLiteral("Error - Uninstall cannot run.") + kCR + kTryControlPanel;

inline const QString kLocating = QStringLiteral("Locating   ST6UNST.EXE ...");
inline const QString kCheckingLog = QStringLiteral("Checking for ST6UNST.LOG...");
inline const QString kRunning = QStringLiteral("File found.  Running Uninstallation...");
inline const QString kFileNotFound = QStringLiteral("File Not Found.");
inline const QString kNoFileYet = QStringLiteral("File not found.");

// The drive list's own message for a drive that cannot be read.
QString DriveUnreadable(const QString& drive);
// The NotFound window's message for an uninstaller at `path` that may not be started, and why.
QString UnsafeUninstaller(const QString& path, const QString& problem);
}  // namespace text

}  // namespace uninstall
