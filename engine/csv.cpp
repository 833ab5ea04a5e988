/*
 * Builds CSV text in memory; SSEHistoryCsv joins its rows from CsvNumber's output, which holds
 * nothing that needs quoting, so it bypasses CsvField.
 */
#include "engine/csv.h"

#include <charconv>
#include <cmath>

namespace quorvel {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    // An inner quote is doubled: a"b comes out as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  char buffer[64];
  // to_chars writes no terminating zero, so result.ptr marks the end; 64 characters hold any
  // double's shortest form.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string SSEHistoryCsv(const NetworkState& state) {
  std::string csv = "Epoch,Total SSE\r\n";
  // Entries count from 1; the second bound keeps a count above kMaxHistory from reading past that
  // index.
  for (int k = 1; k <= state.SSEHistoryCount && k <= kMaxHistory; ++k) {
    const SSEEntry& e = state.SSEHistory[static_cast<std::size_t>(k)];
    // Epochs are whole numbers: written as such, never in exponent form.
    const std::string epoch = std::isfinite(e.Epoch) && e.Epoch == std::floor(e.Epoch) && std::abs(e.Epoch) < 9e15
                                  ? std::to_string(static_cast<std::int64_t>(e.Epoch))
                                  : CsvNumber(e.Epoch);
    csv += epoch + "," + CsvNumber(e.SSE) + "\r\n";
  }
  return csv;
}

}  // namespace quorvel
