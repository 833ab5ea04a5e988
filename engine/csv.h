#pragma once
// Comma-separated tables as RFC 4180 writes them (rows end in CRLF, fields quoted where needed),
// with numbers in the "C" syntax whatever the user's locale, so any program reads them back.

#include <string>
#include <string_view>

#include "engine/network_state.h"

namespace quorvel {

// A field; quoted, with its quotes doubled, when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);

// A number with a decimal point in its shortest exact form; NaN and infinities by name
// ("NaN", "Inf", "-Inf"), as the usual CSV readers take them.
std::string CsvNumber(double value);

// The SSE history: a header row "Epoch,Total SSE", then one row per entry.
std::string SSEHistoryCsv(const NetworkState& state);

}  // namespace quorvel
