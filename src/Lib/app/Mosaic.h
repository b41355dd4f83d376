#pragma once
// Mosaic areas: ellipses or rectangles of a picture that are drawn pixelated.
//
// CMosaicArea holds the areas of one picture as an image set stores them in a
// "MOZ0" block (little-endian; CRC-16 trailers big-endian):
//   "MOZ0", u32 count n (at most 1024),
//   n index entries {u8 kind, u32 record offset from the block start, u16 CRC of the record,
//   big-endian as every CRC of the block},
//   CRC-16 trailer of the header, then the 16-byte records (four i32 each).
// COxMosaicArea is the drawing-time list of areas of a picture of a given
// size, kept in pooled nodes; scene objects copy their picture's areas into it,
// moved or transformed with the object.
#include <string>
#include <string_view>
#include <vector>

#include "Lib/app/Chain.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

// One area. Ellipse: centre x, centre y, vertical radius, horizontal radius.
// Rectangle: x, y, width, height.
struct MosaicArea {
  u8 kind = 0;
  i32 values[4] = {};
  float rotation = 0;  // radians, accumulated by transformed copies
};

namespace mosaic {
constexpr u8 kEllipse = 0;
constexpr u8 kRectangle = 1;
constexpr u32 kMaxAreas = 1024;
constexpr char kMagic[4] = {'M', 'O', 'Z', '0'};
constexpr u32 kHeaderSize = 8;     // magic and count
constexpr u32 kIndexEntrySize = 7;
constexpr u32 kRecordSize = 16;

// Result codes of the mosaic readers, writers and lists.
constexpr u32 kOk = 0;
constexpr u32 kOutOfMemory = 2;
constexpr u32 kBadArgument = 3;
constexpr u32 kOpenFailed = 4;
constexpr u32 kBadMagic = 5;
constexpr u32 kBadData = 6;
constexpr u32 kShortRead = 7;
constexpr u32 kWriteFailed = 8;
constexpr u32 kNotCreated = 11;
constexpr u32 kSeekFailed = 12;
constexpr u32 kFull = 15;
}  // namespace mosaic

// {left, top, right, bottom} of an area; {0, 0, 0, 0} for an unknown kind.
Rect MosaicBounds(const MosaicArea& area);
// "circle", "rect" or "unknown".
const char16_t* MosaicKindName(u8 kind);
// "x:%d  y:%d  hr:%d  vr:%d" or "x:%d  y:%d  w:%d  h:%d".
std::u16string FormatMosaicArea(const MosaicArea& area);

// Grows an ellipse's radii (horizontal by dx, vertical by dy) or a
// rectangle's width and height; results saturate instead of wrapping.
void GrowMosaicArea(MosaicArea* area, i32 dx, i32 dy);
// An ellipse's centre or a rectangle's top-left corner.
Point GetMosaicAreaPosition(const MosaicArea& area);
void SetMosaicAreaPosition(MosaicArea* area, Point position);
// Turns (x, y) about (cx, cy) by `angle` radians the way transformed copies
// turn the centres of their areas.
void RotateMosaicPoint(float* x, float* y, float cx, float cy, float angle);

class CMosaicArea {
 public:
  struct Entry {
    u8 kind;
    i32 values[4];
  };

  CMosaicArea() = default;
  virtual ~CMosaicArea() = default;

  u32 LoadFromMemory(const u8* data, u32 size);
  // Reads a block at the file's position; offsets count from there.
  u32 LoadFromHandle(plat::FileHandle file);
  u32 LoadFromFile(std::u16string_view path);
  u32 SaveToHandle(plat::FileHandle file) const;
  u32 SaveToFile(std::u16string_view path) const;

  u32 AddArea(u8 kind, const i32 values[4]);
  void Clear() { entries_.clear(); }
  u32 GetCount() const { return static_cast<u32>(entries_.size()); }
  const Entry* GetEntry(u32 index) const { return index < entries_.size() ? &entries_[index] : nullptr; }
  bool RemoveAt(u32 index);
  // Index of the last area holding the point (ellipses by their bounds), -1 for none.
  i32 HitTest(i32 x, i32 y) const;
  u32 Append(const CMosaicArea& other);

 private:
  struct Reader;
  u32 Load(Reader& reader);
  std::vector<Entry> entries_;
};

class COxMosaicArea {
 public:
  COxMosaicArea() = default;
  virtual ~COxMosaicArea() { Destroy(); }
  COxMosaicArea(const COxMosaicArea&) = delete;
  COxMosaicArea& operator=(const COxMosaicArea&) = delete;

  u32 Create(u32 poolSize, i32 width, i32 height);
  void Destroy();
  bool IsCreated() const { return head_ != nullptr; }

  u32 AddArea(const MosaicArea* area);
  void ReleaseAreas();
  u32 GetAreaCount() const;
  u32 SetFromMosaicArea(const CMosaicArea* source, const Rect* clip);
  u32 CopyFrom(const COxMosaicArea* source, const Rect* clip);

  // The areas in order.
  std::vector<MosaicArea> GetAreas() const;
  void Swap(COxMosaicArea& other);
  // Removes the areas whose bounds lie wholly inside the rectangle.
  void RemoveInside(const Rect& rect);
  void SetSize(i32 width, i32 height) {
    width_ = width;
    height_ = height;
  }
  Size GetSize() const { return {width_, height_}; }

  // Walks the areas: for (auto* n = First(); n; n = NextOf(n)).
  struct Node : CChain {
    MosaicArea area;
  };
  const Node* First() const;
  const Node* NextOf(const Node* node) const;

 private:
  Node* TakeNode();
  void GiveBack(Node* node);

  CChain* head_ = nullptr;
  std::vector<Node*> pool_;
  u32 poolCapacity_ = 0;
  i32 width_ = 0;
  i32 height_ = 0;
};

// Adds the ellipses of `source` (rectangles are not copied) moved by (dx, dy)
// to `target`, skipping those outside the clip rectangle.
bool AppendMosaicAreasOffset(COxMosaicArea* target, const COxMosaicArea* source, const Rect* clip, i32 dx, i32 dy);
// The same with a scale (sx, sy) and a rotation by `angle` about (cx, cy), then moved by (dx, dy).
bool AppendMosaicAreasTransformed(COxMosaicArea* target, const COxMosaicArea* source, const Rect* clip, i32 dx,
                                  i32 dy, float cx, float cy, float sx, float sy, float angle);
