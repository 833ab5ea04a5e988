#include "pages/app.h"

#include <QCoreApplication>

#include "frame/page.h"
#include "pages/multilayer.h"

namespace quorvel {

App::App(NetworkState& state, Dialogs& dialogs) : state_(state), dialogs_(dialogs) {
  ExitHandler = [] { QCoreApplication::exit(0); };
}

std::optional<TrainingEntries> App::SetupEntries() const {
  const auto* setup = FindAs<Multilayer>(PageId::Multilayer);
  if (setup == nullptr) return std::nullopt;
  return setup->CurrentEntries();
}

void App::Register(PageId id, Factory factory) { factories_[static_cast<int>(id)] = std::move(factory); }

QWidget* App::Open(PageId id) {
  auto& slot = pages_[static_cast<int>(id)];
  if (!slot) {
    const auto& factory = factories_[static_cast<int>(id)];
    if (!factory) return nullptr;
    slot = factory(*this);
    if (!slot) return nullptr;
    // A page closed by its own close box is unloaded at once: Find() forgets it before the
    // deferred deletion, so the next Open() creates it anew.
    if (auto* page = qobject_cast<Page*>(slot.data())) {
      connect(page, &Page::Unloading, this, [this, id, page] {
        auto& current = pages_[static_cast<int>(id)];
        if (current == page) current = nullptr;
      });
    }
  }
  QWidget* page = slot;
  page->show();
  page->raise();
  page->activateWindow();
  return page;
}

void App::Close(PageId id) {
  auto& slot = pages_[static_cast<int>(id)];
  if (!slot) return;
  QWidget* page = slot;
  slot = nullptr;
  // Deferred deletion: a page may close itself, or another page, from inside its own handler.
  // Find() no longer returns it, and the next Open() creates the page anew from its design state.
  if (!page->testAttribute(Qt::WA_DeleteOnClose)) page->deleteLater();
  page->close();
}

QWidget* App::Find(PageId id) const { return pages_[static_cast<int>(id)]; }

void App::Exit() {
  if (ExitHandler) ExitHandler();
}

}  // namespace quorvel
