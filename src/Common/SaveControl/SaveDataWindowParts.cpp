/*
 * Supplies the pieces from which the save window is put together: page and slot numbering, help
 * texts, item rectangles, the focus animation, the window's open and close motion, and the drawing
 * of buttons and slots. The animation and motion classes hold only state that their Advance calls
 * move on by elapsed milliseconds; drawing code reads the result. A slot is drawn in two parts:
 * CSaveDataButton paints the frame, highlight and picture well, and CSaveDataContent paints the
 * texts and thumbnail over them. Both must be prepared first, with Build and with Create followed
 * by Show.
 */
#include "Common/SaveControl/SaveDataWindowParts.h"

#include <algorithm>
#include <cmath>

#include "Common/SaveControl/SaveDataWindow.h"

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/SaveControl/SaveDataWindowImage.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/posix/Clock.h"

using namespace savewinimage;

namespace savewin {

// Save mode offers the numbered pages alone, so the automatic and quick pages cannot be reached
// for saving by paging.
u32 PageCount(u32 mode) { return mode == ModeSave ? kNumberedPages : kPages; }

// The remembered page may come from another mode or be out of range. A quick page remembered from
// loading, for instance, does not exist in save mode, and the window then opens on page 0.
u32 OpeningPage(i32 remembered, u32 mode) {
  if (remembered < 0 || remembered >= static_cast<i32>(kPages)) return 0;
  const u32 page = static_cast<u32>(remembered);
  return page >= PageCount(mode) ? 0 : page;
}

// Records lie page after page without gaps, so slot 0 of page 2 comes right after the last slot of
// page 1.
u32 RecordIndex(u32 page, u32 slot) { return page * kSlots + slot; }

const char16_t* SlotPrefix(u32 page) {
  if (page == kAutoPage) return u"auto";
  if (page == kQuickPage) return u"quick";
  return u"no";
}

// Numbered pages take their number from the file index, which depends on page and slot. The
// automatic and quick pages count from 1 by slot alone, so their first slot is "auto.01" or
// "quick.01".
u32 SlotNumber(u32 page, u32 slot) { return page < kNumberedPages ? NumberedFileIndex(page, slot) : slot + 1; }

std::u16string SlotName(u32 page, u32 slot) {
  return plat::FormatString(u"%s.%02u", SlotPrefix(page), SlotNumber(page, slot));
}

namespace {
std::u16string PageRange(const char16_t* format, u32 page) {
  return plat::FormatString(format, SlotName(page, 0).c_str(), SlotName(page, kSlots - 1).c_str());
}
}  // namespace

// The mode button's text depends on toMode, the mode it would switch to, while the rest goes by
// the current mode. hasSave matters only for slots in save mode, where it adds the word for
// overwriting. An item without a text gives an empty string.
std::u16string HelpText(u16 item, u32 mode, u32 page, u32 toMode, bool hasSave) {
  const u32 pages = PageCount(mode);
  if (item == kModeItem) return toMode == ModeSave ? u"セーブモードに切り替えます。" : u"ロードモードに切り替えます。";
  if (item >= kFirstSlotItem && item <= kLastSlotItem) {
    const std::u16string name = SlotName(page, item - kFirstSlotItem);
    if (mode == ModeSave) {
      return plat::FormatString(u"データ %s に今迄のプレイ内容を%s保存します。", name.c_str(), hasSave ? u"上書き" : u"");
    }
    return plat::FormatString(u"データ %s からプレイを再開します。", name.c_str());
  }
  if (item >= kFirstTabItem && item <= kQuickTabItem) {
    return PageRange(u"データ %s ～ %s のあるページを表示します。", item - kFirstTabItem);
  }
  switch (item) {
    case kQuitItem: return u"ゲームを終了します。";
    case kTitleItem: return u"タイトルへ戻ります。";
    case kCloseItem: return u"セーブデータ画面を閉じます。";
    // Adding the page count before subtracting 1 keeps the unsigned sum from wrapping below zero:
    // with 10 pages, page 0 leads to (0 + 10 - 1) % 10 = 9.
    case kPrevItem: return PageRange(u"前のページ（ %s ～ %s ）に切り替えます。", (page + pages - 1) % pages);
    case kNextItem: return PageRange(u"次のページ（ %s ～ %s ）に切り替えます。", (page + 1) % pages);
    default: return u"";
  }
}

// Gives screen rectangles with right and bottom computed from width and height. An unknown item
// gets a default Rect.
Rect ItemRect(u16 item) {
  const auto at = [](i32 x, i32 y, i32 w, i32 h) { return Rect{x, y, x + w, y + h}; };
  if (item >= kFirstSlotItem && item <= kLastSlotItem) {
    const i32 s = item - kFirstSlotItem;
    // Two columns of five, filled downwards. Slot 7 is in the right column, third row: x 650, y
    // 100 + 122 * 2 = 344. Rows are 122 apart and 120 high, which leaves a gap of 2 pixels.
    return at(s < 5 ? 58 : 650, 100 + 122 * (s % 5), 576, 120);
  }
  if (item >= kFirstTabItem && item < kAutoTabItem) return at(682 + 40 * (item - kFirstTabItem), 59, 40, 40);
  switch (item) {
    case kModeItem: return at(614, 20, 152, 40);
    case kAutoTabItem: return at(1082, 59, 72, 40);
    case kQuickTabItem: return at(1154, 59, 72, 40);
    case kQuitItem: return at(1073, 20, 152, 40);
    case kTitleItem: return at(920, 20, 152, 40);
    case kCloseItem: return at(767, 20, 152, 40);
    case kPrevItem: return at(6, 341, 40, 40);
    case kNextItem: return at(1242, 341, 40, 40);
    default: return Rect{};
  }
}

}  // namespace savewin

