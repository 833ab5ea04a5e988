// uninstall: asks whether to remove the installed trainer, finds its installation log and the
// platform's uninstaller, starts the uninstaller on the log and ends.

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <csignal>

#include "uninstall/launcher.h"
#include "uninstall/look.h"
#include "uninstall/messages.h"
#include "uninstall/platform.h"
#include "uninstall/windows.h"

int main(int argc, char* argv[]) {
  // A write past the file-size limit fails with EFBIG instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(uninstall::kProgramTitle));
  // The launcher decides when the program ends; windows come and go on the way.
  QApplication::setQuitOnLastWindowClosed(false);
  uninstall::InstallFonts();
  uninstall::SetProgramIdentity();

  uninstall::LinuxUninstallPlatform platform;
  uninstall::QtMessageBoxes messages;
  uninstall::Launcher launcher(platform, messages);
  QObject::connect(&launcher, &uninstall::Launcher::ended, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  launcher.Run();

  // Developers' aid for checks without a display: --screenshot=<file.png> grabs the start
  // window after half a second and ends without doing anything.
  const QString flag = QStringLiteral("--screenshot=");
  for (const QString& argument : QApplication::arguments()) {
    if (!argument.startsWith(flag)) continue;
    const QString target = argument.mid(flag.size());
    QTimer::singleShot(500, &launcher, [&launcher, target] {
      if (launcher.StartWindow() != nullptr) launcher.StartWindow()->grab().save(target);
      launcher.End();
    });
  }
  return QApplication::exec();
}
