#pragma once
// The launcher's shared variables and texts.

#include <QString>
#include <QtGlobal>

namespace uninstall {

// File names of the platform's uninstaller and of the log the installer left.
inline constexpr const char* kUninstallerName = "ST6UNST.EXE";
inline constexpr const char* kLogName = "ST6UNST.LOG";

struct Public {
  QString ExeName;            // the uninstaller's file name, set when Uninstall loads
  QString LogPath;            // the installation log beside the launcher
  QString LocatedExePath;     // the uninstaller as the user located it on NotFound
  qint16 ExeLocated = 0;      // 1 when NotFound located the uninstaller, 0 when the user gave up
  qint16 LocatePageOpened = 0;  // 1 once NotFound has been loaded
};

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
// The message for an uninstaller in the installation folder that may not be started: the text
// for one that cannot be located, and one more line naming the check it failed.
QString UntrustedUninstaller(const QString& path, const QString& problem);
// The NotFound window's message for an uninstaller at `path` that may not be started, and why.
QString UnsafeUninstaller(const QString& path, const QString& problem);
}  // namespace text

}  // namespace uninstall
