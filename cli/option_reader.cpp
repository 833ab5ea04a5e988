#include "cli/option_reader.h"

#include <string_view>

namespace quorvel::cli {

bool ReadGnuOptions(int argc, char** argv, const char* shortOptions, const option* longOptions,
                    std::vector<std::string>& operands, std::string& error, const std::function<bool(int, const char*)>& take) {
  optind = 0;  // a fresh scan, also when called more than once
  opterr = 0;  // the caller words its own messages
  for (;;) {
    int longIndex = -1;
    const int c = getopt_long(argc, argv, shortOptions, longOptions, &longIndex);
    if (c == -1) break;
    if (c == '?') {
      const std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      if (optopt != 0 && arg.rfind("--", 0) == 0) {
        // A value given to a long option that takes none: getopt names the option by its code.
        for (const option* known = longOptions; known->name != nullptr; ++known)
          if (known->val == optopt) {
            error = std::string("option '--") + known->name + "' doesn't allow an argument";
            return false;
          }
      }
      if (optopt != 0) {
        error = std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
        return false;
      }
      // A prefix of more than one long option is ambiguous rather than unknown.
      const std::string given = arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
      std::string candidates;
      for (const option* known = longOptions; known->name != nullptr; ++known)
        if (!given.empty() && std::string_view(known->name).substr(0, given.size()) == given)
          candidates += std::string(candidates.empty() ? "" : " ") + "'--" + known->name + "'";
      error = candidates.find(' ') != std::string::npos
                  ? "option '" + arg + "' is ambiguous; possibilities: " + candidates
                  : "unrecognized option '" + arg + "'";
      return false;
    }
    if (c == ':') {
      const std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      error = "option '" + arg + "' requires an argument";
      return false;
    }
    if (!take(c, longIndex >= 0 ? longOptions[longIndex].name : nullptr)) return false;
  }
  operands.assign(argv + optind, argv + argc);
  return true;
}

}  // namespace quorvel::cli