// ---- focus animation ----

const CFocusAnimation::Handler CFocusAnimation::kHandlers[kStates] = {
    &CFocusAnimation::Idle,     &CFocusAnimation::ZoomStart, &CFocusAnimation::Zooming,
    &CFocusAnimation::PulseStart, &CFocusAnimation::Pulsing, &CFocusAnimation::HoldStart,
    &CFocusAnimation::Holding,  &CFocusAnimation::FadeStart, &CFocusAnimation::Fading};

// Picks the starting state for a change of focus. Losing the focus starts the fade, gaining it
// from nothing starts the zoom, and a change between two non-zero kinds skips the zoom and goes
// straight to pulsing or holding. A call restarts the state even if the kind is the same as
// before.
void CFocusAnimation::SetKind(u32 kind) {
  const u32 previous = kind_;
  kind_ = kind;
  if (kind == 0) {
    state_ = 7;
  } else if (previous == 0) {
    state_ = 1;
  } else {
    state_ = kind == 1 ? 3 : 5;
  }
}

HRESULT CFocusAnimation::SetState(u32 state) {
  if (state >= kStates) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  state_ = state;
  return hr::Ok;
}

// Runs the handler of the current state. A handler that returns true has only set things up and
// wants its successor to run at once with the same ms, as ZoomStart does for Zooming. The loop
// bound stops a chain of such states from running on for ever.
void CFocusAnimation::Advance(u32 ms) {
  // The instant states hand on to the next one within the same step.
  for (u32 guard = 0; guard < kStates; ++guard) {
    // A state outside the table is treated as Idle instead of being used as an index.
    const Handler handler = state_ < kStates ? kHandlers[state_] : &CFocusAnimation::Idle;
    if (!(this->*handler)(ms)) break;
  }
}

bool CFocusAnimation::Idle(u32) { return false; }

bool CFocusAnimation::ZoomStart(u32) {
  alpha_ = 0;
  scaleX_ = scaleY_ = 1.2f;
  time_ = 0;
  state_ = 2;
  return true;
}

