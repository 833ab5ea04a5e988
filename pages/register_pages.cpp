#include "pages/app.h"
#include "pages/generalize.h"
#include "pages/load_file.h"
#include "pages/multilayer.h"
#include "pages/save_results.h"
#include "pages/start_range_dialog.h"
#include "pages/test_multilayer.h"

namespace quorvel {

void RegisterAllPages(App& app) {
  // pages register here as they are built
  app.Register(PageId::LoadFile, [](App& a) -> QWidget* { return new LoadFile(a); });
  app.Register(PageId::Multilayer, [](App& a) -> QWidget* { return new Multilayer(a); });
  app.Register(PageId::WeightStart, [](App& a) -> QWidget* { return new StartRangeDialog(a, WeightStartKind()); });
  app.Register(PageId::BiasStart, [](App& a) -> QWidget* { return new StartRangeDialog(a, BiasStartKind()); });
  app.Register(PageId::Generalize, [](App& a) -> QWidget* { return new Generalize(a); });
  app.Register(PageId::TestMultilayer, [](App& a) -> QWidget* { return new TestMultilayer(a); });
  app.Register(PageId::SaveResults, [](App& a) -> QWidget* { return new SaveResults(a); });
}

}  // namespace quorvel
