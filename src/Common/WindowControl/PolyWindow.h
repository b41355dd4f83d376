#pragma once
// A rectangular window of any size drawn from one texture holding nine image
// parts (four corners, four edges, a centre). Each part fills its cell once,
// stretched, or repeated; image states of the window (normal, highlighted,
// ...) shift every part's source position; the window can be anchored at a
// pivot, scaled, tinted, faded and blended, and a second texture (a copy of
// the screen) can be drawn through the window's shape first.
//
// A plain member of the screens that use it: the owner calls Setup once,
// changes position, size, state or alpha as it animates and calls Draw in
// its draw pass. Setters only mark what changed; the next Draw rebuilds.
#include <vector>

#include "Common/DirectGraphics/DrawSprite.h"
#include "platform/base/Types.h"

class CGraphics;
class CVTexture;
class CTexture;

// Mode flags of a part.
namespace polymode {
constexpr u32 Fixed = 0, Stretch = 1, Wrap = 2, None = 3;  // horizontal (bits 0-1)
constexpr u32 VFixed = 0x00, VStretch = 0x10, VWrap = 0x20, VNone = 0x30;  // vertical (bits 4-5)
constexpr u32 Hidden = 0x10000000u;
}  // namespace polymode

// Part order.
namespace polypart {
constexpr u32 TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3, Top = 4, Bottom = 5, Left = 6, Right = 7,
              Center = 8, Count = 9;
}

struct PolyWindowPart {
  i32 srcX = 0, srcY = 0;
  u32 mode = 0;
};

struct PolyWindowLayout {
  i32 leftWidth = 0, rightWidth = 0, topHeight = 0, bottomHeight = 0, centerWidth = 0, centerHeight = 0;
  PolyWindowPart parts[polypart::Count];
  const Point* stateOffsets = nullptr;
  u32 stateCount = 0;
  i32 minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;  // negative: the default
  i32 marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  CVTexture* texture = nullptr;
};

struct PolyWindowRectF {
  float left = 0, top = 0, right = 0, bottom = 0;
};

class CPolyWindow {
 public:
  CPolyWindow() = default;
  virtual ~CPolyWindow();
  CPolyWindow(const CPolyWindow&) = delete;
  CPolyWindow& operator=(const CPolyWindow&) = delete;

  HRESULT Setup(const PolyWindowLayout* layout);
  HRESULT GetLayout(PolyWindowLayout* out) const;
  HRESULT SetPosition(i32 x, i32 y);
  HRESULT SetPositionFrom(const Point* p);
  HRESULT SetSize(i32 width, i32 height);
  HRESULT SetSizeFrom(const Point* p);
  HRESULT SetMinSize(i32 width, i32 height);
  HRESULT SetMinSizeFrom(const Point* p);
  HRESULT SetMaxSize(i32 width, i32 height);
  HRESULT SetMaxSizeFrom(const Point* p);
  HRESULT SetAreaMargin(i32 left, i32 top, i32 right, i32 bottom);
  HRESULT SetAreaMarginFrom(const Rect* r);
  HRESULT SetOrigin(float x, float y);
  HRESULT SetOriginFrom(const PolyWindowRectF* p);
  HRESULT SetScale(float x, float y);
  HRESULT SetScaleFrom(const PolyWindowRectF* p);
  HRESULT SetColor(u8 red, u8 green, u8 blue);
  HRESULT SetColorRef(u32 colorRef);
  HRESULT SetColorArgb(u32 argb);
  HRESULT SetAlpha(u8 alpha);
  HRESULT SetBlendMode(u32 slot);
  HRESULT SetStatus(u32 state);
  HRESULT SetTexture(CVTexture* texture);
  HRESULT SetMaskTexture(CTexture* texture, const Rect* source, u8 alpha);
  HRESULT GetBounds(PolyWindowRectF* out) const;
  HRESULT Update();
  HRESULT Draw(CGraphics* graphics, const Rect* viewport);
  void Release();

  i32 Width() const { return width_; }
  i32 Height() const { return height_; }
  u32 VertexCount() const { return vertexCount_; }
  u32 TriangleCount() const { return triangleCount_; }
  u32 QuadCapacity() const { return quadCapacity_; }
  const SpriteVertex* Vertices() const { return vertices_.data(); }
  const MaskedSpriteVertex* MaskedVertices() const { return masked_.data(); }
  u32 Marks() const { return marks_; }

  // Change marks.
  static constexpr u32 kMarkColor = 0x1, kMarkArrays = 0x2, kMarkPosition = 0x4, kMarkSize = 0x8,
                       kMarkOrigin = 0x10, kMarkScale = 0x20, kMarkState = 0x40, kMarkMargins = 0x80,
                       kMarkMask = 0x100, kMarkTexture = 0x200;

 private:
  struct Split {
    i32 col[3], row[3];
  };
  // Sets a value the vertices are built from, marking it only when it
  // changes: the screens set position, size and alpha every frame whether
  // they changed or not, and a rebuild from the same values is left out.
  template <class T>
  void Change(T* value, T to, u32 mark) {
    if (*value == to) return;
    *value = to;
    marks_ |= mark;
  }
  HRESULT AllocateBuffers();
  HRESULT Build();
  Split SplitPolyWindowArea(i32 innerWidth, i32 innerHeight) const;
  Size PartSize(u32 part) const;
  u32 CountPolyWindowQuads() const;

  PolyWindowLayout layout_;
  std::vector<Point> offsets_;
  bool hasLayout_ = false;
  i32 x_ = 0, y_ = 0;
  i32 width_ = 0, height_ = 0;
  i32 frameMinWidth_ = 0, frameMinHeight_ = 0;
  float originX_ = 0, originY_ = 0;
  float scaleX_ = 1, scaleY_ = 1;
  u8 red_ = 255, green_ = 255, blue_ = 255, alpha_ = 255;
  u32 slot_ = 0;
  u32 state_ = 0;
  CTexture* mask_ = nullptr;
  Rect maskRect_;
  u8 maskAlpha_ = 255;
  std::vector<SpriteVertex> vertices_;
  std::vector<MaskedSpriteVertex> masked_;
  std::vector<u16> indices_;
  u32 quadCapacity_ = 0;
  u32 vertexCount_ = 0, triangleCount_ = 0;
  u32 marks_ = 0;
};

// Copies of a part along one axis for its cell: fixed and stretch 1, wrap
// the cell over the part rounded up (1 when either is 0), none 0. The X form
// reads mode bits 0-1, the Y form bits 4-5.
u32 PartTileCountX(u32 mode, i32 cell, i32 part);
u32 PartTileCountY(u32 mode, i32 cell, i32 part);