// Lasts 100 ms, while alpha rises from 0 to 255 and the scale falls from 1.2 to 1. At 50 ms alpha
// is 50 * 255 / 100 = 127 and the scale is 1.1. Afterwards kind 2 holds and other kinds pulse.
bool CFocusAnimation::Zooming(u32 ms) {
  time_ = std::min(time_ + ms, 100u);
  alpha_ = static_cast<u8>(time_ * 255 / 100);
  scaleX_ = scaleY_ = 1.2f - 0.2f * static_cast<float>(time_) / 100.0f;
  if (time_ >= 100) state_ = kind_ == 2 ? 5 : 3;
  return false;
}

// Returns false, so the label stands at full alpha for this step and the wave begins with the next
// one.
bool CFocusAnimation::PulseStart(u32) {
  alpha_ = 255;
  scaleX_ = scaleY_ = 1;
  phase_ = 0;
  state_ = 4;
  return false;
}

// A cosine with a period of 1300 ms. It begins at 255, which joins on to PulseStart without a
// jump, reaches 0 at 650 ms and is back at the top at 1300. The remainder keeps the phase bounded
// and carries surplus time into the next round.
bool CFocusAnimation::Pulsing(u32 ms) {
  phase_ = (phase_ + ms) % 1300;
  const double wave = 0.5 + 0.5 * std::cos(2.0 * 3.14159265358979 * phase_ / 1300.0);
  alpha_ = static_cast<u8>(wave * 255.0);
  return false;
}

bool CFocusAnimation::HoldStart(u32) {
  alpha_ = 255;
  scaleX_ = scaleY_ = 1;
  state_ = 6;
  return false;
}

bool CFocusAnimation::Holding(u32) { return false; }

bool CFocusAnimation::FadeStart(u32) {
  time_ = 0;
  state_ = 8;
  return true;
}

// Counts down from 255 over 100 ms; at 25 ms alpha is 255 - 63 = 192. The scale is left as the
// previous state had it.
bool CFocusAnimation::Fading(u32 ms) {
  time_ = std::min(time_ + ms, 100u);
  alpha_ = static_cast<u8>(255 - time_ * 255 / 100);
  if (time_ >= 100) state_ = 0;
  return false;
}

// ---- window motion ----

void CSaveDataWindowMotion::Start(u32 kind, const SaveWindowRect& to) {
  // Starts from where the window is now, not from where the last motion was meant to end, so
  // closing during the opening continues from the size reached.
  from_ = current_;
  to_ = to;
  elapsed_ = 0;
  total_ = kMotionMs;
  kind_ = kind;
}

void CSaveDataWindowMotion::StartOpen() { Start(Open, full_); }

// The position stays, so the window shrinks towards its top left corner.
void CSaveDataWindowMotion::StartClose() { Start(Close, SaveWindowRect{full_.x, full_.y, 0, 0}); }

// Interpolates linearly between the two rectangles. With jump set, or once the time is up,
// elapsed_ equals total_ and the result is exactly the target; the motion turns Idle in that same
// call.
void CSaveDataWindowMotion::Advance(u32 ms, bool jump) {
  if (kind_ == Idle) return;
  elapsed_ = jump ? total_ : std::min(elapsed_ + ms, total_);
  const auto step = [this](i32 a, i32 b) {
    // The product is formed in 64 bits so that it cannot overflow before the division. Halfway
    // from 0 to 1280 gives 640.
    return a + static_cast<i32>(static_cast<i64>(b - a) * elapsed_ / total_);
  };
  current_ = {step(from_.x, to_.x), step(from_.y, to_.y), step(from_.width, to_.width),
              step(from_.height, to_.height)};
  if (elapsed_ >= total_) kind_ = Idle;
}

// ---- plain buttons ----

