// ST6UNST.EXE for Linux: the platform uninstaller that the uninstall launcher starts as
// "ST6UNST.EXE -n LOG". It removes what the installation log lists and is unchanged since the
// install, shows what it removed and what stays, and removes itself last.
//
// "--yes" after the log answers the question with Yes and shows no windows: every text goes to
// the standard output (for scripted uninstalls and the tests).

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <memory>

#include "packaging/uninstaller/dialogs.h"
#include "packaging/uninstaller/run.h"

int main(int argc, char* argv[]) {
  bool answerYes = false;
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]) == "--yes") answerYes = true;
  std::unique_ptr<QCoreApplication> application;
  if (answerYes)
    application = std::make_unique<QCoreApplication>(argc, argv);
  else
    application = std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName(QString::fromLatin1(platform_uninstaller::kTitle));

  QStringList arguments = QCoreApplication::arguments().mid(1);
  arguments.removeAll(QStringLiteral("--yes"));
  // The file of the running program, links resolved, so that its log entry is removed last.
  const QString self = QCoreApplication::applicationFilePath();
  if (answerYes) {
    QTextStream out(stdout);
    platform_uninstaller::AnsweringYes dialogs(out);
    return platform_uninstaller::RunUninstaller(arguments, dialogs, self);
  }
  platform_uninstaller::QtUninstallerDialogs dialogs;
  return platform_uninstaller::RunUninstaller(arguments, dialogs, self);
}
