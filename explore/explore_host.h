#pragma once
// What the Explore page needs of the program that opens it: the shared state, the message seam
// and the setup page's entries. The pages give it this interface, so the Explore page never
// reaches into another page's widgets.

#include <QString>
#include <optional>

#include "engine/network_state.h"
#include "engine/training_run.h"
#include "frame/dialogs.h"

namespace quorvel {

class ExploreHost {
 public:
  virtual ~ExploreHost() = default;
  // The network every page shows.
  virtual NetworkState& State() = 0;
  // Message and input boxes.
  virtual Dialogs& Ui() = 0;
  // The setup entries as the user left them on the setup page, or nullopt when that page is not
  // open (repeated runs train with them).
  virtual std::optional<TrainingEntries> SetupEntries() const = 0;
  // The full name of the pattern file last read, or empty (the receptive fields read the
  // table-import summary beside it).
  virtual QString PatternFilePath() const { return {}; }
};

}  // namespace quorvel