HRESULT CSaveDataButtonB::Draw(CVTexture* texture, const Rect& place, const CFocusAnimation& focus, bool disabled,
                               u8 alpha, bool current) const {
  CGraphics& g = TheGraphics();
  const u32 tint = disabled ? 0x808080 : 0xFFFFFF;
  // Capped at 2 because label holds one picture each for idle, focused and pressed.
  const u32 kind = std::min(focus.Kind(), 2u);
  // The idle base is used only when the button is neither focused nor current; a current button
  // keeps the active base without the focus.
  const Rect& b = base[kind == 0 && !current ? 0 : 1];
  HRESULT h = DrawTextureSprite(&g, nullptr, place.left, place.top, texture, &b, 0, 0, 1, 1, 0, tint, alpha, 0, 0);
  if (Succeeded(h)) {
    const Rect& l = label[current ? 2 : 0];
    h = DrawTextureSprite(&g, nullptr, place.left, place.top, texture, &l, 0, 0, 1, 1, 0, tint, alpha, 0, 0);
  }
  // The focused or pressed label over it, zoomed and faded by the animation
  // (also while it fades out after the focus went).
  if (Succeeded(h) && focus.Alpha() > 0) {
    // With the focus gone the kind is already 0, so the focused label is used for the fade-out.
    const Rect& l = label[kind == 0 ? 1 : kind];
    // The position and the origin within the label are both the button's centre, so the zoom
    // spreads evenly to all sides.
    const float cx = static_cast<float>(place.Width()) / 2, cy = static_cast<float>(place.Height()) / 2;
    // Scales the animation's alpha by the window's: 128 and 128 give 128 * 128 / 255 = 64. A
    // button therefore fades along with the window.
    const u16 a = static_cast<u16>(alpha * focus.Alpha() / 255);
    h = DrawTextureSprite(&g, nullptr, place.left + place.Width() / 2, place.top + place.Height() / 2, texture, &l, cx,
                          cy, focus.ScaleX(), focus.ScaleY(), 0, tint, a, 0, 0);
  }
  return h;
}

// ---- slot skins ----

namespace {

constexpr i32 kSlotWidth = 576, kSlotHeight = 120;

const SaveSlotLayer kSaveBack[] = {{SaveSlotLayer::kFrameTag, 0, 0, kSlotWidth, kSlotHeight, 1, 1, FrameSlotSave, {}, 0}};
const SaveSlotLayer kLoadBack[] = {{SaveSlotLayer::kFrameTag, 0, 0, kSlotWidth, kSlotHeight, 1, 1, FrameSlotLoad, {}, 0}};
const SaveSlotLayer kHighlight[] = {
    {SaveSlotLayer::kFrameTag, 0, 0, kSlotWidth, kSlotHeight, 1, 1, FrameHighlight, {}, 0}};
// The picture well, under the thumbnail that the slot's panel draws later.
const SaveSlotLayer kFront[] = {{SaveSlotLayer::kPictureTag, kWellOffsetX, kWellOffsetY, 0, 0, 1, 1, 0,
                                 {kWellX, kWellY, kWellX + kWellWidth, kWellY + kWellHeight}, 0}};
// The two skins differ only in the back frame; highlight and picture well are shared.
const SaveSlotSkin kSaveSkin{kSaveBack, 1, kHighlight, 1, kFront, 1};
const SaveSlotSkin kLoadSkin{kLoadBack, 1, kHighlight, 1, kFront, 1};

}  // namespace

// Every mode other than ModeSave gets the load skin.
const SaveSlotSkin& SlotSkinOf(u32 mode) { return mode == savewin::ModeSave ? kSaveSkin : kLoadSkin; }

// Describes a frame as a grid of three by three cells taken from the picture's top rows. Corners
// keep their size, edges stretch along their length only, and the centre stretches both ways.
// FrameSlotLoad is number 3, so its cells begin at x 3 * 48 = 144, 160 and 176.
PolyWindowLayout SaveWindowFrameLayout(u32 frame, CVTexture* texture) {
  const i32 x = FrameX(frame), c = kFrameCell;
  PolyWindowLayout l;
  l.leftWidth = l.rightWidth = l.topHeight = l.bottomHeight = c;
  l.centerWidth = l.centerHeight = c;
  using namespace polypart;
  l.parts[TopLeft] = {x, 0, polymode::Fixed | polymode::VFixed};
  l.parts[Top] = {x + c, 0, polymode::Stretch | polymode::VFixed};
  l.parts[TopRight] = {x + 2 * c, 0, polymode::Fixed | polymode::VFixed};
  l.parts[Left] = {x, c, polymode::Fixed | polymode::VStretch};
  l.parts[Center] = {x + c, c, polymode::Stretch | polymode::VStretch};
  l.parts[Right] = {x + 2 * c, c, polymode::Fixed | polymode::VStretch};
  l.parts[BottomLeft] = {x, 2 * c, polymode::Fixed | polymode::VFixed};
  l.parts[Bottom] = {x + c, 2 * c, polymode::Stretch | polymode::VFixed};
  l.parts[BottomRight] = {x + 2 * c, 2 * c, polymode::Fixed | polymode::VFixed};
  l.minWidth = l.minHeight = 0;
  l.texture = texture;
  return l;
}

