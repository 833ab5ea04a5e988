/*
 * Gives the application one factory per page identifier, so a page can be opened by its PageId
 * without the opener including that page's class. Each factory takes the App it is handed, passes
 * no parent and returns a newly allocated page, so whoever calls it takes over ownership. The two
 * start-range identifiers share one class.
 */
#include "pages/app.h"
#include "explore/explore.h"
#include "pages/generalize.h"
#include "pages/import_table.h"
#include "pages/jitter_plot.h"
#include "pages/load_file.h"
#include "pages/multilayer.h"
#include "pages/network_file_page.h"
#include "pages/plot_sse_data.h"
#include "pages/probe_network.h"
#include "pages/save_results.h"
#include "pages/start_range_dialog.h"
#include "pages/test_multilayer.h"

namespace quorvel {

void RegisterAllPages(App& app) {
  // pages register here as they are built
  app.Register(PageId::LoadFile, [](App& a) -> QWidget* { return new LoadFile(a); });
  app.Register(PageId::Multilayer, [](App& a) -> QWidget* { return new Multilayer(a); });
  // StartRangeDialog keeps a reference to the kind it is given, so the kind functions must return
  // objects that outlive the dialog, not temporaries.
  app.Register(PageId::WeightStart, [](App& a) -> QWidget* { return new StartRangeDialog(a, WeightStartKind()); });
  app.Register(PageId::BiasStart, [](App& a) -> QWidget* { return new StartRangeDialog(a, BiasStartKind()); });
  app.Register(PageId::Generalize, [](App& a) -> QWidget* { return new Generalize(a); });
  app.Register(PageId::TestMultilayer, [](App& a) -> QWidget* { return new TestMultilayer(a); });
  app.Register(PageId::SaveResults, [](App& a) -> QWidget* { return new SaveResults(a); });
  app.Register(PageId::PlotSSEdata, [](App& a) -> QWidget* { return new PlotSSEdata(a); });
  app.Register(PageId::JitterPlot, [](App& a) -> QWidget* { return new JitterPlot(a); });
  app.Register(PageId::ProbeNetwork, [](App& a) -> QWidget* { return new ProbeNetwork(a); });
  app.Register(PageId::Explore, [](App& a) -> QWidget* { return new Explore(a); });
  app.Register(PageId::NetworkFile, [](App& a) -> QWidget* { return new NetworkFilePage(a); });
  app.Register(PageId::ImportTable, [](App& a) -> QWidget* { return new ImportTable(a); });
}

}  // namespace quorvel
