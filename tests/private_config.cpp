// Linked into every Qt test: before anything else runs, the test's configuration folder
// (XDG_CONFIG_HOME) becomes a new private folder of its own, removed when the test ends, so what
// Qt and the program remember (the file dialogs' history in QtProject.conf, settings) never lands
// in the configuration of the user who runs the tests.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateConfiguration {
  PrivateConfiguration() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "quorvel-test-config-XXXXXX").string();
    // mkdtemp makes the folder 0700, with a name no other user can have taken first.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~PrivateConfiguration() {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
};

const PrivateConfiguration gPrivateConfiguration;

}  // namespace
