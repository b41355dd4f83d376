/*
 * Shared base of the appendix screens: the two common pictures, the screen's root item, and the
 * back, switch and page buttons with their drawing and focus moves. A screen loads the pictures
 * first, then hands them with a control and parent item to Init, then sets the page count and last
 * the navigation. Button events come in through the parent item; they change a button's look and
 * leave a command, which the helpers here turn into a mode or a page. The free functions give the
 * screens the same fade, grid and focus behaviour. The pictures object also carries the mouse
 * mode, which decides whether focus is put back later.
 */
#include "Game/appendixpart/AppendixCommon.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NumberSprite.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Game/appendixpart/AppendixLayout.h"
#include "Game/appendixpart/util/SZMath.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"

namespace AppendixPart {

namespace {

using namespace GsUIF;
namespace al = ApxLayout;

constexpr u32 kWhite = 0xFFFFFF;
constexpr Rect kScreen{0, 0, al::kScreenWidth, al::kScreenHeight};
constexpr u16 kRootItemId = 1200;
constexpr u32 kHighlightPeriodMs = 800;
constexpr u32 kDigitSprites = 100;
constexpr u32 kTypeFocusLost = GsUIF::notice::FocusLost;

// Logs a failure that a call returned and hands the same code back, so a caller can log and return
// in one statement.
HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// For a request turned down here, where no failing call has left a code to log.
HRESULT Refused(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

constexpr SpriteGlyph Part(i32 x, i32 y, i32 w, i32 h) { return {0, 0, x, y, w, h, 0}; }
constexpr SpriteGlyph ButtonPart(i32 x, i32 dy) { return Part(x, dy, al::kButtonWidth, al::kButtonHeight); }

// Normal, highlighted, pressed.
constexpr SpriteGlyph kBackParts[3] = {ButtonPart(al::kBackButtonX, 0), ButtonPart(al::kBackButtonX, al::kButtonLitDy),
                                       ButtonPart(al::kBackButtonX, al::kButtonLitDy)};
// The array is indexed by a button's look. Highlighted and pressed share the lit part,
// kButtonLitDy below the normal one.
constexpr SpriteGlyph kToReplayParts[3] = {ButtonPart(al::kToReplayButtonX, 0),
                                           ButtonPart(al::kToReplayButtonX, al::kButtonLitDy),
                                           ButtonPart(al::kToReplayButtonX, al::kButtonLitDy)};
constexpr SpriteGlyph kToGalleryParts[3] = {ButtonPart(al::kToGalleryButtonX, 0),
                                            ButtonPart(al::kToGalleryButtonX, al::kButtonLitDy),
                                            ButtonPart(al::kToGalleryButtonX, al::kButtonLitDy)};
constexpr SpriteGlyph kPageParts[3] = {
    Part(al::kPageButtonX, al::kPageButtonY, al::kPageButtonSize, al::kPageButtonSize),
    Part(al::kPageButtonLitX, al::kPageButtonY, al::kPageButtonSize, al::kPageButtonSize),
    Part(al::kPageButtonLitX, al::kPageButtonY, al::kPageButtonSize, al::kPageButtonSize)};
// The highlight overlay of the back and switch buttons: three empty parts.
constexpr SpriteGlyph kOverlayParts[3] = {};

// Unlike Part, this fills the last field too, with the digit's width.
constexpr SpriteGlyph Digit(i32 x) { return {0, 0, x, al::kDigitY, al::kDigitWidth, al::kDigitHeight, al::kDigitWidth}; }
// Digits 0 and 6 to 9 take the part of digit 1; the signs have none.
constexpr SpriteGlyph kDigits[kNumberGlyphCount] = {
    Digit(al::kDigitX[0]), Digit(al::kDigitX[0]), Digit(al::kDigitX[1]), Digit(al::kDigitX[2]), Digit(al::kDigitX[3]),
    Digit(al::kDigitX[4]), Digit(al::kDigitX[0]), Digit(al::kDigitX[0]), Digit(al::kDigitX[0]), Digit(al::kDigitX[0]),
};

// Turns a part's position and size into the edges the texture draw takes: a part at 10, 20 of size
// 30 by 40 gives 10, 20, 40, 60.
Rect SourceOf(const SpriteGlyph& p) { return {p.srcX, p.srcY, p.srcX + p.width, p.srcY + p.height}; }

}  // namespace

// The notice lives on this stack frame and the parent gets only its address, so a receiver must
// copy what it wants to keep. The parent's answer is returned, and StepOpeningFade waits on it.
int NotifyAppendix(CTaskInfo* screen, i32 type, i32 parameter) {
  AppendixNotice n{screen, type, parameter};
  return screen->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n));
}

