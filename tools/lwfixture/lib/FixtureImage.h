#pragma once
// The byte image of a file made by the fixture writer, with the checked blocks
// it holds named, so that tests can make the broken variants they need:
//   image.SetU32(image.Block("header")->offset + 6, 0);  // a field...
//   image.RecomputeCrc("header");                        // ...with a valid CRC
//   image.FlipByte(offset);                              // or a stale CRC
//   image.Cut(size);                                     // or a short file
// Little-endian fields; trailers are the running CRC-16 stored high byte first.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

struct FixtureBlock {
  std::string name;
  u64 offset = 0;
  u32 length = 0;  // with the two trailer bytes
};

class FixtureImage {
 public:
  std::vector<u8>& Bytes() { return bytes_; }
  const std::vector<u8>& Bytes() const { return bytes_; }
  u64 Size() const { return bytes_.size(); }

  // Writing at the end.
  u64 Append(const void* data, size_t n);
  u64 AppendU16(u16 v);
  u64 AppendU32(u32 v);
  u64 AppendU64(u64 v);
  u64 AppendTag(const char (&tag)[4]);
  // A fixed field of `units` UTF-16 units: the text's first units, zeros after.
  u64 AppendUnits(std::u16string_view text, u32 units);
  // Closes the block that began at `start`: appends its trailer and names it.
  void CloseBlock(std::string name, u64 start);
  // Appends another image with its named blocks, the names prefixed.
  u64 AppendImage(const FixtureImage& other, std::string_view prefix = {});

  // Patching.
  void SetU8(u64 offset, u8 v);
  void SetU16(u64 offset, u16 v);
  void SetU32(u64 offset, u32 v);
  void SetU64(u64 offset, u64 v);
  u16 GetU16(u64 offset) const;
  u32 GetU32(u64 offset) const;
  u64 GetU64(u64 offset) const;
  void FlipByte(u64 offset, u8 mask = 0x01);
  void Cut(u64 size);

  const FixtureBlock* Block(std::string_view name) const;
  const std::vector<FixtureBlock>& Blocks() const { return blocks_; }
  // Rewrites the trailer of the named block from its current bytes.
  bool RecomputeCrc(std::string_view name);
  void RecomputeAllCrcs();

  // Writes the image; `extendTo` (when larger) makes the file that long with
  // a hole at the end, for size limits that need huge files.
  bool Save(std::u16string_view path, u64 extendTo = 0) const;

 private:
  std::vector<u8> bytes_;
  std::vector<FixtureBlock> blocks_;
};

// The fixed time stamp of every fixture (deterministic output).
constexpr SystemTime kFixtureTime{2024, 4, 1, 15, 12, 34, 56, 789};

// Deterministic odd 16-bit values for fields the readers ignore.
class FixtureSequence {
 public:
  explicit FixtureSequence(u32 seed = 0x4C57u) : state_(seed) {}
  u16 NextOdd() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<u16>((state_ >> 16) | 1u);
  }

 private:
  u32 state_;
};

}  // namespace lwfix