// Turns skin records into drawable layers, in order. A frame record gets a CPolyWindow of its own,
// sized and scaled here; a picture record keeps its source rectangle and is drawn straight from
// texture_. The first frame that fails stops the list.
HRESULT CSaveDataButton::BuildList(const SaveSlotLayer* records, u32 count, std::vector<Layer>* out) {
  for (u32 i = 0; i < count; ++i) {
    Layer layer;
    layer.record = records[i];
    if (records[i].tag == SaveSlotLayer::kFrameTag) {
      layer.frame = std::make_unique<CPolyWindow>();
      const PolyWindowLayout l = SaveWindowFrameLayout(records[i].frame, texture_);
      HRESULT h = layer.frame->Setup(&l);
      if (Succeeded(h)) h = layer.frame->SetSize(records[i].width, records[i].height);
      if (Succeeded(h)) h = layer.frame->SetScale(records[i].scaleX, records[i].scaleY);
      if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    } else if (records[i].tag != SaveSlotLayer::kPictureTag) {
      // An unknown record is left out; the slot draws without it.
      TraceLog(LW_HERE, kTraceError, u"error");
      continue;
    }
    out->push_back(std::move(layer));
  }
  return hr::Ok;
}

void CSaveDataButton::Clear() {
  back_.clear();
  highlight_.clear();
  front_.clear();
}

HRESULT CSaveDataButton::Build(const SaveSlotSkin& skin, CVTexture* texture) {
  Clear();
  // Must be set before the lists are built, since the frame layouts take texture_ from here. The
  // texture is not released by Clear, and it has to stay valid while the slot is drawn.
  texture_ = texture;
  HRESULT h = BuildList(skin.back, skin.backCount, &back_);
  if (Succeeded(h)) h = BuildList(skin.highlight, skin.highlightCount, &highlight_);
  if (Succeeded(h)) h = BuildList(skin.front, skin.frontCount, &front_);
  return h;
}

// Layer positions are offsets from the slot's corner, so one built slot can be drawn anywhere. The
// presence of a frame object tells the two kinds of layer apart.
HRESULT CSaveDataButton::DrawList(std::vector<Layer>& layers, i32 x, i32 y, u8 alpha) {
  for (Layer& l : layers) {
    HRESULT h = hr::Ok;
    if (l.frame) {
      h = l.frame->SetPosition(x + l.record.x, y + l.record.y);
      if (Succeeded(h)) h = l.frame->SetAlpha(alpha);
      if (Succeeded(h)) h = l.frame->Draw(&TheGraphics(), nullptr);
    } else {
      h = DrawTextureSprite(&TheGraphics(), nullptr, x + l.record.x, y + l.record.y, texture_, &l.record.source, 0, 0,
                            1, 1, 0, 0xFFFFFF, alpha, l.record.spriteFlags, 0);
    }
    if (Failed(h)) return h;
  }
  return hr::Ok;
}

// Paints back, highlight and front in that order, so that the highlight tints the slot's frame but
// does not cover the picture well.
HRESULT CSaveDataButton::Draw(i32 x, i32 y, u32 focusKind, u16 blink, u8 alpha) {
  if (HRESULT h = DrawList(back_, x, y, alpha); Failed(h)) return h;
  if (focusKind != 0) {
    // Kind 2 has a steady strength of 63; other focus kinds follow blink at a quarter, so a blink
    // of 200 gives 50. The cap at 255 keeps a large blink value within the alpha range.
    const u32 k = focusKind == 2 ? 63 : blink / 4u;
    if (HRESULT h = DrawList(highlight_, x, y, static_cast<u8>(alpha * std::min(k, 255u) / 255)); Failed(h)) return h;
  }
  return DrawList(front_, x, y, alpha);
}

