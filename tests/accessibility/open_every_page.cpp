// Opens every page of the trainer on a small network (exclusive-or, two hidden units, trained
// once by the setup page's Start Training) and stays
// open until it is ended, so that the accessibility test can read the tree of each page as a
// screen reader would. Message boxes go to a scripted seam: nothing modal can block the run.
// Prints "ready N" (N windows) on the standard output once every page is shown.
// With --grab=FOLDER it instead saves each page as FOLDER/<page>.png, at the screen's device
// pixel ratio (QT_SCALE_FACTOR=1.5 gives pictures at 1.5 device pixels per pixel), and ends.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "frame/fonts.h"
#include "pages/app.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  quorvel::SetApplicationTitle();
  quorvel::InstallFontSubstitutions();

  quorvel::NetworkState state;
  const quorvel::PatternFileResult read =
      quorvel::ReadPatternText(state, "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0", "xor.net");
  if (!read.Ok) {
    std::fprintf(stderr, "%s\n", read.Message.c_str());
    return 1;
  }
  state.NetworkType = std::string(quorvel::kIntDev);
  quorvel::AllocateNetwork(state);
  quorvel::ApplyNetworkType(state);

  quorvel::ScriptedDialogs dialogs;
  quorvel::App app(state, dialogs);
  app.ExitHandler = [] {};
  quorvel::RegisterAllPages(app);
  // The setup page trains first (as a user would before the analysis pages), so that the
  // plots and pictures show a trained network's figures.
  QWidget* setup = app.Open(quorvel::PageId::Multilayer);
  auto* start = setup != nullptr ? setup->findChild<QPushButton*>("StartTraining") : nullptr;
  if (start == nullptr) {
    std::fprintf(stderr, "the setup page has no Start Training button\n");
    return 1;
  }
  start->click();
  for (int id = 0; id < quorvel::kPageCount; ++id) {
    if (app.Open(static_cast<quorvel::PageId>(id)) == nullptr) {
      std::fprintf(stderr, "page %d did not open\n", id);
      return 1;
    }
  }
  QString grabFolder;
  for (const QString& a : QApplication::arguments())
    if (a.startsWith("--grab=")) grabFolder = a.mid(7);
  if (!grabFolder.isEmpty()) {
    QTimer::singleShot(200, [&app, grabFolder] {
      for (int id = 0; id < quorvel::kPageCount; ++id) {
        QWidget* page = app.Find(static_cast<quorvel::PageId>(id));
        if (page != nullptr) page->grab().save(grabFolder + "/" + page->objectName() + ".png");
      }
      QApplication::quit();
    });
  } else {
    QTimer::singleShot(0, [] {
      std::printf("ready %d\n", quorvel::kPageCount);
      std::fflush(stdout);
    });
  }
  const int code = QApplication::exec();
  for (int id = 0; id < quorvel::kPageCount; ++id) delete app.Find(static_cast<quorvel::PageId>(id));
  return code;
}
