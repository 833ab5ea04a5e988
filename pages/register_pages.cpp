#include "pages/app.h"

namespace quorvel {

void RegisterAllPages(App& app) {
  (void)app;  // pages register here as they are built
}

}  // namespace quorvel
