#pragma once
// The application object: owns the one NetworkState and the dialog seam, and is the one place
// that opens, shows, brings to the front and closes (unloads) the trainer's pages.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "engine/network_file.h"
#include "engine/network_state.h"
#include "explore/explore_host.h"
#include "frame/dialogs.h"
#include "frame/printing.h"

namespace quorvel {

enum class PageId {
  LoadFile,
  Multilayer,
  WeightStart,
  BiasStart,
  Generalize,
  TestMultilayer,
  SaveResults,
  ProbeNetwork,
  PlotSSEdata,
  JitterPlot,
  Explore,  // ours: the network drawn, its decision surface, the error curve, repeated runs
  NetworkFile,  // ours: save the trained network to a network file, or open one
  ImportTable,  // ours: a table from a spreadsheet made into pattern files
};
inline constexpr int kPageCount = 13;

class App : public QObject, public ExploreHost {
  Q_OBJECT
 public:
  using Factory = std::function<QWidget*(App&)>;

  App(NetworkState& state, Dialogs& dialogs);

  NetworkState& State() override { return state_; }
  Dialogs& Ui() override { return dialogs_; }
  // The setup page's entries, or nullopt when it is not open (for the Explore page).
  std::optional<TrainingEntries> SetupEntries() const override;
  QString PatternFilePath() const override { return patternFilePath_; }
  // The load page records the full name of each pattern file it read; the network-file page that
  // of the one it opened (empty when it came from inside the network file).
  void SetPatternFilePath(const QString& path) { patternFilePath_ = path; }
  // The print seam: the real printer unless a test installed another with SetPrinting.
  Printing& Printer() { return printing_ ? *printing_ : defaultPrinting_; }
  void SetPrinting(Printing* printing) { printing_ = printing; }

  // Installs the function that creates a page (RegisterAllPages installs the real ones).
  void Register(PageId id, Factory factory);

  // Opens a page: creates it if it is not loaded, then shows it, brings it to the front and
  // activates it. An open page keeps its contents. Returns nullptr for an unregistered page.
  QWidget* Open(PageId id);
  // Closes (unloads) a page if it is loaded: it is closed now and deleted when control returns
  // to the event loop, so a page may close itself from its own handler.
  void Close(PageId id);
  // The loaded page, or nullptr.
  QWidget* Find(PageId id) const;
  bool IsOpen(PageId id) const { return Find(id) != nullptr; }

  // Typed access for pages and tests.
  template <class T>
  T* FindAs(PageId id) const { return qobject_cast<T*>(Find(id)); }

  // Ends the program at once, asking no page to close.
  void Exit();
  // What Exit does; by default it ends the event loop. Tests replace it.
  std::function<void()> ExitHandler;

  // The pattern file that came inside the network file last opened (its bytes included), so that
  // the network can be saved again with it; meaningful while PatternFilePath() is empty.
  std::optional<PatternFileRecord> OpenedPatterns;

 private:
  NetworkState& state_;
  Dialogs& dialogs_;
  QtPrinting defaultPrinting_;
  Printing* printing_ = nullptr;
  QString patternFilePath_;
  std::array<Factory, kPageCount> factories_;
  std::array<QPointer<QWidget>, kPageCount> pages_;
};

// Registers every page of the trainer with `app`.
void RegisterAllPages(App& app);

}  // namespace quorvel
