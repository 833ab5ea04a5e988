#pragma once
// What the hidden units learned, as four Explore views with their controls: the weight diagram,
// the receptive fields, the cluster tree and the principal-components map of the hidden layer.
// The page puts their tabs among its own and asks them to refresh when one is on show.

#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>

#include "engine/activity_table.h"
#include "engine/network_state.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace quorvel {

class ClusterTreeView;
class ComponentsMap;
class NetworkView;
class ReceptiveFields;
class WeightDiagram;

class LearnedViews : public QObject {
  Q_OBJECT
 public:
  // During a run the tree and the map are recomputed at most this often, and less often when
  // computing one takes more than a twentieth of that (up to kSlowestHeavyIntervalMs).
  static constexpr int kHeavyIntervalMs = 1000;
  static constexpr int kSlowestHeavyIntervalMs = 30000;
  enum class Which { Weights, Fields, Tree, Map };

  explicit LearnedViews(QObject* parent = nullptr);
  // The tab pages (each its controls over its view), made once; the page owns them once added.
  QWidget* WeightsPage();
  QWidget* FieldsPage();
  QWidget* TreeTab();
  QWidget* MapTab();

  // Brings one view up to date with the network. `live` during a run: the tree and the map then
  // skip a refresh that comes sooner than kHeavyIntervalMs after their last. `patternFile` is the
  // full name of the pattern file read (for the table-import summary beside it), or empty.
  void Refresh(Which which, const NetworkState& state, NetworkView& view, bool live, const QString& patternFile);

  WeightDiagram* Weights() const { return weights_; }
  ReceptiveFields* Fields() const { return fields_; }
  ClusterTreeView* Tree() const { return tree_; }
  ComponentsMap* Map() const { return map_; }
  // Times the tree or the map was computed (to see the pacing during a run).
  int HeavyRefreshes() const { return heavyRefreshes_; }

  // The image size recorded by the table import in the summary beside `patternFile`
  // (NAME.import.txt for NAME.ext), as "WxH", or empty.
  static QString RecordedImageSize(const QString& patternFile);

 private:
  void FillTables();
  void ApplyFieldSize();
  WeightDiagram* weights_;
  ReceptiveFields* fields_;
  ClusterTreeView* tree_;
  ComponentsMap* map_;
  QWidget* weightsPage_ = nullptr;
  QWidget* fieldsPage_ = nullptr;
  QComboBox* tableBox_ = nullptr;
  QLineEdit* sizeBox_ = nullptr;
  QCheckBox* holdScale_ = nullptr;
  ActivityTable activities_;
  QElapsedTimer lastHeavy_[2];
  qint64 heavyIntervalMs_[2] = {kHeavyIntervalMs, kHeavyIntervalMs};
  int heavyRefreshes_ = 0;
  // What the size box was filled for: the input count and pattern file; the user's own entry is
  // kept while they stay the same.
  int sizedForInputs_ = -1;
  QString sizedForFile_;
  QString tablesFilledFor_;
};

}  // namespace quorvel
