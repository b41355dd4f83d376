#pragma once
// The records of one window skin: how the message window, its name plate and
// its face window look (frame layers, text settings, sizes), where the name
// plate and the face window sit in the message window's rectangle, the image
// set the pictures come from, and the wait icons. The skin file fills them;
// the renderers and the message window read them. Records are plain values
// and are copied whole.
#include <memory>
#include <vector>

#include "platform/base/Types.h"

namespace AdvWindow {

// A placement along one axis: begin + offset, centre + offset or end + offset.
struct SkinAlignRecord {
  u32 alignment = 0;  // 0 begin, 1 centre, 2 end
  i32 offset = 0;
};
namespace skinalign {
constexpr u32 Begin = 0, Center = 1, End = 2;
}

// The text settings of a window.
struct SkinTextInfo {
  i32 marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  i32 fontFace = 0;
  i16 textFontSize = 1;
  i16 textFontWeight = 0;
  i16 rubyFontSize = 1;
  i16 rubyFontWeight = 0;
  i16 lineSpace = 0;
  i16 lineHeight = 0;  // -1: the font's own
  i16 charSpace = 0;
  i16 charAlign = 0;  // 56 start, 57 centre, 58 end, 59 distribute
  i16 charFeedTime = -1;      // negative: the player's text speed
  i16 pageFeedBaseTime = -1;  // negative: the player's setting
  i16 pageFeedCharTime = -1;  // negative: the player's setting
};

namespace skinlayer {
constexpr u32 Variable = 0, Fixed = 1;
constexpr u32 kStateCount = 8;  // Ready, Select, Hold, Disable, and the four Checked states
}  // namespace skinlayer

struct SkinPartRecord {
  i32 srcX = 0, srcY = 0;
  u32 mode = 0;  // bits 0-1 horizontal, bits 4-5 vertical sizing
};

// One frame layer: a nine-part frame that follows the window's size
// (Variable) or one picture cell placed at an anchor (Fixed).
struct SkinLayerRecord {
  u32 kind = skinlayer::Variable;
  SkinAlignRecord marginLeft, marginTop, marginRight, marginBottom;  // Fixed uses left and top
  i32 maxWidth = -1, maxHeight = -1;  // Variable; -1: the framed window's own
  i32 minWidth = -1, minHeight = -1;
  u32 opacity = 0;  // 0 base, 1 frame, 2..257 fixed opacity code - 2
  u32 blend = 0;    // 0 Normal, 1 Add, 2 Sub, 3 Multi
  i32 image = 0;
  Point stateOffsets[skinlayer::kStateCount];
  // Variable: frame sizes and the nine parts (top-left, top-right,
  // bottom-left, bottom-right, top, bottom, left, right, centre).
  i32 leftWidth = 0, rightWidth = 0, topHeight = 0, bottomHeight = 0, centerWidth = 0, centerHeight = 0;
  SkinPartRecord parts[9];
  // Fixed: the cell.
  i32 cellX = 0, cellY = 0, cellWidth = 0, cellHeight = 0;
};

namespace waitplace {
constexpr u32 Screen = 0, Window = 1, TextEnd = 2, HLeft = 0, HCenter = 0x100, HRight = 0x200, VTop = 0, VCenter = 0x10,
              VBottom = 0x20;
}
constexpr u32 kWaitIconKinds = 7;  // Push, Break, PageEnd, Auto, Skip, Fast, Voice

// One wait icon; an all-zero record (frame count 0) means none of that kind.
struct WaitIconRecord {
  u32 placement = 0;
  SkinAlignRecord marginX, marginY;
  u32 opacity = 0, blend = 0;
  i32 image = 0, cellX = 0, cellY = 0, cellWidth = 0, cellHeight = 0;
  u16 frameCount = 0, frameTime = 0;
  i32 nextCellX = 0, nextCellY = 0;
};

// Where a thing sits between begin and end.
i32 SkinAlignPosition(i32 begin, i32 end, const SkinAlignRecord& align);

// One window of a skin (message window, name plate or face window).
class CWindowSkinInfo {
 public:
  CWindowSkinInfo() = default;
  virtual ~CWindowSkinInfo() = default;
  CWindowSkinInfo(const CWindowSkinInfo&) = delete;
  CWindowSkinInfo& operator=(const CWindowSkinInfo&) = delete;

  HRESULT AddLayer(const SkinLayerRecord* layer);
  void ClearLayers() { layers_.clear(); }
  HRESULT SetTextInfo(const SkinTextInfo* info);
  HRESULT GetTextInfo(SkinTextInfo* out) const;
  // Null stores -1, -1.
  HRESULT SetMaxSize(const Size* size);
  HRESULT SetMinSize(const Size* size);
  // A negative side is refused; null stores 100, 100.
  HRESULT SetDefaultSize(const Size* size);
  HRESULT GetMaxSize(Size* out) const;
  HRESULT GetMinSize(Size* out) const;
  HRESULT GetDefaultSize(Size* out) const;
  // Sizes (not the default size), text settings and layers.
  HRESULT CopyFrom(const CWindowSkinInfo* other);
  // The automatic-mode wait of a page of `chars` characters.
  i32 GetAutoWaitTime(u32 chars) const;