// ---- slot panels ----

TextFieldText SaveWindowLineStyle(const char16_t* text, COLORREF colour, u32 charFlags) {
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  // Only the pointer is stored, so the caller's string must outlive the use of the returned
  // record.
  t.text = text;
  t.faceId = 0;
  t.size = 14;
  InitCharStyle(&t.style, 0);
  t.style.colour = colour;
  t.style.flags = charstyle::Outline;
  t.style.quality = g_SystemInf.GetAntialiasLevel();
  t.style.outlineX = t.style.outlineY = 1;
  t.style.outlineColour = 0x000000;
  t.style.outlineAlpha = 256;
  t.charFlags = charFlags;
  return t;
}

CSaveDataContent::~CSaveDataContent() { Release(); }

// Starts with Release, so it may be called again on a live object. Each step runs only if those
// before it succeeded, and created_ is set last; Show refuses to work until then.
HRESULT CSaveDataContent::Create() {
  Release();
  // The thumbnail is put together in this system memory texture and then uploaded to video_, which
  // is the one that gets drawn.
  system_ = new CSTexture();
  HRESULT h = CTexture::CreateSystemTexture(system_, &TheGraphics(), kThumbnailTexture, 0);
  if (Succeeded(h)) h = system_->Fill(0x000000, 255);
  if (Succeeded(h)) h = TheGraphics().CreateVideoTextureFor(&video_, system_, 1, false, u"", true);
  const u32 edge = kGlyphSize;
  if (Succeeded(h)) h = glyphs_.Create(&TheGraphics(), 1, &edge);
  for (CTextField& f : fields_) {
    if (Succeeded(h)) h = f.Initialize(&TheGraphics(), nullptr, nullptr, 0);
    if (Succeeded(h)) h = glyphs_.Attach(&f);
  }
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  created_ = true;
  return hr::Ok;
}

// Takes things down in reverse: the fields leave glyphs_ before they are cleared, and the video
// texture goes before the system texture it was made from. Nulling the pointers lets it run
// repeatedly, as Create and the destructor both call it.
void CSaveDataContent::Release() {
  if (created_) {
    for (CTextField& f : fields_) glyphs_.Detach(&f);
  }
  created_ = false;
  for (CTextField& f : fields_) f.Clear();
  if (video_) TheGraphics().ReleaseVideoTexture(video_);
  video_ = nullptr;
  delete system_;
  system_ = nullptr;
}

void CSaveDataContent::ClearTexts() {
  for (CTextField& f : fields_) f.Clear();
  name_.clear(), playTime_.clear(), saveTime_.clear();
}

// An empty text leaves the field cleared. The line takes its colour from colour_, which must be
// set beforehand. The position given here is provisional, because Draw moves each field to its
// place.
HRESULT CSaveDataContent::SetLine(CTextField& field, const std::u16string& text, u32 charFlags, u32 fieldFlags) {
  field.Clear();
  if (text.empty()) return hr::Ok;
  const TextFieldText t = SaveWindowLineStyle(text.c_str(), colour_, charFlags);
  HRESULT h = field.SetSize(300, 100);
  if (Succeeded(h)) h = field.SetPosition(0, 0);
  if (Succeeded(h)) h = field.SetFlags(fieldFlags);
  if (Succeeded(h)) h = field.SetText(&t);
  return h;
}

