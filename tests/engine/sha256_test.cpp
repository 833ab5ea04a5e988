// SHA-256 against the FIPS 180-4 examples, across block and padding boundaries, and of files.
#include "engine/sha256.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorvel {
namespace {

// Hashes strings whole, in pieces and from a file, and compares the lowercase hex text. The first
// test sets Sha256Hex against known answers; the others then use it as the reference for the
// incremental Sha256 object and for Sha256OfFile. The table of messages and digests lives inside
// the first test, and the tests share no state.
struct KnownDigest {
  std::string message;
  const char* hex;
};

// Digests from the standard's examples and from coreutils' sha256sum (the 55/56/64-byte messages
// sit on both sides of the padding boundary).
TEST(Sha256Test, KnownDigests) {
  const KnownDigest cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const KnownDigest& c : cases) EXPECT_EQ(Sha256Hex(c.message), c.hex) << c.message.size() << " bytes";
}

TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  // The cast wraps i * 7 into one byte, so bytes above 127 occur too. 300 bytes make four full
  // blocks of 64 and a rest of 44.
  for (int i = 0; i < 300; ++i) message.push_back(static_cast<char>(i * 7));
  const std::string whole = Sha256Hex(message);
  // 63, 64 and 65 lie around one block, 129 is two blocks and a byte; the last piece is cut short,
  // as 300 = 129 + 129 + 42.
  for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 129u}) {
    Sha256 hash;
    for (std::size_t at = 0; at < message.size(); at += piece)
      hash.Update(message.data() + at, std::min(piece, message.size() - at));
    EXPECT_EQ(Sha256Hex(hash.Finish()), whole) << "pieces of " << piece;
  }
}

TEST(Sha256Test, OfFile) {
  const auto path = std::filesystem::temp_directory_path() / ("sha256_test_" + std::to_string(::getpid()));
  std::string bytes(200000, '\0');
  // A period of 251 shares no factor with power-of-two buffers, so a buffer read twice or out of
  // place changes the digest.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  { std::ofstream(path, std::ios::binary) << bytes; }
  EXPECT_EQ(Sha256OfFile(path.string()), Sha256Hex(bytes));
  std::filesystem::remove(path);

  std::string error;
  // The file was removed just above, so opening it must fail and the system's text must reach the
  // caller's string.
  EXPECT_FALSE(Sha256OfFile(path.string(), &error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace quorvel
