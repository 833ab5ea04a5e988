/*
 * Builds the controls around four pictures of what a network's hidden units learned, and brings
 * one picture at a time up to date. The pictures are made in the constructor, but the pages with
 * the table list and the size entry only on first request, so Refresh checks that a control exists
 * before it fills it. The controls are refilled only when the tables, the input count or the
 * pattern file changed, so a live run does not undo what the user chose. The tree and the map
 * share one path: a pacing check, then the hidden activities collected into activities_, then the
 * picture computed from them.
 */
#include "explore/learned_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/network_view.h"
#include "explore/cluster_tree_view.h"
#include "explore/components_map.h"
#include "explore/receptive_fields.h"
#include "explore/weight_diagram.h"

namespace quorvel {
namespace {

// Hands back the widget with its own type, so that making and naming it fit into one member
// initialiser.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// "W x H", "WxH" or "W*H"; an invalid size when the text is none of these.
QSize ReadSize(const QString& text) {
  // At most five digits a side, so toInt cannot overflow.
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX*]\\s*(\\d{1,5})\\s*$")).match(text);
  // A default QSize is -1 x -1, which isValid rejects. Qt counts zero sides as valid, so "0 x 8"
  // passes as a size.
  if (!m.hasMatch()) return {};
  return {m.captured(1).toInt(), m.captured(2).toInt()};
}

}  // namespace

LearnedViews::LearnedViews(QObject* parent)
    : QObject(parent),
      weights_(Named(new WeightDiagram, "WeightDiagram")),
      fields_(Named(new ReceptiveFields, "ReceptiveFields")),
      tree_(Named(new ClusterTreeView, "ClusterTree")),
      map_(Named(new ComponentsMap, "ComponentsMap")) {
  weights_->setAccessibleName(QStringLiteral("Weight diagram"));
  fields_->setAccessibleName(QStringLiteral("Receptive fields"));
  tree_->setAccessibleName(QStringLiteral("Cluster tree of the hidden layer"));
  map_->setAccessibleName(QStringLiteral("Principal-components map of the hidden layer"));
}

QWidget* LearnedViews::WeightsPage() {
  if (weightsPage_ != nullptr) return weightsPage_;
  weightsPage_ = new QWidget;
  auto* column = new QVBoxLayout(weightsPage_);
  column->setContentsMargins(0, 4, 0, 0);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Table:")));
  tableBox_ = Named(new QComboBox, "WeightTableBox");
  tableBox_->setAccessibleName(QStringLiteral("Weight table"));
  tableBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(tableBox_);
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(weights_, 1);
  // The item's data is passed on, not its index: with "All tables" in front, index 1 holds table
  // 0. Index -1 means that nothing is chosen.
  connect(tableBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) weights_->SetShown(tableBox_->itemData(index).toInt());
  });
  return weightsPage_;
}

QWidget* LearnedViews::FieldsPage() {
  if (fieldsPage_ != nullptr) return fieldsPage_;
  fieldsPage_ = new QWidget;
  auto* column = new QVBoxLayout(fieldsPage_);
  column->setContentsMargins(0, 4, 0, 0);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Image of the inputs, width x height:")));
  sizeBox_ = Named(new QLineEdit, "FieldSizeBox");
  sizeBox_->setAccessibleName(QStringLiteral("Image of the inputs, width x height"));
  sizeBox_->setMaximumWidth(110);
  sizeBox_->setPlaceholderText(QStringLiteral("e.g. 8 x 8"));
  row->addWidget(sizeBox_);
  holdScale_ = Named(new QCheckBox(QStringLiteral("Hold the colour scale")), "HoldScale");
  holdScale_->setToolTip(QStringLiteral("Keeps the colour scale of the picture now on show, so that later pictures "
                                        "(of later epochs or other runs) compare with it"));
  row->addWidget(holdScale_);
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(fields_, 1);
  // editingFinished comes on Return or when the box loses the focus, so a half-typed size is not
  // applied.
  connect(sizeBox_, &QLineEdit::editingFinished, this, &LearnedViews::ApplyFieldSize);
  connect(holdScale_, &QCheckBox::toggled, fields_, &ReceptiveFields::HoldScale);
  return fieldsPage_;
}

QWidget* LearnedViews::TreeTab() { return tree_; }
QWidget* LearnedViews::MapTab() { return map_; }

// Text that is not a size, an empty box included, is passed on as 0 x 0.
void LearnedViews::ApplyFieldSize() {
  const QSize size = ReadSize(sizeBox_->text());
  fields_->SetImageSize(size.isValid() ? size.width() : 0, size.isValid() ? size.height() : 0);
}

QString LearnedViews::RecordedImageSize(const QString& patternFile) {
  if (patternFile.isEmpty()) return {};
  const QFileInfo info(patternFile);
  // Only the last extension is dropped: for letters.v2.pat the summary is letters.v2.import.txt in
  // the same folder.
  QFile summary(info.dir().filePath(info.completeBaseName() + QStringLiteral(".import.txt")));
  if (!summary.open(QIODevice::ReadOnly)) return {};
  // A summary is a few lines; a larger file is not one.
  const QByteArray bytes = summary.read(64 * 1024);
  // The summary's key line ("image<TAB>WxH", or "image: WxH"), or the command's option in it.
  static const QRegularExpression key(
      QStringLiteral("(?:--image=|^[ \\t]*image[ \\t]*:?[ \\t]*)(\\d{1,5})[ \\t]*[xX][ \\t]*(\\d{1,5})"),
      QRegularExpression::MultilineOption);
  // The first match in the text wins, and blanks around the x are dropped: "image: 16 x 8" gives
  // 16x8.
  const QRegularExpressionMatch m = key.match(QString::fromUtf8(bytes));
  return m.hasMatch() ? m.captured(1) + QLatin1Char('x') + m.captured(2) : QString();
}

