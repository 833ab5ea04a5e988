// Quorvel-lite: builds the one network state, the message seam and the page host, and opens
// the load-file page. The program ends when its last page closes or on an Exit button.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <clocale>

#include "engine/file_size_signal.h"
#include "engine/network_state.h"
#include "frame/dialogs.h"
#include "frame/fonts.h"
#include "pages/app.h"
#include "pages/app_identity.h"

namespace {

// Developers' aid for checks without a display: --screenshot=<file.png> grabs every visible
// page into <file>-<objectName>.png after half a second, then quits.
QString ScreenshotTarget(const QStringList& arguments) {
  const QString flag = "--screenshot=";
  for (const QString& a : arguments)
    if (a.startsWith(flag)) return a.mid(flag.size());
  return {};
}

void GrabVisiblePages(const QString& target) {
  const QFileInfo info(target);
  const QString stem = QDir(info.path()).filePath(info.completeBaseName());
  const QString suffix = info.suffix().isEmpty() ? QString("png") : info.suffix();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->objectName().isEmpty()) continue;
    w->grab().save(QString("%1-%2.%3").arg(stem, w->objectName(), suffix));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // A save past the file-size limit fails and is reported like any other failed save.
  quorvel::IgnoreFileSizeSignal();
  QApplication application(argc, argv);
  // The engine formats and parses numbers itself; this only keeps printf-style code in "C".
  std::setlocale(LC_NUMERIC, "C");
  quorvel::SetApplicationTitle();
  quorvel::SetApplicationIdentity();
  QApplication::setQuitOnLastWindowClosed(true);
  quorvel::InstallFontSubstitutions();

  quorvel::NetworkState state;
  quorvel::QtDialogs dialogs;
  quorvel::App app(state, dialogs);
  quorvel::RegisterAllPages(app);
  if (app.Open(quorvel::PageId::LoadFile) == nullptr) return 1;

  const QString screenshot = ScreenshotTarget(QApplication::arguments());
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(500, &application, [screenshot] {
      GrabVisiblePages(screenshot);
      QApplication::quit();
    });
  }
  const int code = QApplication::exec();
  // Pages still loaded after an Exit are unloaded while the state they refer to still lives.
  for (int id = 0; id < quorvel::kPageCount; ++id) delete app.Find(static_cast<quorvel::PageId>(id));
  return code;
}