// ---- common pictures ----

Result CAppendixCommonRes::Load() {
  // Both pictures come from the same archive entry, images 0 and 1. When the second fails the
  // first stays loaded until Release.
  if (Result r = parts.Load(al::kArchive, al::kCommonEntry, 0, u"", this); Failed(r)) return LogResultError(LW_HERE, r);
  if (Result r = background.Load(al::kArchive, al::kCommonEntry, 1, u"", this); Failed(r)) {
    return LogResultError(LW_HERE, r);
  }
  return hr::Ok;
}

void CAppendixCommonRes::Release() {
  parts.Release();
  background.Release();
}

HRESULT CAppendixCommonRes::DrawBackground() {
  CGraphics& g = TheGraphics();
  // Viewport, projection and render states are set afresh, so what was drawn before cannot shift
  // or tint the background.
  g.SetFullViewport();
  g.SetDefaultProjection();
  g.RestoreDefaultStates();
  const Rect source{0, 0, al::kBackgroundSize, al::kBackgroundSize};
  const HRESULT h = DrawTextureSprite(&g, &kScreen, 0, 0, background.Video(), &source, 0.0f, 0.0f, 1.25f, 1.0f, 0.0f,
                                      kWhite, 255, blendslot::Normal, 0.0f);
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

// ---- the screen's root item ----

HRESULT CreateAppendixRootItem(CControl* control, CItem** out, ItemProc proc, void* owner) {
  // The owner is required because it becomes the item's user data, which the event procedure can
  // use to find its screen.
  if (!control || !out || !proc || !owner) return Refused(LW_HERE, hr::InvalidArg);
  ItemLayout l;
  l.id = kRootItemId;
  l.flags = ItemGroupStop;
  l.width = al::kScreenWidth;
  l.height = al::kScreenHeight;
  l.navUp = kNavPrevSibling, l.navDown = kNavNextSibling, l.navLeft = kNavPrevSibling, l.navRight = kNavNextSibling;
  CItem* item = nullptr;
  if (HRESULT h = control->CreateItem(&item, nullptr, u"Item", &l, nullptr); Failed(h)) return Traced(LW_HERE, h);
  item->SetEventProc(proc);
  item->SetUserData(owner);
  // The focus group is the control's lock count at this moment, so the moment of the call matters:
  // take or release locks before it, not after.
  item->SetFocusGroup(control->GetLockCount(false));
  // The item starts disabled, so the caller has to enable it once the screen may take input. The
  // output pointer is written only on success.
  item->Enable(false);
  *out = item;
  return hr::Ok;
}

// Passes on a notice only when its item is a direct child of the root. Other messages, a null
// event and items nested deeper give null, so callers need a single test.
const ItemNotice* ButtonNotice(u32 kind, void* event, CItem* root) {
  if (kind != kMsgNotice || !event) return nullptr;
  const auto* n = static_cast<const ItemNotice*>(event);
  return n->item && n->item->GetParent() == root ? n : nullptr;
}

// Reduces the control's notice codes to the steps a screen acts on. Release, press and focus loss
// return at once; only focus and decision steps go on to update the mouse mode and restart the
// cursor's blink. Both pointers may be null.
ButtonStep TakeButtonStep(u32 code, CAppendixCommonRes* pictures, CCircularBlinkMotion* cursor) {
  ButtonStep step = ButtonStep::None;
  switch (code) {
    case 1:
    case notice::PressedLeft:
      return ButtonStep::Released;
    case notice::Pressed:
      return ButtonStep::Pressed;
    case notice::FocusLost:
      return ButtonStep::Unfocused;
    case notice::FocusByPointer:
    case notice::FocusByKey:
      step = ButtonStep::Focused;
      break;
    case notice::Clicked:
    case notice::Decided:
      step = ButtonStep::Decided;
      break;
    default:
      return ButtonStep::None;
  }
  if (pictures) pictures->mouseMode = code == notice::Clicked;
  if (cursor) cursor->SetPhase(0.5f);
  return step;
}

// HandleItemEvent forms the switch button's command as its target mode plus one, so the ToGallery
// and ToReplay values must keep that distance from their modes. Page commands fall to the default
// mode.
i32 ModeOfCommand(i32 command) {
  switch (command) {
    case CAppendixCommonItems::Leave: return mode::Leave;
    case CAppendixCommonItems::ToGallery: return mode::CgGallery;
    case CAppendixCommonItems::ToReplay: return mode::SceneReplay;
    default: return mode::Default;
  }
}

// Called once a frame until it returns true. While the parent answers non-zero nothing moves and
// the screen is not shown by this call. The caller keeps the frame counter, starting at 0, and
// frameCount must be above 0. With a frameCount of 5 the first counted frame gives an overlay of
// about 204 and the fifth gives 0, which ends the fade.
bool StepOpeningFade(CTaskInfo* screen, u32 frameCount, float* frames, i32* overlay) {
  if (NotifyAppendix(screen, apxnotice::MayAppear) != 0) return false;
  TaskShow(screen);
  *frames += 1.0f;
  *overlay = LerpInt(255, 0, *frames / static_cast<float>(frameCount));
  return *overlay <= 0;
}

void AnnounceChange(CTaskInfo* screen) {
  // No notice goes out while fast forward is held, so the parent must not count on hearing of
  // every change.
  if (!g_InputPlus.IsActionHeld(input::FastForward, 0)) NotifyAppendix(screen, apxnotice::Changing);
}

// Returns true when the focus is dealt with, also when there is nothing to do, and false when the
// id belongs neither to the grid nor to the common buttons, which leaves it to the caller. The id
// is the remembered key if the focus is a simple one, else the fallback.
bool RestoreExtrasFocus(const CAppendixCommonRes* pictures, CItemFocus* focus, u16 fallback,
                        CAppendixCommonItems& common, u16 first, u32 places, u32 count,
                        const std::function<CItem*(u32)>& cell) {
  if (!g_SystemInf.IsAlwaysTrue() || (pictures && pictures->mouseMode)) return true;
  const u16 id = focus && focus->IsSimple() ? focus->GetKey() : fallback;
  if (id >= first && id < first + places) {
    if (count == 0) return true;
    // A remembered place may now lie past the last cell, so it is clamped: with first 100 and 5
    // cells, id 109 gives place 9 and focuses cell 4.
    if (CItem* item = cell(std::min<u32>(id - first, count - 1))) item->SetFocus(false);
    return true;
  }
  if (id < CAppendixCommonItems::kFirstPageId + CAppendixCommonItems::kMaxPages) {
    common.FocusItem(id);
    return true;
  }
  return false;
}

// Fills the ids in the order up, down, left, right. Moving off the top or bottom leads to upWrap
// or downWrap, which are complete item ids and do not get the grid's first id added. Sideways
// moves use the index the helper gives, wrapped or not.
void GridNeighbours(const GridNav& g, u32 i, u32 out[4]) {
  bool wrapped = false;
  const u32 up = GridMoveUp(g.count, g.cols, g.rows, i, &wrapped);
  out[0] = wrapped ? g.upWrap : g.first + up;
  const u32 down = GridMoveDown(g.count, g.cols, g.rows, i, &wrapped);
  out[1] = wrapped ? g.downWrap : g.first + down;
  out[2] = g.first + GridMoveLeft(g.count, g.cols, g.rows, i, nullptr);
  out[3] = g.first + GridMoveRight(g.count, g.cols, g.rows, i, nullptr);
}

HRESULT CreateGridButton(CItem** out, CItem* parent, const GridNav& grid, u32 i, const Rect& r, u32 flags,
                         const void* record) {
  u32 nav[4];
  GridNeighbours(grid, i, nav);
  ItemLayout l;
  l.id = static_cast<u16>(grid.first + i);
  l.flags = flags;
  l.x = r.left, l.y = r.top, l.width = r.Width(), l.height = r.Height();
  l.navUp = nav[0], l.navDown = nav[1], l.navLeft = nav[2], l.navRight = nav[3];
  // Only the address of the record is stored, so the record has to outlive the item if an event
  // handler reads it back.
  l.owner10 = reinterpret_cast<uintptr_t>(record);
  *out = nullptr;
  if (HRESULT h = g_UIFControl.CreateItem(out, parent, u"Button", &l, nullptr); Failed(h)) {
    *out = nullptr;
    return Traced(LW_HERE, h);
  }
  return hr::Ok;
}

// ---- common buttons ----

CAppendixCommonItems::CAppendixCommonItems() { highlight_.SetPeriod(kHighlightPeriodMs); }

CAppendixCommonItems::~CAppendixCommonItems() { Reset(); }

// Kind 0 gets a switch button to the scene replay, kind 1 one to the CG gallery. Page buttons are
// not made here; SetPageCount adds them afterwards.
HRESULT CAppendixCommonItems::Init(CAppendixCommonRes* pictures, u32 kind, CControl* control, CItem* parent) {
  if (!pictures || !control || !parent || kind > 1) return Refused(LW_HERE, hr::InvalidArg);
  // These fields come before the calls that can fail because CreateItems reads them. After a
  // failure they stay set until Reset, which the destructor also runs.
  pictures_ = pictures;
  kind_ = kind;
  control_ = &g_UIFControl;
  parent_ = parent;
  if (HRESULT h = digits_.Create(kDigitSprites); Failed(h)) return Traced(LW_HERE, h);
  // Not logged again, since MakeButton has already logged its failure.
  if (HRESULT h = CreateItems(); Failed(h)) return h;
  command_ = None;
  return hr::Ok;
}

HRESULT CAppendixCommonItems::MakeButton(Button* b, u16 id, i32 x, i32 y, i32 w, i32 h, u32 flags, u32 left,
                                         u32 right) {
  ItemLayout l;
  l.id = id;
  l.flags = flags;
  l.x = x, l.y = y, l.width = w, l.height = h;
  // Up and down keep the focus where it is until SetNavigation gives the real targets.
  l.navUp = kNavStay, l.navDown = kNavStay, l.navLeft = left, l.navRight = right;
  // HandleItemEvent gets the button back from this address. The buttons are members, so this
  // object must stay at its address while the items exist.
  l.owner10 = reinterpret_cast<uintptr_t>(b);
  b->look = Normal;
  if (HRESULT r = control_->CreateItem(&b->item, parent_, u"Button", &l, nullptr); Failed(r)) {
    // A null item marks the button as not made; drawing, focusing and destroying all skip it.
    b->item = nullptr;
    return Traced(LW_HERE, r);
  }
  return hr::Ok;
}

void CAppendixCommonItems::DestroyButton(Button* b) {
  // May be called for a button that was never made, which is how CreateItems clears a fresh
  // object.
  if (b->item && control_) control_->DestroyItem(b->item);
  b->item = nullptr;
  b->look = Normal;
}

HRESULT CAppendixCommonItems::CreateItems() {
  // Clears an earlier set first so that no item is left behind. The page buttons go as well, so
  // SetPageCount has to come after this.
  DeleteItems();
  back_.parts = kBackParts;
  if (HRESULT h = MakeButton(&back_, kBackId, al::kBackX, al::kCommonButtonY, al::kButtonWidth, al::kButtonHeight,
                             ItemFocusable | ItemGroupStop, kSwitchId, kSwitchId);
      Failed(h)) {
    return h;
  }
  switchTarget_ = kind_ == 0 ? mode::SceneReplay : mode::CgGallery;
  switch_.parts = switchTarget_ == mode::SceneReplay ? kToReplayParts : kToGalleryParts;
  if (HRESULT h = MakeButton(&switch_, kSwitchId, al::kSwitchX, al::kCommonButtonY, al::kButtonWidth,
                             al::kButtonHeight, ItemFocusable, kSwitchId, kSwitchId);
      Failed(h)) {
    return h;
  }
  // Both calls need the item, so they stand after the check that MakeButton succeeded.
  switch_.item->SetLayoutParam2(0);
  switch_.item->SetLayoutParam3(0);
  return hr::Ok;
}

// Needs a successful Init for more than one page, since the buttons are made through its control
// and parent. The page returns to 0.
HRESULT CAppendixCommonItems::SetPageCount(u32 count) {
  if (count < 1 || count > kMaxPages) return Refused(LW_HERE, hr::InvalidArg);
  if (HRESULT h = CreatePageButtons(count, 0, 0); Failed(h)) return h;
  pageCount_ = count;
  currentPage_ = 0;
  return hr::Ok;
}

HRESULT CAppendixCommonItems::CreatePageButtons(u32 count, i32 x0, i32 y0) {
  DeletePageButtons();
  rowX_ = x0;
  rowY_ = y0;
  // A single page has no buttons, and Draw leaves out the row as well.
  if (count == 1) return hr::Ok;
  for (u32 i = 0; i < count && i < kMaxPages; ++i) {
    const i32 n = static_cast<i32>(count), k = static_cast<i32>(i);
    pages_[i].parts = kPageParts;
    // The buttons stand 40 pixels apart and are centred on x0 + 166. With x0 at 0 and three pages
    // they start at 106, 146 and 186, filling slots from 106 to 226.
    if (HRESULT h = MakeButton(&pages_[i], static_cast<u16>(kFirstPageId + i), x0 - n * 20 + 166 + 40 * k, y0 + 8,
                               al::kPageButtonSize, al::kPageButtonSize, ItemFocusable | ItemGroupStop, i + 3, i + 4);
        Failed(h)) {
      return h;
    }
  }
  return hr::Ok;
}

HRESULT CAppendixCommonItems::SetCurrentPage(u32 page) {
  // Before SetPageCount has succeeded the count is 0, so every page is refused.
  if (page >= pageCount_) return Refused(LW_HERE, hr::InvalidArg);
  currentPage_ = page;
  return hr::Ok;
}

u32 CAppendixCommonItems::GetTargetPage(u32 current, i32 command) const {
  const u32 count = pageCount_;
  // Keeps the remainders below from dividing by zero.
  if (count == 0) return 0;
  // Adding the count first keeps the unsigned value from going below zero: from page 0 of 3, (0 +
  // 3 - 1) % 3 gives page 2. Forwards, page 2 gives 0.
  if (command == PreviousPage) return (current + count - 1) % count;
  if (command == NextPage) return (current + 1) % count;
  if (command >= FirstPage && command < FirstPage + static_cast<i32>(kMaxPages)) {
    // The index is not compared with the page count here; SetCurrentPage refuses one past the end.
    // Commands of other kinds leave the page unchanged.
    return static_cast<u32>(command - FirstPage);
  }
  return current;
}

void CAppendixCommonItems::FocusItem(u32 id) {
  Button* b = id == kBackId                                     ? &back_
              : id == kSwitchId                                 ? &switch_
              : id >= kFirstPageId && id < kFirstPageId + kMaxPages ? &pages_[id - kFirstPageId]
                                                                    : nullptr;
  // An id whose button is not made is ignored, so callers may pass a remembered id of a page that
  // is gone.
  if (b && b->item) b->item->SetFocus(false);
}

// The arguments are the ids above and below the common buttons. Call it after SetPageCount: the
// targets depend on whether page buttons exist, and newly made ones have no up or down move yet.
void CAppendixCommonItems::SetNavigation(u32 a, u32 b) {
  auto set = [](Button& button, u32 up, u32 down) {
    if (!button.item) return;
    button.item->SetLayoutParam0(up);
    button.item->SetLayoutParam1(down);
  };
  // Page buttons are made from the first on, so the first one tells whether there is a row.
  if (!pages_[0].item) {
    set(back_, a, b);
    set(switch_, a, b);
    return;
  }
  // Ids 2 and 3 are the arrows, which nothing makes: moving there keeps the focus.
  set(back_, kNextId, b);
  set(switch_, kPreviousId, b);
  set(previous_, a, 1);
  set(next_, a, 0);
  for (Button& p : pages_) set(p, a, 0);
}

// Returns false for events that are not from these buttons, so the caller can handle them itself.
// A taken event sets the result to 0; a decision is only recorded in command_, for the owner to
// act on.
bool CAppendixCommonItems::HandleItemEvent(CItem* item, u32 kind, void* event, void*, i32* result) {
  const ItemNotice* n = ButtonNotice(kind, event, item);
  // The id is tested before owner10 is read, because other buttons under the same parent, such as
  // those of CreateGridButton, keep a different record there. Their ids must therefore be 9 or
  // higher.
  if (!n || n->item->GetId() >= 9) return false;
  auto* b = reinterpret_cast<Button*>(n->item->Layout().owner10);
  if (!b) return false;
  if (!result) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  switch (n->code) {
    case 1:
    case notice::PressedLeft:
    case kTypeFocusLost:
      b->look = Normal;
      break;
    case notice::FocusByPointer:
    case notice::FocusByKey:
      // RestoreExtrasFocus reads this and leaves the focus alone for a player who uses the mouse.
      if (pictures_) pictures_->mouseMode = n->code == notice::FocusByPointer;
      b->look = Highlighted;
      // Each new focus starts the blink from the same point, whatever time has passed.
      highlight_.SetPhase(0.5f);
      RequestSystemSe(se::Cursor);
      break;
    case notice::Pressed:
      b->look = Pressed;
      break;
    case notice::Clicked:
    case notice::Decided: {
      if (pictures_) pictures_->mouseMode = n->code == notice::Clicked;
      b->look = Highlighted;
      const u16 id = n->item->GetId();
      // A page button's command is FirstPage plus its index, so the third page gives FirstPage +
      // 2, which GetTargetPage turns back into page 2.
      command_ = id == kBackId       ? Leave
                 : id == kSwitchId   ? switchTarget_ + 1
                 : id == kPreviousId ? PreviousPage
                 : id == kNextId     ? NextPage
                                     : FirstPage + (id - kFirstPageId);
      RequestSystemSe(se::Decide);
      break;
    }
    default:
      break;
  }
  *result = 0;
  return true;
}

void CAppendixCommonItems::Advance(u32 ms) { highlight_.Advance(ms); }

HRESULT CAppendixCommonItems::DrawButton(const Button& b, const SpriteGlyph* overlay) {
  // Besides skipping buttons that are not made, this keeps the look within the three entries of
  // the part arrays.
  if (!b.item || b.look > Pressed || !pictures_) return hr::Ok;
  CSZTexture& t = pictures_->parts;
  const i32 x = b.item->AbsoluteX(), y = b.item->AbsoluteY();
  HRESULT first = hr::Ok;
  auto keep = [&first](HRESULT h) {
    // Keeps the first failure while the remaining layers are still drawn.
    if (Succeeded(first)) first = h;
  };
  if (overlay) {
    const SpriteGlyph& o = overlay[b.look];
    keep(t.Draw(x + o.offsetX, y + o.offsetY, 255, SourceOf(o), blendslot::Normal));
  }
  const SpriteGlyph& p = b.parts[b.look];
  keep(t.Draw(x + p.offsetX, y + p.offsetY, 255, SourceOf(p), blendslot::Normal));
  // The glow is added on top of the button, so it has to come last: steady at 255 while pressed,
  // following the blink while highlighted. Page buttons pass no overlay and so have none.
  if (overlay && b.look != Normal) {
    const i32 alpha = b.look == Pressed ? 255 : highlight_.GetValue();
    keep(t.Draw(x + overlay[0].offsetX, y + overlay[0].offsetY, alpha, SourceOf(overlay[0]), blendslot::Add));
  }
  return first;
}

HRESULT CAppendixCommonItems::Draw() {
  CGraphics& g = TheGraphics();
  g.SetFullViewport();
  g.RestoreDefaultStates();
  HRESULT first = DrawButton(back_, kOverlayParts);
  if (HRESULT h = DrawButton(switch_, kOverlayParts); Succeeded(first)) first = h;
  if (pageCount_ < 2 || !pictures_) return first;
  if (HRESULT h = pictures_->parts.Draw(rowX_, rowY_, 255, al::kPageRowFrame, blendslot::Normal); Succeeded(first)) {
    first = h;
  }
  // The batch still holds the last frame's digits, so it is emptied before this frame's are added.
  digits_.Clear();
  digits_.SetTexture(pictures_->parts.Video());
  digits_.SetBlendMode(blendslot::Normal);
  for (u32 i = 0; i < pageCount_; ++i) {
    const Button& b = pages_[i];
    if (HRESULT h = DrawButton(b, nullptr); Succeeded(first)) first = h;
    if (!b.item) continue;
    // Page index 0 is shown as 1. The digits are only collected here and drawn together after the
    // loop, so they lie over the buttons.
    AddNumberSpritesSimple(&digits_, b.item->AbsoluteX() + 6, b.item->AbsoluteY() + 4, kWhite, 255, kDigits, 0,
                           static_cast<i64>(i) + 1, 0);
  }
  if (HRESULT h = digits_.Draw(&g, &kScreen); Failed(h) && Succeeded(first)) first = Traced(LW_HERE, h);
  return first;
}

void CAppendixCommonItems::DeletePageButtons() {
  for (Button& p : pages_) DestroyButton(&p);
}

void CAppendixCommonItems::DeleteItems() {
  DestroyButton(&back_);
  DestroyButton(&switch_);
  DestroyButton(&previous_);
  DestroyButton(&next_);
  DeletePageButtons();
}

void CAppendixCommonItems::Reset() {
  // Must run before control_ is cleared, because DestroyButton needs the control to destroy the
  // items.
  DeleteItems();
  digits_.Release();
  // Neither of the kinds Init accepts, so a reset object matches no screen until the next Init.
  kind_ = 3;
  pictures_ = nullptr;
  control_ = nullptr;
  parent_ = nullptr;
  pageCount_ = 0;
  currentPage_ = 0;
  command_ = None;
}

}  // namespace AppendixPart