void LearnedViews::FillTables() {
  // The choices: each table, and all of them together when each is small enough for squares.
  QString key;
  // Titles and sizes together stand for the set of tables. While they stay the same the list is
  // left alone, so live refreshes do not rebuild it while the user is choosing.
  for (const WeightDiagram::Table& t : weights_->Tables()) key += t.Title + QString::number(t.Rows) + 'x' + QString::number(t.Cols) + ';';
  if (key == tablesFilledFor_) return;
  tablesFilledFor_ = key;
  // The data are table numbers from 0, or -1 for all tables. -2 matches no item, so the first fill
  // falls back to index 0.
  const int before = tableBox_->currentIndex() >= 0 ? tableBox_->currentData().toInt() : -2;
  // Clearing and filling the list changes its current index, and each change would reach SetShown
  // through the connection. With the signals blocked, SetShown has to be called directly at the
  // end.
  const QSignalBlocker block(tableBox_);
  tableBox_->clear();
  bool allSmall = !weights_->Tables().empty();
  for (int t = 0; t < static_cast<int>(weights_->Tables().size()); ++t) {
    const WeightDiagram::Table& table = weights_->Tables()[static_cast<std::size_t>(t)];
    tableBox_->addItem(QStringLiteral("%1 (%2 x %3)").arg(table.Title.section(QLatin1Char(' '), 0, 3)).arg(table.Rows).arg(table.Cols), t);
    allSmall = allSmall && !weights_->ColourMap(t);
  }
  if (allSmall) tableBox_->insertItem(0, QStringLiteral("All tables"), -1);
  int index = tableBox_->findData(before);
  if (index < 0) index = 0;
  tableBox_->setCurrentIndex(index);
  weights_->SetShown(tableBox_->count() > 0 ? tableBox_->itemData(index).toInt() : 0);
}

void LearnedViews::Refresh(Which which, const NetworkState& state, NetworkView& view, bool live, const QString& patternFile) {
  switch (which) {
    case Which::Weights:
      weights_->Refresh(state);
      if (tableBox_ != nullptr) FillTables();
      return;
    case Which::Fields:
      fields_->Refresh(state);
      // A size is offered at once for a new input count or pattern file; the user's own entry
      // stays while neither changes.
      if (sizeBox_ != nullptr && (state.NumInputs != sizedForInputs_ || patternFile != sizedForFile_)) {
        sizedForInputs_ = state.NumInputs;
        sizedForFile_ = patternFile;
        const QSize suggested = ReceptiveFields::SuggestedSize(state.NumInputs, RecordedImageSize(patternFile));
        sizeBox_->setText(suggested.isEmpty() ? QString()
                                              : QStringLiteral("%1 x %2").arg(suggested.width()).arg(suggested.height()));
        // setText does not send editingFinished, so the new size must be applied here.
        ApplyFieldSize();
      }
      return;
    case Which::Tree:
    case Which::Map: {
      const int k = which == Which::Tree ? 0 : 1;
      // The tree and the map each have their own clock and interval, so one does not hold up the
      // other. Outside a run nothing is skipped.
      if (live && lastHeavy_[k].isValid() && lastHeavy_[k].elapsed() < heavyIntervalMs_[k]) return;
      // Started before the work, because Pace reads the same clock to learn how long the work
      // took.
      lastHeavy_[k].start();
      ++heavyRefreshes_;
      // The next live refresh waits twenty times what this one took, so a large network's tree
      // or map costs the run no more than a twentieth of its time.
      const struct Pace {
        QElapsedTimer& since;
        qint64& interval;
        // The destructor runs at both returns below, so a failed collection is timed too. Work of
        // 20 ms gives 400, raised to 1000 ms; 200 ms gives 4000 ms; 2 s gives 40000, cut to 30000
        // ms. The wait counts from the start of the work.
        ~Pace() { interval = std::clamp<qint64>(since.elapsed() * 20, kHeavyIntervalMs, kSlowestHeavyIntervalMs); }
      } pace{lastHeavy_[k], heavyIntervalMs_[k]};
      const bool ok = CollectHiddenActivities(state, view, activities_);
      if (!ok) {
        // Only a network that fits its patterns but has no hidden units gets this explanation; for
        // other failures the text is empty.
        const QString why = NetworkFitsPatternSet(state) && state.NumHidden == 0 && state.NumPatterns > 0
                                ? QStringLiteral("The network has no hidden units: there is no hidden layer to show.")
                                : QString();
        if (k == 0) tree_->Clear(why);
        else map_->Clear(why);
        return;
      }
      if (k == 0) tree_->Refresh(state, activities_);
      else map_->Refresh(state, activities_);
      return;
    }
  }
}

}  // namespace quorvel
