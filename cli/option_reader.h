#pragma once
// The GNU-style option loop that the command-line tools share: getopt_long over argv, with
// messages worded as the GNU tools word them.

#include <getopt.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvel::cli {

// Reads argv with getopt_long (`shortOptions` should start with ':'); `take(code)` is called for
// each option, with its value in optarg and the long option's name (null for a short
// option), and returns false to stop after setting its own
// message. An unknown, ambiguous or incomplete option stops the loop with `error` set. The
// operands (arguments that are not options) are left in `operands`. True when every option was
// taken.
bool ReadGnuOptions(int argc, char** argv, const char* shortOptions, const option* longOptions,
                    std::vector<std::string>& operands, std::string& error, const std::function<bool(int, const char*)>& take);

}  // namespace quorvel::cli
