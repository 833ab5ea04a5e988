/*
 * Both texts come from Formatted, which breaks the moment into local time for strftime.
 */
#include "engine/date_text.h"

namespace quorvel {
namespace {

std::string Formatted(std::time_t when, const char* format) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  char buffer[256];
  // Text too long for the buffer gives 0, hence an empty string.
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

}  // namespace

std::string ReportDateText(std::time_t when) { return Formatted(when, "%x"); }
std::string ReportTimeText(std::time_t when) { return Formatted(when, "%X"); }

}  // namespace quorvel
