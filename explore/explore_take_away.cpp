// The Explore page's take-away (pictures and tables to files and the clipboard) and what keeps
// them, and the views, from showing a network trained on another problem than the one read.
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "engine/csv.h"
#include "explore/explore.h"
#include "explore/explore_export.h"
#include "explore/explore_runs.h"
#include "explore/explore_views.h"

namespace quorvel {

// --- Another problem -------------------------------------------------------------------------

bool Explore::OfAnotherProblem() const {
  const NetworkState& s = app_.State();
  return !running_ && s.HistoryProblem != s.ProblemsRead;
}

// After a new problem was read, nothing of the network trained before it shows or saves: the
// curve and its record are forgotten, the pictures of a trained network give way to a message,
// and the repeated runs of the old problem go.
void Explore::ForgetAnotherProblem() {
  const NetworkState& s = app_.State();
  // Every picture of the network itself (the curve and the runs are forgotten instead).
  std::vector<ExploreView*> pictures;
  for (ViewId id : {ViewId::Diagram, ViewId::Surface, ViewId::Weights, ViewId::Fields, ViewId::Tree, ViewId::Map})
    pictures.push_back(View(id));
  if (!OfAnotherProblem()) {
    for (ExploreView* v : pictures) v->Uncleared();
    return;
  }
  curve_->Clear();
  const QString message = QStringLiteral("A new problem was read (%1): the pictures show its network once it is trained.")
                              .arg(QString::fromStdString(s.PatternFileName));
  if (s.EpochsDone > 0)
    for (ExploreView* v : pictures) v->ClearWith(message);
  if (runsProblem_ != s.ProblemsRead && !batch_->Running()) {
    runsView_->SetOutcomes({});
    stuckSeeds_->clear();
    runsProgress_->setValue(0);
  }
}

// --- Take away -------------------------------------------------------------------------------

bool Explore::SaveFile(const QString& path, const QString& title, const std::function<std::optional<QString>()>& save) {
  const std::optional<QString> failure = save();
  if (failure) app_.Ui().Message(this, *failure, title, MessageIcon::Exclamation);
  (void)path;
  return !failure;
}

void Explore::AskAndSave(const QString& caption, const QString& suggested, const QString& filter,
                         const std::function<bool(const QString&)>& save) {
  if (running_) return;
  const QString path = AskFileName ? AskFileName(caption, suggested, filter) : QString();
  if (!path.isEmpty()) save(path);
}

bool Explore::SavePictureTo(const QString& path) {
  const PictureType type = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ? PictureType::Svg : PictureType::Png;
  return SavePictureAs(path, type, View(static_cast<ViewId>(tabs_->currentIndex()))->PictureSize());
}

bool Explore::SavePictureAs(const QString& path, PictureType type, const QSize& size) {
  ForgetAnotherProblem();
  ExploreView* view = View(static_cast<ViewId>(tabs_->currentIndex()));
  return SaveFile(path, QStringLiteral("Save Picture"), [&] { return SaveViewPicture(*view, path, type, size); });
}

// The file and its type first, then for PNG the size; the name gets the type's suffix when it
// has none.
void Explore::SavePictureClick() {
  if (running_ || !Pictures.FileName) return;
  QString filter;
  QString path = Pictures.FileName(this, QStringLiteral("Save Picture"), QStringLiteral("explore.png"), &filter);
  if (path.isEmpty()) return;
  const PictureType type = PictureTypeOfFilter(filter);
  path = WithPictureSuffix(path, type);
  ExploreView* view = View(static_cast<ViewId>(tabs_->currentIndex()));
  std::optional<QSize> size = view->PictureSize();
  if (type == PictureType::Png && Pictures.Size) size = Pictures.Size(this, view->PictureSize());
  if (size) SavePictureAs(path, type, *size);
}

void Explore::CopyPicture() {
  const ExploreView* view = View(static_cast<ViewId>(tabs_->currentIndex()));
  QApplication::clipboard()->setImage(ViewImage(*view, view->PictureSize()));
}

bool Explore::SaveHistoryTo(const QString& path) {
  ForgetAnotherProblem();
  NetworkState none;
  const QByteArray csv = QByteArray::fromStdString(SSEHistoryCsv(OfAnotherProblem() ? none : app_.State()));
  return SaveFile(path, QStringLiteral("Save SSE History"), [&] {
    return WriteWholeFile(path, [&](QIODevice& d) { return d.write(csv) == csv.size(); });
  });
}

bool Explore::SaveEveryEpochTo(const QString& path) {
  ForgetAnotherProblem();
  const QByteArray csv = QByteArray::fromStdString(curve_->Record().Csv());
  return SaveFile(path, QStringLiteral("Save Every Epoch's SSE"), [&] {
    return WriteWholeFile(path, [&](QIODevice& d) { return d.write(csv) == csv.size(); });
  });
}

bool Explore::SaveResponsesTo(const QString& path) {
  ForgetAnotherProblem();
  const QByteArray csv = OfAnotherProblem() ? ResponsesCsv(NetworkState{}) : ResponsesCsv(app_.State());
  return SaveFile(path, QStringLiteral("Save Recorded Responses"), [&] {
    return WriteWholeFile(path, [&](QIODevice& d) { return d.write(csv) == csv.size(); });
  });
}

bool Explore::SaveNumbersTo(const QString& path) {
  ForgetAnotherProblem();
  const ExploreView* view = View(static_cast<ViewId>(tabs_->currentIndex()));
  QByteArray csv = view->NumbersCsv();
  // A view cleared for a new problem still holds the old network's numbers: only the header goes.
  if (view->Cleared() && csv.contains("\r\n")) csv.truncate(csv.indexOf("\r\n") + 2);
  if (csv.isEmpty()) {
    app_.Ui().Message(this, QStringLiteral("The view on show has no table of numbers of its own; the weights, receptive "
                                           "fields, cluster tree and components views have."),
                      QStringLiteral("Save Numbers"), MessageIcon::Exclamation);
    return false;
  }
  return SaveFile(path, QStringLiteral("Save Numbers"), [&] {
    return WriteWholeFile(path, [&](QIODevice& d) { return d.write(csv) == csv.size(); });
  });
}

}  // namespace quorvel