  u32 LayerCount() const { return static_cast<u32>(layers_.size()); }
  const SkinLayerRecord* LayerAt(u32 i) const { return i < layers_.size() ? layers_[i].get() : nullptr; }
  const SkinTextInfo& TextInfo() const { return text_; }

 private:
  Size max_, min_, default_;
  std::vector<std::unique_ptr<SkinLayerRecord>> layers_;
  SkinTextInfo text_;
};

namespace skinoption {
constexpr u32 NameExist = 1, FaceExist = 2;
}
constexpr u32 kSkinNameUnits = 260;  // characters, without the terminator

// One skin.
class CSkinInfo {
 public:
  CSkinInfo() = default;
  virtual ~CSkinInfo() = default;
  CSkinInfo(const CSkinInfo&) = delete;
  CSkinInfo& operator=(const CSkinInfo&) = delete;

  void Reset();
  HRESULT SetImageSetName(const char16_t* name);
  const char16_t* GetImageSetName() const { return imageSet_.c_str(); }
  HRESULT CopyImageSetName(char16_t* buffer) const;
  void SetDefaultPosition(i32 x, i32 y) { defaultPosition_ = {x, y}; }
  void SetDefaultPositionFrom(const Point* p) { defaultPosition_ = p ? *p : Point{}; }
  Point GetDefaultPosition() const { return defaultPosition_; }
  HRESULT SetNamePosition(const SkinAlignRecord* x, const SkinAlignRecord* y);
  HRESULT SetFacePosition(const SkinAlignRecord* x, const SkinAlignRecord* y);
  HRESULT SetFaceOffset(const SkinAlignRecord* x, const SkinAlignRecord* y);
  HRESULT GetNamePosition(SkinAlignRecord* x, SkinAlignRecord* y) const;
  HRESULT GetFacePosition(SkinAlignRecord* x, SkinAlignRecord* y) const;
  HRESULT GetFaceOffset(SkinAlignRecord* x, SkinAlignRecord* y) const;
  void SetNameLeftMargin(i32 v) { nameLeftMargin_ = v; }
  void SetNameRightMargin(i32 v) { nameRightMargin_ = v; }
  void SetNameWidthMin(i32 v) { nameWidthMin_ = v; }
  void SetNameWidthMax(i32 v) { nameWidthMax_ = v; }
  void SetNameHeight(i32 v) { nameHeight_ = v; }
  i32 GetNameLeftMargin() const { return nameLeftMargin_; }
  i32 GetNameRightMargin() const { return nameRightMargin_; }
  i32 GetNameWidthMin() const { return nameWidthMin_; }
  i32 GetNameWidthMax() const { return nameWidthMax_; }
  i32 GetNameHeight() const { return nameHeight_; }
  void SetOptions(u32 flags) { options_ = flags; }
  u32 GetOptions() const { return options_; }
  HRESULT SetWaitIcon(bool shown, u32 kind, const WaitIconRecord* record);
  HRESULT GetWaitIcon(bool shown, u32 kind, WaitIconRecord* out) const;
  // The seven records of the shown or the hidden table, in place.
  const WaitIconRecord* WaitIcons(bool shown) const { return shown ? shownIcons_ : hiddenIcons_; }
  HRESULT CopyFrom(const CSkinInfo* other);

  CWindowSkinInfo& MessageWindow() { return message_; }
  CWindowSkinInfo& NameWindow() { return name_; }
  CWindowSkinInfo& FaceWindow() { return face_; }
  const CWindowSkinInfo& MessageWindow() const { return message_; }
  const CWindowSkinInfo& NameWindow() const { return name_; }
  const CWindowSkinInfo& FaceWindow() const { return face_; }

 private:
  static HRESULT SetPair(SkinAlignRecord* dx, SkinAlignRecord* dy, const SkinAlignRecord* x, const SkinAlignRecord* y);
  static HRESULT GetPair(const SkinAlignRecord& sx, const SkinAlignRecord& sy, SkinAlignRecord* x, SkinAlignRecord* y);

  std::u16string imageSet_;
  Point defaultPosition_;
  CWindowSkinInfo message_, name_, face_;
  SkinAlignRecord nameX_, nameY_;
  i32 nameLeftMargin_ = 0, nameRightMargin_ = 0, nameWidthMin_ = 0, nameWidthMax_ = 0, nameHeight_ = 0;
  SkinAlignRecord faceX_, faceY_, faceOffsetX_, faceOffsetY_;
  WaitIconRecord shownIcons_[kWaitIconKinds];
  WaitIconRecord hiddenIcons_[kWaitIconKinds];
  u32 options_ = 0;
};

}  // namespace AdvWindow
