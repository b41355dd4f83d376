/*
 * Keeps lists of elliptical and rectangular mosaic areas in two forms. CMosaicArea is a plain list
 * that loads from and saves to a block checked by CRCs. COxMosaicArea is a chain of pooled nodes
 * for a surface of given width and height, filled from the plain list, from another chain or by
 * the two Append functions, which move or transform ellipses. Clipping, hit tests and removal all
 * work on the rectangle from MosaicBounds, so an ellipse counts there as its bounding box.
 */
#include "Lib/app/Mosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

using namespace mosaic;

namespace {

u32 GetU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }
void PutU32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// An area that starts on the clip's right or bottom edge is outside, but one that ends on its left
// or top edge is not. For a clip from 0 to 100, left = 100 is dropped and right = 0 is kept.
bool OutsideClip(const Rect& b, const Rect& clip) {
  return b.left >= clip.right || b.right < clip.left || b.top >= clip.bottom || b.bottom < clip.top;
}

// Float to integer, rounding toward zero and saturating instead of overflowing.
i32 TruncToI32(float v) {
  // Only NaN differs from itself; it becomes 0.
  if (!(v == v)) return 0;
  // This is the largest float below 2^31, so values that reach the cast fit an i32.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<i32>(v);
}

}  // namespace

Rect MosaicBounds(const MosaicArea& a) {
  // Sums are taken in 64 bits and then clamped, so areas near the i32 limits do not wrap. An
  // ellipse {100, 50, 10, 20} gives left 80, top 40, right 120, bottom 60. An unknown kind gives
  // an empty rectangle.
  const i64 x = a.values[0], y = a.values[1];
  auto clamp = [](i64 v) { return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); };
  if (a.kind == kEllipse) return {clamp(x - a.values[3]), clamp(y - a.values[2]), clamp(x + a.values[3]), clamp(y + a.values[2])};
  if (a.kind == kRectangle) return {clamp(x), clamp(y), clamp(x + a.values[2]), clamp(y + a.values[3])};
  return {};
}

const char16_t* MosaicKindName(u8 kind) {
  return kind == kEllipse ? u"circle" : kind == kRectangle ? u"rect" : u"unknown";
}

std::u16string FormatMosaicArea(const MosaicArea& a) {
  const char16_t* format = a.kind == kEllipse ? u"x:%d  y:%d  hr:%d  vr:%d" : u"x:%d  y:%d  w:%d  h:%d";
  // An ellipse shows its horizontal radius first.
  const i32 third = a.kind == kEllipse ? a.values[3] : a.values[2];
  const i32 fourth = a.kind == kEllipse ? a.values[2] : a.values[3];
  return plat::FormatString(format, a.values[0], a.values[1], third, fourth);
}

void GrowMosaicArea(MosaicArea* a, i32 dx, i32 dy) {
  if (a == nullptr) return;
  auto add = [](i32 v, i32 d) { return static_cast<i32>(std::clamp<i64>(i64{v} + d, INT32_MIN, INT32_MAX)); };
  // Ellipse values are {x, y, vertical radius, horizontal radius}; rectangles {x, y, width, height}.
  const bool ellipse = a->kind == kEllipse;
  // dx goes to the horizontal size whichever slot holds it: an ellipse {0, 0, 10, 20} grown by dx
  // = 5, dy = 1 becomes {0, 0, 11, 25}.
  a->values[2] = add(a->values[2], ellipse ? dy : dx);
  a->values[3] = add(a->values[3], ellipse ? dx : dy);
}

Point GetMosaicAreaPosition(const MosaicArea& a) { return {a.values[0], a.values[1]}; }

void SetMosaicAreaPosition(MosaicArea* a, Point p) {
  if (a == nullptr) return;
  a->values[0] = p.x;
  a->values[1] = p.y;
}

// Turns the point about (cx, cy) by an angle in radians. The negated angle and the signs below
// together give a turn from the x axis toward the y axis: (1, 0) about the origin by a quarter
// turn becomes (0, 1).
void RotateMosaicPoint(float* x, float* y, float cx, float cy, float angle) {
  if (x == nullptr || y == nullptr) return;
  const float s = static_cast<float>(std::sin(-static_cast<double>(angle)));
  const float c = static_cast<float>(std::cos(-static_cast<double>(angle)));
  // Both offsets are taken before *x is overwritten, since the new y needs the old x.
  const float px = *x - cx, py = *y - cy;
  *x = cx + (s * py + c * px);
  *y = cy + (c * py - s * px);
}

