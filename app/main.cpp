// Quorvel-lite: builds the one network state, the message seam and the page host, and opens
// the load-file page. The program ends when its last page closes or on an Exit button.

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "engine/file_size_signal.h"
#include "engine/network_state.h"
#include "frame/dialogs.h"
#include "frame/fonts.h"
#include "pages/app.h"
#include "pages/app_identity.h"

namespace {

// --help and --version answer on the standard output without a display (the manual page
// quorvel-lite(1) says the same as the help).
constexpr const char* kHelpText =
    "Usage: quorvel-lite [--help | --version]\n"
    "Starts the trainer Quorvel-lite: load a pattern file, set up and train a multilayer\n"
    "perceptron, and study what it learned.\n"
    "\n"
    "      --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "\n"
    "The usual Qt options are understood too, for example -platform NAME.\n";
constexpr const char* kVersionText = "quorvel-lite (Quorvel-lite) " QUORVEL_VERSION "\n";

}  // namespace

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return std::fputs(kHelpText, stdout) < 0 ? 1 : 0;
    if (std::strcmp(argv[i], "--version") == 0) return std::fputs(kVersionText, stdout) < 0 ? 1 : 0;
  }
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

  const int code = QApplication::exec();
  // Pages still loaded after an Exit are unloaded while the state they refer to still lives.
  for (int id = 0; id < quorvel::kPageCount; ++id) delete app.Find(static_cast<quorvel::PageId>(id));
  return code;
}
