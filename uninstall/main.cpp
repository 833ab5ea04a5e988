// uninstall: asks whether to remove the installed trainer, finds its installation log and the
// platform's uninstaller, starts the uninstaller on the log and ends.

#include <QApplication>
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

  return QApplication::exec();
}
