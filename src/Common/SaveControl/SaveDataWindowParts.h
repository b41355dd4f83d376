#pragma once
// The pieces of the save window: page and slot arithmetic with the slot
// names, the help-line texts, the focus animation of an item, the rectangle
// motion of a framed window, the looks of plain buttons and of slot buttons
// (built from the skin tables), and a slot panel with its thumbnail and
// three text lines.
#include <memory>
#include <string>
#include <vector>

#include "Common/SaveControl/SaveDataInfo.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/WindowControl/PolyWindow.h"
#include "Lib/app/DebugHierarchy.h"

class CVTexture;
class CSTexture;

namespace savewin {

constexpr u32 kSlots = 10;
constexpr u32 kNumberedPages = 10;
constexpr u32 kAutoPage = 10, kQuickPage = 11, kPages = 12;
constexpr u32 kNumberedRecords = 100, kRecords = 120;
constexpr u32 kItems = 28;
// Item ids.
constexpr u16 kModeItem = 0, kFirstSlotItem = 1, kLastSlotItem = 10, kFirstTabItem = 11, kAutoTabItem = 21,
              kQuickTabItem = 22, kQuitItem = 23, kTitleItem = 24, kCloseItem = 25, kPrevItem = 26, kNextItem = 27;
constexpr u16 kFormItemId = 1100;

// Pages in a mode: 10 in save mode, 12 in load mode.
u32 PageCount(u32 mode);
// The page the window opens on from the remembered one.
u32 OpeningPage(i32 remembered, u32 mode);
// Where a record of the 120 lies: 0..99 numbered, 100..109 automatic, 110..119 quick.
u32 RecordIndex(u32 page, u32 slot);
// "no" / "auto" / "quick" and the number of slot `slot` of `page`.
const char16_t* SlotPrefix(u32 page);
u32 SlotNumber(u32 page, u32 slot);
// "%s.%02u" of the prefix and the number.
std::u16string SlotName(u32 page, u32 slot);
// The file index a numbered slot stands for (pages 0..9).
inline u32 NumberedFileIndex(u32 page, u32 slot) { return 10 * page + slot + 1; }
// The help line of an item: `toMode` is the mode button's target, `hasSave`
// whether the slot's file exists (save mode's "上書き").
std::u16string HelpText(u16 item, u32 mode, u32 page, u32 toMode, bool hasSave);
// The place of an item (ids 0..27).
Rect ItemRect(u16 item);

}  // namespace savewin

// The animation of an item's focus look: alpha and scale over nine states.
class CFocusAnimation {
 public:
  static constexpr u32 kStates = 9;
  // Kind 0 none, 1 focused, 2 pressed.
  void SetKind(u32 kind);
  u32 Kind() const { return kind_; }
  HRESULT SetState(u32 state);
  u32 State() const { return state_; }
  void Advance(u32 ms);
  u8 Alpha() const { return alpha_; }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }

 private:
  using Handler = bool (CFocusAnimation::*)(u32 ms);
  static const Handler kHandlers[kStates];
  bool Idle(u32 ms);
  bool ZoomStart(u32 ms);
  bool Zooming(u32 ms);
  bool PulseStart(u32 ms);
  bool Pulsing(u32 ms);
  bool HoldStart(u32 ms);
  bool Holding(u32 ms);
  bool FadeStart(u32 ms);
  bool Fading(u32 ms);

  u32 kind_ = 0;
  u32 time_ = 0;
  u32 phase_ = 0;
  u8 alpha_ = 0;
  float scaleX_ = 1, scaleY_ = 1;
  u32 state_ = 0;
};

struct SaveWindowRect {
  i32 x = 0, y = 0, width = 0, height = 0;
  friend constexpr bool operator==(const SaveWindowRect&, const SaveWindowRect&) = default;
};

// A framed window's rectangle over time: opening grows it from where it is
// to its full rectangle, closing shrinks it to the full rectangle's corner.
class CSaveDataWindowMotion {
 public:
  static constexpr u32 kMotionMs = 200;
  enum Kind : u32 { Idle = 0, Open = 1, Close = 2 };
  void SetFull(const SaveWindowRect& full) { full_ = full; }
  void StartOpen();
  void StartClose();
  // Advances; `jump` ends a running motion at once.
  void Advance(u32 ms, bool jump);
  const SaveWindowRect& Current() const { return current_; }
  const SaveWindowRect& Full() const { return full_; }
  u32 MotionKind() const { return kind_; }

 private:
  void Start(u32 kind, const SaveWindowRect& to);
  SaveWindowRect full_{}, from_{}, to_{}, current_{};
  u32 elapsed_ = 0, total_ = 0;
  u32 kind_ = Idle;
};