// Loads one record into the thumbnail and the three text fields; nothing appears until Draw. The
// uploaded picture and the texts replace those of the slot shown before, so one object can serve
// for different records.
HRESULT CSaveDataContent::Show(const CSaveDataInfo2& r, u32 page, u32 slot) {
  if (!created_) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  CSSurface& thumbnail = const_cast<CSSurface&>(r.thumbnail);
  // Black goes in first, so a record without a thumbnail does not keep the previous slot's
  // picture.
  HRESULT h = system_->Fill(0x000000, 255);
  if (Succeeded(h) && thumbnail.DeviceSurface()) {
    h = CopySurfaceToTexture(system_->DeviceTexture(), 0, 0, thumbnail.DeviceSurface(), nullptr);
  }
  if (Succeeded(h)) h = video_->UpdateFromSystemTexture(true);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");

  const char16_t* prefix = savewin::SlotPrefix(page);
  const u32 number = savewin::SlotNumber(page, slot);
  // Title and comment need both an existing save and a loaded header. Otherwise the slot is named
  // with the label for starting from the beginning.
  if (r.exists && r.headerLoaded) {
    name_ = plat::FormatString(u"%s.%02u\n%s\n%s", prefix, number, r.header.title, r.header.comment);
  } else {
    name_ = plat::FormatString(u"%s.%02u - はじめから", prefix, number);
  }
  playTime_.clear(), saveTime_.clear();
  if (r.headerLoaded) {
    u32 hours = 0, minutes = 0, seconds = 0;
    SplitMilliseconds(r.header.playTime, &hours, &minutes, &seconds, nullptr);
    // Hours are capped at 9999 so that they fit the four-digit column.
    playTime_ = plat::FormatString(u"%4u時間 %2u分 %2u秒", std::min(hours, 9999u), minutes, seconds);
    SystemTime t{};
    // A save time that cannot be converted leaves its line empty rather than failing the slot.
    if (plat::FileTimeToSystemTime(r.header.saveTime, &t)) {
      saveTime_ = plat::FormatString(u"%4u年 %2u月 %2u日  %2u時 %2u分 %2u秒", t.year, t.month, t.day, t.hour, t.minute,
                                     t.second);
    }
  }
  // The colour is chosen before the SetLine calls that use it. A COLORREF holds blue, green, red
  // from the high byte down, so 0x00FFFF is yellow, for headers with bit 0 set; other numbered
  // saves are white, and automatic and quick saves light green.
  if (page >= savewin::kNumberedPages) {
    colour_ = 0xB4FFB4;
  } else {
    colour_ = (r.header.flagBits & 1) ? 0x00FFFF : 0xFFFFFF;
  }
  h = SetLine(fields_[0], name_, 0x38, 0x300);
  if (Succeeded(h)) h = SetLine(fields_[1], playTime_, 0x3A, 0x200);
  if (Succeeded(h)) h = SetLine(fields_[2], saveTime_, 0x3A, 0x200);
  // Called once after all three lines are set, so that a single update covers them.
  if (Succeeded(h)) h = glyphs_.Update();
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// Draws the texts and, if asked, the thumbnail. A failure skips the remaining drawing but still
// reaches the end, where the sampler filters changed at the start are restored.
HRESULT CSaveDataContent::Draw(i32 x, i32 y, u8 alpha, bool withThumbnail) {
  CGraphics& g = TheGraphics();
  g.SetPointFilter(0);
  const i32 places[3][2] = {{x + 224, y + 20}, {x + 224, y + 20}, {x + 224, y + 85}};
  HRESULT h = hr::Ok;
  for (u32 i = 0; i < 3 && Succeeded(h); ++i) {
    h = fields_[i].SetPosition(places[i][0], places[i][1]);
    if (Succeeded(h)) h = fields_[i].Draw(alpha);
  }
  if (Succeeded(h) && withThumbnail) {
    const Rect src{0, 0, 160, 90};
    // Stretches the 160x90 picture to 160 * 1.04375 = 167 by 90 * 1.1 = 99 pixels, which fills the
    // inside of the picture well.
    h = DrawTextureSprite(&g, nullptr, x + 24, y + 9, video_, &src, 0, 0, 1.04375f, 1.1f, 0, 0xFFFFFF, alpha, 0, 0);
  }
  g.RestoreSamplerFilters(0);
  return h;
}
