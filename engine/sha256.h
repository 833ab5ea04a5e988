#pragma once
// SHA-256 (FIPS 180-4) of bytes and of files, for recording which pattern file a summary or a
// saved network came from. Standard library only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// An incremental SHA-256: Update with the bytes in order, then Finish once.
class Sha256 {
 public:
  Sha256();
  // Adds `size` bytes at `data` to the message.
  void Update(const void* data, std::size_t size);
  // The digest of every byte added; the object must not be updated afterwards.
  std::array<std::uint8_t, 32> Finish();

 private:
  void Block(const std::uint8_t* block);
  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// The digest as 64 lowercase hexadecimal digits.
std::string Sha256Hex(const std::array<std::uint8_t, 32>& digest);

// SHA-256 of `bytes` as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// SHA-256 of the file at `path` as 64 lowercase hexadecimal digits, read in pieces (any size);
// nullopt, with the reason in `error` when given, if it cannot be opened or read.
std::optional<std::string> Sha256OfFile(const std::string& path, std::string* error = nullptr);

}  // namespace quorvel
