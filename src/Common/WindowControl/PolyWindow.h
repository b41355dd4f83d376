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
// its draw pass. Setters only mark what changed; the next Draw rebuilds,
// unless the window was built for those very values a moment before (one
// window drawn at several places or states a frame keeps those builds).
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
  // How many times the vertices were built.
  u64 Builds() const { return builds_; }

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
  // Every value a build reads besides the layout.
  struct BuildKey {
    i32 x = 0, y = 0, width = 0, height = 0;
    float originX = 0, originY = 0, scaleX = 0, scaleY = 0;
    u8 red = 0, green = 0, blue = 0, alpha = 0;
    u32 slot = 0, state = 0;
    i32 marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    const CVTexture* texture = nullptr;
    u32 textureSize = 0;
    const CTexture* mask = nullptr;
    u32 maskSize = 0;
    Rect maskRect;
    bool operator==(const BuildKey&) const = default;
  };
  // A build of a few quads kept for its values.
  struct KeptBuild {
    bool valid = false;
    BuildKey key;
    std::vector<SpriteVertex> vertices;
    std::vector<MaskedSpriteVertex> masked;
    u64 used = 0;
  };
  // The windows drawn several times a frame are small (a button's strip of
  // three quads); a band across the screen has hundreds and is drawn once.
  static constexpr u32 kKeptQuads = 32;
  static constexpr size_t kKeptBuilds = 3;
  BuildKey CurrentKey() const;
  // The current build into `k`, and what `k` held into the current arrays.
  void ExchangeBuild(KeptBuild* k);
  void ForgetBuilds();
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
  // What the current vertices were built for, and the builds kept before.
  bool builtValid_ = false;
  BuildKey builtKey_;
  KeptBuild kept_[kKeptBuilds];
  KeptBuild exchange_;
  u64 builds_ = 0, uses_ = 0;
};

// Copies of a part along one axis for its cell: fixed and stretch 1, wrap
// the cell over the part rounded up (1 when either is 0), none 0. The X form
// reads mode bits 0-1, the Y form bits 4-5.
u32 PartTileCountX(u32 mode, i32 cell, i32 part);
u32 PartTileCountY(u32 mode, i32 cell, i32 part);
