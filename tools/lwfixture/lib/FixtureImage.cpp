/*
 * Holds a growing byte buffer together with a list of named ranges, the blocks. Writers append
 * fields and end a block with CloseBlock, which reserves the trailer, records the range and fills
 * in the CRC. Tests then patch bytes through the setters and choose between RecomputeCrc and a
 * stale checksum before Save writes the buffer out.
 */
#include "lwfixture/lib/FixtureImage.h"

#include <algorithm>

#include "Lib/app/CRC.h"
#include "platform/posix/File.h"

namespace lwfix {

// The result is the offset at which the data begins; callers keep it as the `start` of a block.
u64 FixtureImage::Append(const void* data, size_t n) {
  const u64 at = bytes_.size();
  const u8* p = static_cast<const u8*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
  return at;
}

u64 FixtureImage::AppendU16(u16 v) {
  const u8 b[2] = {static_cast<u8>(v), static_cast<u8>(v >> 8)};
  return Append(b, 2);
}

u64 FixtureImage::AppendU32(u32 v) {
  const u64 at = AppendU16(static_cast<u16>(v));
  AppendU16(static_cast<u16>(v >> 16));
  return at;
}

u64 FixtureImage::AppendU64(u64 v) {
  const u64 at = AppendU32(static_cast<u32>(v));
  AppendU32(static_cast<u32>(v >> 32));
  return at;
}

u64 FixtureImage::AppendTag(const char (&tag)[4]) { return Append(tag, 4); }

u64 FixtureImage::AppendUnits(std::u16string_view text, u32 units) {
  const u64 at = Size();
  // Longer text is cut at `units` without a terminator; shorter text is filled with zero units.
  for (u32 i = 0; i < units; ++i) AppendU16(i < text.size() ? text[i] : 0);
  return at;
}

void FixtureImage::CloseBlock(std::string name, u64 start) {
  // The trailer must exist before the length is taken, since a block's length includes it.
  AppendU16(0);
  blocks_.push_back(FixtureBlock{std::move(name), start, static_cast<u32>(bytes_.size() - start)});
  // The lookup goes by name and takes the first match, so names have to be unique within an image
  // for the new block to be the one that gets its CRC.
  RecomputeCrc(blocks_.back().name);
}

u64 FixtureImage::AppendImage(const FixtureImage& other, std::string_view prefix) {
  const u64 at = Append(other.bytes_.data(), other.bytes_.size());
  // Block offsets move by the insertion point: a block at 8 in an image appended at 100 is found
  // at 108. The copied trailers stay as they are.
  for (const FixtureBlock& b : other.blocks_) blocks_.push_back(FixtureBlock{std::string(prefix) + b.name, at + b.offset, b.length});
  return at;
}

// Writes past the end are dropped byte by byte, so a wider setter at the edge changes only the
// bytes that exist. The image never grows here.
void FixtureImage::SetU8(u64 offset, u8 v) {
  if (offset < bytes_.size()) bytes_[offset] = v;
}
void FixtureImage::SetU16(u64 offset, u16 v) {
  SetU8(offset, static_cast<u8>(v));
  SetU8(offset + 1, static_cast<u8>(v >> 8));
}
void FixtureImage::SetU32(u64 offset, u32 v) {
  SetU16(offset, static_cast<u16>(v));
  SetU16(offset + 2, static_cast<u16>(v >> 16));
}
void FixtureImage::SetU64(u64 offset, u64 v) {
  SetU32(offset, static_cast<u32>(v));
  SetU32(offset + 4, static_cast<u32>(v >> 32));
}
u16 FixtureImage::GetU16(u64 offset) const {
  // Reading past the end throws std::out_of_range, unlike the setters.
  return static_cast<u16>(bytes_.at(offset) | (bytes_.at(offset + 1) << 8));
}
u32 FixtureImage::GetU32(u64 offset) const { return GetU16(offset) | (static_cast<u32>(GetU16(offset + 2)) << 16); }
u64 FixtureImage::GetU64(u64 offset) const { return GetU32(offset) | (static_cast<u64>(GetU32(offset + 4)) << 32); }

void FixtureImage::FlipByte(u64 offset, u8 mask) {
  if (offset < bytes_.size()) bytes_[offset] ^= mask;
}

void FixtureImage::Cut(u64 size) {
  // The block list is kept, so a block may now reach past the end; RecomputeCrc refuses such a
  // block.
  if (size < bytes_.size()) bytes_.resize(size);
}

const FixtureBlock* FixtureImage::Block(std::string_view name) const {
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const FixtureBlock& b) { return b.name == name; });
  // Points into the block list, so closing a block or appending an image can invalidate it.
  return it == blocks_.end() ? nullptr : &*it;
}

bool FixtureImage::RecomputeCrc(std::string_view name) {
  const FixtureBlock* b = Block(name);
  if (!b || b->length < 2 || b->offset + b->length > bytes_.size()) return false;
  // The running CRC starts at 0 and leaves out the two trailer bytes.
  u16 crc = 0;
  Crc16(bytes_.data() + b->offset, b->length - 2, &crc);
  bytes_[b->offset + b->length - 2] = static_cast<u8>(crc >> 8);
  bytes_[b->offset + b->length - 1] = static_cast<u8>(crc);
  return true;
}

void FixtureImage::RecomputeAllCrcs() {
  for (const FixtureBlock& b : blocks_) RecomputeCrc(b.name);
}

bool FixtureImage::Save(std::u16string_view path, u64 extendTo) const {
  plat::File f;
  if (!f.Open(path, plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::CreateAlways)) return false;
  size_t done = 0;
  while (done < bytes_.size()) {
    // WriteFile takes a 32-bit count, so larger images go out in pieces of at most 1 GiB.
    const u32 n = static_cast<u32>(std::min<size_t>(bytes_.size() - done, 1u << 30));
    u32 written = 0;
    if (!plat::WriteFile(f.Get(), bytes_.data() + done, n, &written) || written != n) return false;
    done += n;
  }
  if (extendTo > bytes_.size()) {
    // Moving the end of the file lengthens it without writing the bytes between.
    if (!plat::SetFilePointer(f.Get(), static_cast<i64>(extendTo), plat::kSeekBegin, nullptr) ||
        !plat::SetEndOfFile(f.Get())) {
      return false;
    }
  }
  return true;
}

}  // namespace lwfix