// ---------------------------------------------------------------- CMosaicArea

// The block's source: exact reads and seeks relative to the block's start.
struct CMosaicArea::Reader {
  virtual ~Reader() = default;
  virtual u32 Read(void* out, u32 n) = 0;  // kOk, kShortRead
  virtual u32 Seek(u32 offset) = 0;        // kOk, kSeekFailed
};

u32 CMosaicArea::AddArea(u8 kind, const i32 values[4]) {
  // Load adds its records through here too, so sizes of zero or less are refused from a file as
  // well as from a caller.
  if (kind > kRectangle || values == nullptr || values[2] <= 0 || values[3] <= 0) return kBadArgument;
  if (entries_.size() >= kMaxAreas) return kFull;
  try {
    Entry e{kind, {values[0], values[1], values[2], values[3]}};
    entries_.push_back(e);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kOk;
}

// Reads the header, the index and their CRC, then fetches each record through its index offset. A
// failure can leave the areas added so far in the list; the callers clear them.
u32 CMosaicArea::Load(Reader& in) {
  entries_.clear();
  u16 crc = 0;
  u8 head[kHeaderSize];
  if (u32 r = in.Read(head, kHeaderSize); r != kOk) return r;
  Crc16(head, kHeaderSize, &crc);
  if (std::memcmp(head, kMagic, 4) != 0) return kBadMagic;
  const u32 count = GetU32(head + 4);
  // Checked before the index is sized, so a damaged count cannot ask for a huge allocation.
  if (count > kMaxAreas) return kBadData;
  struct IndexEntry {
    u8 kind;
    u32 offset;
    u16 crc;
  };
  std::vector<IndexEntry> index;
  try {
    index.resize(count);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  for (IndexEntry& e : index) {
    u8 raw[kIndexEntrySize];
    if (u32 r = in.Read(raw, kIndexEntrySize); r != kOk) return r;
    Crc16(raw, kIndexEntrySize, &crc);
    e.kind = raw[0];
    if (e.kind > kRectangle) return kBadData;
    e.offset = GetU32(raw + 1);
    e.crc = static_cast<u16>(raw[5] << 8 | raw[6]);  // high byte first, as every CRC of the block
  }
  u8 trailer[2];
  if (u32 r = in.Read(trailer, 2); r != kOk) return r;
  // The CRC is carried on through its own two stored bytes, and the block passes only if the
  // result is zero.
  if (Crc16(trailer, 2, &crc) != 0) return kBadData;
  for (const IndexEntry& e : index) {
    if (u32 r = in.Seek(e.offset); r != kOk) return r;
    u8 raw[kRecordSize];
    if (u32 r = in.Read(raw, kRecordSize); r != kOk) return r;
    u16 recordCrc = 0;
    if (Crc16(raw, kRecordSize, &recordCrc) != e.crc) return kBadData;
    i32 v[4];
    for (int i = 0; i < 4; ++i) v[i] = static_cast<i32>(GetU32(raw + 4 * i));
    const u32 r = AddArea(e.kind, v);
    // Values that AddArea refuses came from the block here, so they are reported as bad data.
    if (r != kOk) return r == kBadArgument ? kBadData : r;
  }
  return kOk;
}

u32 CMosaicArea::LoadFromMemory(const u8* data, u32 size) {
  if (data == nullptr) return kBadArgument;
  if (reinterpret_cast<uintptr_t>(data) == 0xFFFFFFFFu) return kSeekFailed;
  struct Mem : Reader {
    const u8* data;
    u32 size;
    u32 pos = 0;
    u32 Read(void* out, u32 n) override {
      // Comparing against the space left avoids overflow in pos + n, and the first test keeps size
      // - pos from wrapping.
      if (pos > size || n > size - pos) return kShortRead;
      std::memcpy(out, data + pos, n);
      pos += n;
      return kOk;
    }
    u32 Seek(u32 offset) override {
      if (offset >= size) return kSeekFailed;
      pos = offset;
      return kOk;
    }
  } reader;
  reader.data = data;
  reader.size = size;
  const u32 r = Load(reader);
  if (r != kOk) entries_.clear();
  return r;
}

u32 CMosaicArea::LoadFromHandle(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return kBadArgument;
  struct FileReader : Reader {
    plat::FileHandle file;
    i64 base = 0;
    u32 Read(void* out, u32 n) override {
      u32 got = 0;
      if (!plat::ReadFile(file, out, n, &got) || got != n) return kShortRead;
      return kOk;
    }
    u32 Seek(u32 offset) override {
      return plat::SetFilePointer(file, base + offset, plat::kSeekBegin, nullptr) ? kOk : kSeekFailed;
    }
  } reader;
  reader.file = file;
  // The block may start anywhere in the file: the position at the call becomes the base for its
  // offsets. With base 100, a record at offset 20 is read from 120.
  if (!plat::SetFilePointer(file, 0, plat::kSeekCurrent, &reader.base)) return kSeekFailed;
  const u32 r = Load(reader);
  if (r != kOk) entries_.clear();
  return r;
}

u32 CMosaicArea::LoadFromFile(std::u16string_view path) {
  plat::File f;
  if (!f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) return kOpenFailed;
  return LoadFromHandle(f.Get());
}

u32 CMosaicArea::SaveToHandle(plat::FileHandle file) const {
  if (file == plat::kInvalidFile) return kBadArgument;
  const u32 n = GetCount();
  // The records begin behind the header, the index and the two bytes of the index CRC.
  const u32 headerEnd = kHeaderSize + kIndexEntrySize * n + 2;
  std::vector<u8> block;
  try {
    block.resize(headerEnd + kRecordSize * n);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  std::memcpy(block.data(), kMagic, 4);
  PutU32(block.data() + 4, n);
  for (u32 i = 0; i < n; ++i) {
    u8* rec = block.data() + headerEnd + kRecordSize * i;
    for (int k = 0; k < 4; ++k) PutU32(rec + 4 * k, static_cast<u32>(entries_[i].values[k]));
    u16 recordCrc = 0;
    Crc16(rec, kRecordSize, &recordCrc);
    u8* idx = block.data() + kHeaderSize + kIndexEntrySize * i;
    idx[0] = entries_[i].kind;
    // The offset counts from the start of the block, not of the file, as Load expects.
    PutU32(idx + 1, headerEnd + kRecordSize * i);
    idx[5] = static_cast<u8>(recordCrc >> 8);
    idx[6] = static_cast<u8>(recordCrc);
  }
  u16 crc = 0;
  // Covers the header and the index. The records are covered through their own CRCs, which sit in
  // the index, so those entries must be complete before this step.
  Crc16(block.data(), headerEnd - 2, &crc);
  block[headerEnd - 2] = static_cast<u8>(crc >> 8);
  block[headerEnd - 1] = static_cast<u8>(crc);
  u32 written = 0;
  if (!plat::WriteFile(file, block.data(), static_cast<u32>(block.size()), &written) || written != block.size())
    return kWriteFailed;
  return kOk;
}

u32 CMosaicArea::SaveToFile(std::u16string_view path) const {
  plat::File f;
  if (!f.Open(path, plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::CreateAlways)) return kOpenFailed;
  return SaveToHandle(f.Get());
}

bool CMosaicArea::RemoveAt(u32 index) {
  if (index >= entries_.size()) return false;
  entries_.erase(entries_.begin() + index);
  return true;
}

i32 CMosaicArea::HitTest(i32 x, i32 y) const {
  // Walks backward so that the area added last wins where several overlap. The right and bottom
  // edges do not count as hits.
  for (size_t i = entries_.size(); i-- > 0;) {
    MosaicArea a;
    a.kind = entries_[i].kind;
    std::copy(entries_[i].values, entries_[i].values + 4, a.values);
    const Rect b = MosaicBounds(a);
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return static_cast<i32>(i);
  }
  return -1;
}

u32 CMosaicArea::Append(const CMosaicArea& other) {
  // Adding to the list while walking it could move its storage and invalidate the loop, so
  // appending a list to itself is refused. If a later area fails, those already added stay.
  if (&other == this) return kBadArgument;
  for (const Entry& e : other.entries_)
    if (u32 r = AddArea(e.kind, e.values); r != kOk) return r;
  return kOk;
}

// ------------------------------------------------------------- COxMosaicArea

u32 COxMosaicArea::Create(u32 poolSize, i32 width, i32 height) {
  if (width < 0 || height < 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kBadArgument;
  }
  // Creating again drops the earlier areas and pool. Negative sizes are refused before this, so
  // such a call leaves the old contents alone.
  Destroy();
  head_ = new (std::nothrow) CChain();
  bool ok = head_ != nullptr;
  try {
    // Room for all the pointers is reserved up front, so returning nodes later needs no
    // allocation.
    if (ok) pool_.reserve(poolSize);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  for (u32 i = 0; ok && i < poolSize; ++i) {
    Node* n = new (std::nothrow) Node();
    if (n == nullptr) {
      ok = false;
    } else {
      pool_.push_back(n);
    }
  }
  if (!ok) {
    // The nodes made so far are already in pool_, so Destroy frees a half-built pool too.
    Destroy();
    TraceLog(LW_HERE, kTraceError, u"error");
    return kOutOfMemory;
  }
  poolCapacity_ = poolSize;
  width_ = width;
  height_ = height;
  return kOk;
}

void COxMosaicArea::Destroy() {
  // Linked areas must go first, while head_ still exists: they move into the pool or are deleted,
  // and the loop below frees the pooled ones.
  ReleaseAreas();
  for (Node* n : pool_) delete n;
  pool_.clear();
  pool_.shrink_to_fit();
  poolCapacity_ = 0;
  delete head_;
  head_ = nullptr;
}

COxMosaicArea::Node* COxMosaicArea::TakeNode() {
  if (!pool_.empty()) {
    Node* n = pool_.back();
    pool_.pop_back();
    return n;
  }
  // An empty pool is no limit on the number of areas; further nodes come from the heap. With a
  // pool of 2 and 3 areas, releasing them puts two nodes into the pool and deletes the third.
  return new (std::nothrow) Node();
}

void COxMosaicArea::GiveBack(Node* node) {
  node->Unlink();
  if (pool_.size() < poolCapacity_) {
    pool_.push_back(node);  // capacity reserved at Create: no allocation
  } else {
    delete node;
  }
}

u32 COxMosaicArea::AddArea(const MosaicArea* area) {
  if (area == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kBadArgument;
  }
  if (head_ == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kNotCreated;
  }
  const Rect b = MosaicBounds(*area);
  // An area beyond the surface is left out but still answers kOk, so success does not mean the
  // count grew. One that ends at 0 is dropped, while one that starts exactly at width_ is kept.
  if (b.right <= 0 || b.bottom <= 0 || b.left > width_ || b.top > height_) return kOk;
  Node* n = TakeNode();
  if (n == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kOutOfMemory;
  }
  n->area = *area;
  head_->Link(n, true);
  return kOk;
}

void COxMosaicArea::ReleaseAreas() {
  // Each GiveBack unlinks the node behind the head, so the loop ends when the head stands alone.
  if (head_ == nullptr) return;
  while (head_->IsLinked()) GiveBack(static_cast<Node*>(head_->Next()));
}

u32 COxMosaicArea::GetAreaCount() const { return head_ != nullptr ? head_->Count() : 0; }

const COxMosaicArea::Node* COxMosaicArea::First() const {
  return head_ != nullptr && head_->IsLinked() ? static_cast<const Node*>(head_->Next()) : nullptr;
}

const COxMosaicArea::Node* COxMosaicArea::NextOf(const Node* node) const {
  // The chain is a ring closed by head_, which carries no area, so reaching it again means the
  // end.
  if (node == nullptr || node->Next() == head_) return nullptr;
  return static_cast<const Node*>(node->Next());
}

std::vector<MosaicArea> COxMosaicArea::GetAreas() const {
  std::vector<MosaicArea> out;
  for (const Node* n = First(); n != nullptr; n = NextOf(n)) out.push_back(n->area);
  return out;
}

u32 COxMosaicArea::SetFromMosaicArea(const CMosaicArea* source, const Rect* clip) {
  // The old areas go before the source is checked, so a null source leaves this list empty.
  ReleaseAreas();
  if (source == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kBadArgument;
  }
  if (head_ == nullptr) return kNotCreated;
  for (u32 i = 0; i < source->GetCount(); ++i) {
    const CMosaicArea::Entry* e = source->GetEntry(i);
    MosaicArea a;
    a.kind = e->kind;
    std::copy(e->values, e->values + 4, a.values);
    if (clip != nullptr && OutsideClip(MosaicBounds(a), *clip)) continue;
    if (u32 r = AddArea(&a); r != kOk) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return r;
    }
  }
  return kOk;
}

u32 COxMosaicArea::CopyFrom(const COxMosaicArea* source, const Rect* clip) {
  // Must be tested before the release below, which would otherwise empty the source.
  if (source == this) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kBadArgument;
  }
  ReleaseAreas();
  if (source == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kBadArgument;
  }
  if (!source->IsCreated()) return kNotCreated;
  for (const Node* n = source->First(); n != nullptr; n = source->NextOf(n)) {
    if (clip != nullptr && OutsideClip(MosaicBounds(n->area), *clip)) continue;
    // The area is copied into a node of this list, so the two chains share none. After a failure
    // the areas copied so far remain.
    if (u32 r = AddArea(&n->area); r != kOk) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return r;
    }
  }
  return kOk;
}

// Nodes stay linked to their own head, so exchanging the pointers moves whole chains without
// copying an area. poolCapacity_ must travel with pool_, because GiveBack relies on that vector's
// reserved room.
void COxMosaicArea::Swap(COxMosaicArea& other) {
  std::swap(head_, other.head_);
  std::swap(pool_, other.pool_);
  std::swap(poolCapacity_, other.poolCapacity_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
}

void COxMosaicArea::RemoveInside(const Rect& rect) {
  if (head_ == nullptr) return;
  for (CChain* c = head_->Next(); c != head_;) {
    // Fetched first, because GiveBack unlinks the node and may delete it.
    CChain* next = c->Next();
    const Rect b = MosaicBounds(static_cast<Node*>(c)->area);
    // Only areas wholly within the rectangle go, shared edges included. For a rectangle from 0 to
    // 100, an area from 90 to 110 stays.
    if (b.left >= rect.left && b.top >= rect.top && b.right <= rect.right && b.bottom <= rect.bottom)
      GiveBack(static_cast<Node*>(c));
    c = next;
  }
}

bool AppendMosaicAreasOffset(COxMosaicArea* target, const COxMosaicArea* source, const Rect* clip, i32 dx, i32 dy) {
  if (target == nullptr || source == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (auto* n = source->First(); n != nullptr; n = source->NextOf(n)) {
    // Rectangles are passed over without an error.
    if (n->area.kind != kEllipse) continue;
    MosaicArea a = n->area;
    // Added as unsigned values, so an overflow wraps instead of being undefined.
    a.values[0] = static_cast<i32>(static_cast<u32>(a.values[0]) + static_cast<u32>(dx));
    a.values[1] = static_cast<i32>(static_cast<u32>(a.values[1]) + static_cast<u32>(dy));
    // The clip is tested against the moved position, not the source's.
    if (clip != nullptr && OutsideClip(MosaicBounds(a), *clip)) continue;
    if (target->AddArea(&a) != kOk) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  return true;
}

bool AppendMosaicAreasTransformed(COxMosaicArea* target, const COxMosaicArea* source, const Rect* clip, i32 dx,
                                  i32 dy, float cx, float cy, float sx, float sy, float angle) {
  if (target == nullptr || source == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const float s = static_cast<float>(std::sin(-static_cast<double>(angle)));
  const float c = static_cast<float>(std::cos(-static_cast<double>(angle)));
  // Both radii grow by the larger factor, so the ellipse keeps its proportions even when sx and sy
  // differ: radii 10 and 20 with factors 2 and 1 become 20 and 40.
  const float scale = std::max(sx, sy);
  for (auto* n = source->First(); n != nullptr; n = source->NextOf(n)) {
    if (n->area.kind != kEllipse) continue;
    MosaicArea a = n->area;
    // The centre is scaled about (cx, cy), turned as in RotateMosaicPoint, then moved by (dx, dy).
    // With cx = cy = 100, both factors 2, no angle and dx = 10, dy = 0, a centre at (110, 100)
    // lands at (130, 100).
    const float px = (static_cast<float>(a.values[0]) - cx) * sx;
    const float py = (static_cast<float>(a.values[1]) - cy) * sy;
    // The pivot and the turned offset are truncated separately before the sum, so 10.5 and 0.5
    // give 10, not 11.
    a.values[0] = static_cast<i32>(static_cast<u32>(dx) + static_cast<u32>(TruncToI32(cx)) +
                                   static_cast<u32>(TruncToI32(s * py + c * px)));
    a.values[1] = static_cast<i32>(static_cast<u32>(dy) + static_cast<u32>(TruncToI32(cy)) +
                                   static_cast<u32>(TruncToI32(c * py - s * px)));
    a.values[2] = TruncToI32(static_cast<float>(a.values[2]) * scale);
    a.values[3] = TruncToI32(static_cast<float>(a.values[3]) * scale);
    // The turn is only recorded here; MosaicBounds does not use it, so the clip test below sees
    // the unrotated box.
    a.rotation += angle;
    if (clip != nullptr && OutsideClip(MosaicBounds(a), *clip)) continue;
    if (target->AddArea(&a) != kOk) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  return true;
}
