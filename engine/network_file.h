#pragma once
// The network file (*.qnet): a trained network with its settings, progress, seed and the pattern
// file it was trained on, as text (docs/network-file.md). Numbers are written in their shortest
// round-trip form with a decimal point whatever the locale, so reading gives back every double
// bit for bit. Standard library only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/network_state.h"
#include "engine/table_memory.h"

namespace quorvel {

// The first line's format name and the newest version this reader takes.
inline constexpr std::string_view kNetworkFormatName = "quorvel-network";
inline constexpr int kNetworkFormatVersion = 1;

// The pattern file a network was trained on.
struct PatternFileRecord {
  std::string Name;                     // file name without its folder
  std::uint64_t Size = 0;               // bytes
  std::string Sha256;                   // 64 lowercase hexadecimal digits
  std::optional<std::string> Embedded;  // the file's bytes, when the network file carries them
};

// What a network file holds. `Network` has the network, settings and progress groups of the
// state filled (counts NumInputs, NumHidden, NumOutputs; units; weight tables; NetworkType;
// DirectConnections; every setting; EpochsDone, TotalSSE, Hits, SSEHistory, LastStartSeed) and
// no pattern tables. Its generator carries the fixed seed and the reseed count (no fixed seed:
// the run was seeded from the clock and cannot be repeated exactly).
struct NetworkFile {
  NetworkState Network;
  PatternFileRecord Patterns;
};

// Outcome of reading or writing a network file. Message names the file, the line (when
// reading) and what is wrong; empty when Ok.
struct NetworkFileResult {
  bool Ok = false;
  std::string Message;
  explicit operator bool() const { return Ok; }
};

// What the reader may use; tests pass less memory to meet the limit.
struct NetworkFileLimits {
  std::uint64_t MemoryBytes = UsableMemoryBytes();
};

// The file's text for the network in `state` (its network, settings, progress and generator
// seed) trained on `patterns`. Throws std::invalid_argument when the units and tables are not
// sized for the state's counts (no network built yet).
std::string NetworkFileText(const NetworkState& state, const PatternFileRecord& patterns);

// Writes NetworkFileText to `path` whole or not at all (an older file survives a failed write).
NetworkFileResult WriteNetworkFile(const std::string& path, const NetworkState& state,
                                   const PatternFileRecord& patterns);

// Reads a network file's text into `file`. Refuses, with the line and what is wrong, another
// format or a newer version, a truncated file, counts that do not match, a number that is not
// one, and tables larger than `limits` allow (checked before they are allocated); `file` is
// changed only on success. `name` names the file in messages.
NetworkFileResult ReadNetworkText(std::string_view text, std::string_view name, NetworkFile& file,
                                  const NetworkFileLimits& limits = {});

// The same from the file at `path` (only a regular file; one larger than memory is refused
// before it is read). `displayName` names it in messages (the path when empty).
NetworkFileResult ReadNetworkFile(const std::string& path, NetworkFile& file, std::string_view displayName = {},
                                  const NetworkFileLimits& limits = {});

// Puts the network of `file` into `state`, whose pattern group holds the pattern set it was
// trained on (read before, as the load-file page reads it): the units, weights, settings,
// progress and seed, NetworkBuiltForPatterns set, FreshStart cleared, NetworkFileName set to
// `networkFileName`. Refuses a pattern set of other input or output counts, leaving `state` as
// it was; throws std::bad_alloc, leaving it as it was, when the tables cannot be allocated.
NetworkFileResult InstallNetwork(NetworkState& state, const NetworkFile& file, const std::string& networkFileName);

// The record of a pattern file for saving: its name without the folder, size and SHA-256, and
// its bytes when `embed`. Ok false, with the reason, when it cannot be read.
NetworkFileResult RecordPatternFile(const std::string& path, bool embed, PatternFileRecord& record);

}  // namespace quorvel