// The texture rectangles of a plain button: the base look of the idle and of
// the focused and pressed states, and a label per focus kind.
class CSaveDataButtonB {
 public:
  Rect base[2]{};
  Rect label[3]{};
  // Base of the focus kind, then its label (scaled and faded by the focus
  // animation for kinds 1 and 2); tinted 0x808080 when disabled. A current
  // item (the tab of the page on show) keeps the active base and the
  // pressed label whatever its focus, so the page in view is marked.
  HRESULT Draw(CVTexture* texture, const Rect& place, const CFocusAnimation& focus, bool disabled, u8 alpha,
               bool current = false) const;
};

// One layer record of a slot skin.
struct SaveSlotLayer {
  static constexpr u32 kFrameTag = 196, kPictureTag = 28;
  u32 tag = kPictureTag;
  i32 x = 0, y = 0;  // offset in the slot
  i32 width = 0, height = 0;  // the frame's size (frames)
  float scaleX = 1, scaleY = 1;  // frames
  u32 frame = 0;  // frame description (frames)
  Rect source{};  // texture rectangle (pictures)
  u32 spriteFlags = 0;  // pictures
};
struct SaveSlotSkin {
  const SaveSlotLayer* back = nullptr;
  u32 backCount = 0;
  const SaveSlotLayer* highlight = nullptr;
  u32 highlightCount = 0;
  const SaveSlotLayer* front = nullptr;
  u32 frontCount = 0;
};
// The built-in slot skin of a mode.
const SaveSlotSkin& SlotSkinOf(u32 mode);
// The nine-part layout of a frame description over the window's texture.
PolyWindowLayout SaveWindowFrameLayout(u32 frame, CVTexture* texture);

// A slot button's skin: three lists of layers made from a skin's records.
class CSaveDataButton {
 public:
  CSaveDataButton() = default;
  CSaveDataButton(const CSaveDataButton&) = delete;
  CSaveDataButton& operator=(const CSaveDataButton&) = delete;
  // Deletes the framed windows of the old layers first.
  HRESULT Build(const SaveSlotSkin& skin, CVTexture* texture);
  void Clear();
  // Back layers, highlight layers (k = 63 pressed, blink / 4 focused) and front layers.
  HRESULT Draw(i32 x, i32 y, u32 focusKind, u16 blink, u8 alpha);
  u32 LayerCount() const { return static_cast<u32>(back_.size() + highlight_.size() + front_.size()); }

 private:
  struct Layer {
    SaveSlotLayer record;
    std::unique_ptr<CPolyWindow> frame;
  };
  HRESULT BuildList(const SaveSlotLayer* records, u32 count, std::vector<Layer>* out);
  HRESULT DrawList(std::vector<Layer>& layers, i32 x, i32 y, u8 alpha);
  CVTexture* texture_ = nullptr;
  std::vector<Layer> back_, highlight_, front_;
};

// One slot panel: the thumbnail (a 256x256 video texture fed from a system
// texture), a small glyph atlas of its own and three text lines.
class CSaveDataContent : public CDebugHierarchy {
 public:
  static constexpr u32 kGlyphSize = 256, kThumbnailTexture = 256;
  CSaveDataContent() = default;
  ~CSaveDataContent() override;
  CSaveDataContent(const CSaveDataContent&) = delete;
  CSaveDataContent& operator=(const CSaveDataContent&) = delete;

  HRESULT Create();
  void Release();
  void ClearTexts();
  // Fills the texts and the thumbnail from a record; `ring` picks the ring colour.
  HRESULT Show(const CSaveDataInfo2& record, u32 page, u32 slot);
  // Texts at (x + 224, y + 20) and (x + 224, y + 85), the thumbnail at (x + 24, y + 9) when shown.
  HRESULT Draw(i32 x, i32 y, u8 alpha, bool withThumbnail);

  const std::u16string& NameText() const { return name_; }
  const std::u16string& PlayTimeText() const { return playTime_; }
  const std::u16string& SaveTimeText() const { return saveTime_; }
  COLORREF Colour() const { return colour_; }
  CVTexture* Thumbnail() const { return video_; }

 private:
  HRESULT SetLine(CTextField& field, const std::u16string& text, u32 charFlags, u32 fieldFlags);
  CSTexture* system_ = nullptr;
  CVTexture* video_ = nullptr;
  CTextFieldCharTextureBuffer glyphs_;
  CTextField fields_[3];
  std::u16string name_, playTime_, saveTime_;
  COLORREF colour_ = 0xFFFFFF;
  bool created_ = false;
};

// The text record of the slot lines and the help line: font 0, size 14,
// an outline of one pixel in black.
TextFieldText SaveWindowLineStyle(const char16_t* text, COLORREF colour, u32 charFlags);
