/*
 * Runs modal question dialogs as tasks: a band with a message, a row of buttons and an optional
 * check box. Start and Setup measure the text, fix the size and create the input items; Move then
 * steps state_ through opening, waiting and closing, while Draw reads the same alpha and scale.
 * Item notices and the cancel test both end in Answer, which writes the caller's result and starts
 * the closing. The shared layout tables must be filled by InitQueryDialogResources before a dialog
 * takes its parameters from them.
 */
#include "Common/WindowControl/QueryDialog.h"

#include <algorithm>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"

using namespace GsUIF;

// In each layout pair entry 0 is the body, drawn first with the player's window opacity, and entry
// 1 is the frame, drawn over it with the fade alone.
PolyWindowLayout QueryDialogLayout[2];
PolyWindowLayout QueryButtonLayout[2];
// Copies of the button layouts whose state offsets stay at their defaults, so a change of state
// does not move the source picture.
PolyWindowLayout QueryButtonPlainLayout[2];
Point QueryButtonStateOffsets[8];
Point QueryDialogCheckSources[8];
Rect QueryButtonMargins;

namespace {
Point QueryButtonPlainOffsets[8];
}
QueryLabelStyle QueryLabelStyles[3];

namespace {

// Tested against the held actions in Animate; while it is held, an opening or closing ends in a
// single step.
constexpr u32 kQueryDialogMoveFastForward = 0x1000;
constexpr u32 kQueryDialogAnimationMs = 100;

HRESULT QueryDialogRefused(const SourcePos* where, HRESULT code = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

// The parts are cut from one picture whose rows are 24, 14 and 24 high, so the bottom row starts
// 38 below y0. For the body y0 is 72, which puts the middle row at 96 and the bottom row at 110.
void FillBand(PolyWindowLayout* l, bool frame) {
  *l = PolyWindowLayout{};
  l->leftWidth = 64, l->rightWidth = 64, l->topHeight = 24, l->bottomHeight = 24;
  l->centerWidth = 159, l->centerHeight = 14;
  l->minWidth = 0, l->minHeight = 0, l->maxWidth = 2560, l->maxHeight = 1440;
  const i32 y0 = frame ? 0 : 72;
  const u32 corner = frame ? 0x11 : 0x00;
  l->parts[polypart::TopLeft] = {0, y0, corner};
  l->parts[polypart::TopRight] = {222, y0, corner};
  l->parts[polypart::BottomLeft] = {0, y0 + 38, corner};
  l->parts[polypart::BottomRight] = {222, y0 + 38, corner};
  l->parts[polypart::Top] = {64, y0, 0x22};
  l->parts[polypart::Bottom] = {64, y0 + 38, 0x22};
  l->parts[polypart::Left] = {0, y0 + 24, 0x22};
  l->parts[polypart::Right] = {222, y0 + 24, 0x22};
  l->parts[polypart::Center] = {64, y0 + 24, 0x22};
  // Reads the texture pointer as it is now, so the dialog image has to be loaded before the
  // layouts are filled.
  l->texture = *GetDialogTexture();
}

void FillButton(PolyWindowLayout* l, bool frame) {
  *l = PolyWindowLayout{};
  l->maxWidth = 2560, l->maxHeight = 1440;
  // Points at the shared table instead of copying it, so the offsets may be filled separately but
  // must stay alive as long as the layout.
  l->stateOffsets = QueryButtonStateOffsets;
  l->stateCount = 8;
  l->texture = *GetDialogTexture();
  if (!frame) {  // draws nothing
    l->minWidth = -1, l->minHeight = -1;
    return;
  }
  l->leftWidth = 75, l->rightWidth = 72, l->topHeight = 68, l->centerWidth = 123;
  l->minWidth = 0, l->minHeight = -1;
  // Everything is hidden first and just the top three parts are switched on. They lie side by
  // side: 75 wide at 0, 123 wide at 75, then the right part at 75 + 123 = 198.
  for (PolyWindowPart& p : l->parts) p = {0, 0, polymode::Hidden};
  l->parts[polypart::TopLeft] = {0, 288, 0};
  l->parts[polypart::TopRight] = {198, 288, 0};
  l->parts[polypart::Top] = {75, 288, 0};
}

// The user data must be the CQueryDialogBase pointer that CreateItems stores. The destructor sets
// it to null, after which notices go to the default handler and not to a dying dialog.
i32 QueryItemProc(CItem* item, u32 message, void* param, void* userData) {
  if (message == kMsgNotice && userData) {
    return static_cast<CQueryDialogBase*>(userData)->ItemEvent(static_cast<const ItemNotice*>(param));
  }
  return DefaultItemProc(item, message, param, userData);
}

// A task without its work cannot be stepped, so this is reported as fatal, whereas QueryDraw
// merely skips the frame.
TaskResult QueryMove(CTaskInfo* task) {
  CQueryDialogBase* w = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return w->Move(g_FrameTimer.cappedElapsed);
}

TaskResult QueryDraw(CTaskInfo* task) {
  CQueryDialogBase* w = nullptr;
  if (Failed(TaskGetWorkAs(task, &w))) return TASK_CONTINUE;
  CGraphics& g = TheGraphics();
  if (Failed(g.BeginScene())) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_CONTINUE;
  }
  g.RestoreDefaultStates();
  g.SetFullViewport();
  // A failed Draw is logged and not returned early, so EndScene still closes the scene opened
  // above.
  if (HRESULT h = w->Draw(); Failed(h)) LogHResultError(LW_HERE, h);
  g.EndScene();
  return TASK_CONTINUE;
}

}  // namespace

// The array must have room for three styles.
HRESULT InitQueryLabelStyles(QueryLabelStyle* styles) {
  if (!styles) return QueryDialogRefused(LW_HERE);
  for (u32 i = 0; i < 3; ++i) styles[i] = QueryLabelStyle{};
  return hr::Ok;
}

// Fills the shared tables even if the image fails to load, and returns the load result at the end.
// Loading comes first because the layouts copy the texture pointer, and the plain button layouts
// come after the ones they are copied from.
Result InitQueryDialogResources() {
  const Result h = LoadDialogImage();
  // States 1 and 2, focused and pressed, use a picture 72 rows away from the idle one.
  for (u32 i = 0; i < 8; ++i) QueryButtonStateOffsets[i] = (i == 1 || i == 2) ? Point{0, 72} : Point{0, 0};
  FillBand(&QueryDialogLayout[0], false);
  FillBand(&QueryDialogLayout[1], true);
  FillButton(&QueryButtonLayout[0], false);
  FillButton(&QueryButtonLayout[1], true);
  for (u32 i = 0; i < 2; ++i) {
    QueryButtonPlainLayout[i] = QueryButtonLayout[i];
    QueryButtonPlainLayout[i].stateOffsets = QueryButtonPlainOffsets;
  }
  QueryButtonPlainLayout[0].minWidth = 0;
  QueryButtonPlainLayout[1].minWidth = -1;
  // One 17-pixel row for each look, the unticked ones first: a ticked, pressed box is row 2 + 4 =
  // 6, at y 102.
  for (i32 i = 0; i < 8; ++i) QueryDialogCheckSources[i] = {288, 17 * i};
  QueryButtonMargins = {40, 8, 40, 8};
  InitQueryLabelStyles(QueryLabelStyles);
  return h;
}

void ReleaseQueryDialogResources() {}

// The texture pointer is copied here, so call this after InitQueryDialogResources. The layouts are
// passed as pointers to the shared tables.
HRESULT InitQueryDialogParams(QueryDialogParams* p) {
  if (!p) return QueryDialogRefused(LW_HERE);
  *p = QueryDialogParams{};
  p->dialogLayouts = QueryDialogLayout;
  p->buttonLayouts = QueryButtonLayout;
  p->checkImage = *GetDialogTexture();
  p->checkWidth = 223;
  p->checkHeight = 17;
  p->checkSources = QueryDialogCheckSources;
  return hr::Ok;
}

// The index is the button's position, the same one that picks the sound in ItemEvent, so both
// lists must keep the same order. An index past the end gives an empty text, never null.
const char16_t* GetDefaultButtonLabel(u32 index) {
  static const char16_t* const labels[4] = {u"はい", u"いいえ", u"キャンセル", u"リトライ"};
  return index < 4 ? labels[index] : u"";
}

// A null task, or one whose work cannot be fetched, counts as not decided.
bool IsQueryDialogDecided(CTaskInfo* task) {
  if (!task) return false;
  CTWork_QueryDialog* w = nullptr;
  if (Failed(TaskGetWorkAs(task, &w))) return false;
  return w->IsDecided();
}


CTaskInfo* CreateQueryDialogTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority,
                                 ITaskWorkAlloc& alloc) {
  CTaskInfo* task = CreateTask(cell, u"");
  if (!task || !TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return nullptr;
  }
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(drawPriority);
  task->SetMainProc(&QueryMove, nullptr);
  task->SetDrawProc(&QueryDraw, nullptr);
  // Attached once priorities and procedures are set, so the parent receives a task that is ready
  // to run.
  TaskAttach(parent, task);
  return task;
}

// Lays out one text and returns its measured rectangle, from which Setup derives the dialog's
// size. Decoration and antialiasing are read from the player's settings here, so a change made
// while the dialog is open does not reach its text.
HRESULT LayoutDialogText(CTextField* field, const char16_t* text, const DialogTextLook& look, Rect* out) {
  field->SetLetterSpacing(0);
  field->SetLineSpacing(2);
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  t.text = text;
  t.size = static_cast<u16>(look.size);
  t.style.colour = look.colour;
  t.style.flags = g_SystemInf.IsTextDecorated() ? 0xB0000 : 0;
  t.style.quality = g_SystemInf.GetAntialiasLevel();
  t.style.shadowX = t.style.shadowY = look.shadow;
  t.style.outlineX = t.style.outlineY = 1;
  t.style.shadowColour = t.style.outlineColour = look.shadowColour;
  t.style.shadowAlpha = t.style.outlineAlpha = look.shadowAlpha;
  t.charFlags = look.flags;
  HRESULT h = field->SetText(&t);
  // Each step runs only if the one before succeeded, and out is filled last, so a caller must not
  // use the rectangle after a failure.
  if (Succeeded(h)) h = field->SetSize(1280, 720);
  if (Succeeded(h)) h = field->UpdateTextures(true);
  if (Succeeded(h)) h = field->GetLayoutRect(out, false);
  return h;
}

// ---- what both query dialogs share ----

CQueryDialogBase::~CQueryDialogBase() {
  // The dialog's own part is gone already: the items let go of it before the
  // unlock, whose focus change notifies the focused button, and before they go.
  if (root_) root_->SetUserData(nullptr);
  // Still locked only if the dialog goes away before state 7, which unlocks and clears the flag
  // itself.
  if (locked_) control_->UnlockInput(lockKey_);
  if (root_) control_->DestroyItem(root_);
}

// Takes over layouts and check box picture before any text is measured. The size checks apply only
// with a check image; without one the dialog simply has no check box.
HRESULT CQueryDialogBase::TakeFrame(const Frame& f) {
  if (!f.dialogLayouts || !f.buttonLayouts) return QueryDialogRefused(LW_HERE, hr::NotReady);
  HRESULT h = body_.Setup(&f.dialogLayouts[0]);
  if (Succeeded(h)) h = frame_.Setup(&f.dialogLayouts[1]);
  if (Succeeded(h)) h = buttonBody_.Setup(&f.buttonLayouts[0]);
  if (Succeeded(h)) h = buttonFrame_.Setup(&f.buttonLayouts[1]);
  if (Failed(h)) return h;
  if (f.checkImage) {
    const i32 edge = static_cast<i32>(f.checkImage->Size());
    if (f.checkWidth < 1 || f.checkHeight < 1 || f.checkWidth > edge || f.checkHeight > edge) {
      return QueryDialogRefused(LW_HERE);
    }
  }
  checkImage_ = f.checkImage;
  checkX_ = f.checkX, checkY_ = f.checkY, checkWidth_ = f.checkWidth, checkHeight_ = f.checkHeight;
  // Copied, so the caller's table is not needed afterwards; without a table every look uses the
  // origin.
  for (u32 i = 0; i < 8; ++i) checkSources_[i] = f.checkSources ? f.checkSources[i] : Point{};
  const auto& pp = TheGraphics().GetPresentParams();
  // The anchor is the middle of the back buffer: 1280 by 720 gives 640, 360.
  anchorX_ = static_cast<i32>(pp.backBufferWidth / 2);
  anchorY_ = static_cast<i32>(pp.backBufferHeight / 2);
  anchor_ = f.anchor;
  return hr::Ok;
}

HRESULT CQueryDialogBase::BeginSetup(bool hasTask, bool hasContent, i32* result, u32 flags, LockKey lockKey,
                                     bool lockRequired) {
  if (!hasTask || !hasContent || !result) return QueryDialogRefused(LW_HERE);
  // Refused before the lock is taken, so a second setup cannot disturb the lock of a running
  // dialog.
  if (setUp_) return QueryDialogRefused(LW_HERE, hr::Fail);
  // The flag field stores the count less one: 0 means one button, 2 means three.
  count_ = ((flags & queryflag::CountMask) >> queryflag::CountShift) + 1;
  flags_ = flags;
  lockKey_ = lockKey;
  // The outcome is remembered because only a lock that was really taken may be released. Without
  // lockRequired the dialog goes on unlocked.
  locked_ = control_->LockInput(lockKey_);
  if (!locked_ && lockRequired) return QueryDialogRefused(LW_HERE, hr::Fail);
  return hr::Ok;
}

// Needs TakeFrame first, as a missing check image also drops the caller's check state. The box
// starts unticked. The pointer flag is read as the starting value and written again on an answer,
// so both caller variables must outlive the dialog.
void CQueryDialogBase::TakeCheckState(u32* checkState, u8* pointerFlag) {
  checkState_ = checkImage_ ? checkState : nullptr;
  if (checkState_) *checkState_ = 0;
  keptPointer_ = pointerFlag ? *pointerFlag : 0;
  pointerFlag_ = pointerFlag;
  check_.width = checkWidth_;
}

// Needs the final width and height. It places the band, creates the items, moves the cursor and
// arms state 1, from which Move takes over.
HRESULT CQueryDialogBase::FinishSetup(u16 rootId, const Point* returnPoint, i32* result) {
  // Anchor 0 puts the left edge on the anchor point, 1 the middle and any other value the right
  // edge. The height is always centred: 300 high around y 360 starts at 210.
  offsetX_ = anchor_ == 0 ? 0 : anchor_ == 1 ? -(width_ >> 1) : -width_;
  offsetY_ = -(height_ >> 1);
  if (HRESULT h = CreateItems(rootId); Failed(h)) return h;
  // Taken before the cursor is moved below, otherwise it would be sent back to the dialog and not
  // to where the player had it.
  returnPoint_ = returnPoint ? *returnPoint : Point{g_InputPlus.MouseX(), g_InputPlus.MouseY()};
  if (default_ < 0) {
    StartCursorMove(anchorX_, anchorY_);
  } else {
    const Rect item = buttons_[default_].item->ScreenRect();
    // The helper is given left, top, width and height in a Rect, not four edges.
    const Rect box{item.left, item.top, item.Width(), item.Height()};
    MoveCursorToItemCentre(&box);
  }
  setUp_ = true;
  result_ = result;
  alpha_ = 0;
  state_ = 1;
  return hr::Ok;
}

// Builds a root item with the check box and the buttons as its children. The root stays disabled
// until the opening ends, which keeps input away from a half-open dialog.
HRESULT CQueryDialogBase::CreateItems(u16 rootId) {
  if (root_) control_->DestroyItem(root_);
  const u32 keyed = lockKey_ ? 1 : 0;
  ItemLayout l;
  l.id = rootId;
  l.width = kScreenWidth, l.height = kScreenHeight;
  l.navUp = kNavPrevSibling, l.navDown = kNavNextSibling, l.navLeft = kNavPrevSibling, l.navRight = kNavNextSibling;
  // On the root this slot holds the dialog, while on its children it holds their Record. ItemEvent
  // depends on that difference.
  l.owner10 = l.owner11 = reinterpret_cast<uintptr_t>(this);
  l.keyed = keyed;
  if (HRESULT h = control_->CreateItem(&root_, nullptr, u"Item", &l, nullptr); Failed(h)) return h;
  root_->SetEventProc(&QueryItemProc);
  root_->SetUserData(this);
  root_->SetFocusGroup(control_->GetLockCount(keyed != 0));
  root_->Enable(false);
  root_->SetPosition(anchorX_ + offsetX_, anchorY_ + offsetY_);
  // The buttons stand 28 pixels above the band's bottom, the check box 4 above them.
  const i32 buttonY = height_ - buttonHeight_ - 28;
  ItemLayout c;
  c.id = kCheckId;
  // The box is created even when unused, because the buttons name it as their neighbour above and
  // below; it is then merely disabled.
  c.flags = ItemFocusable | ItemGroupStop | (checkState_ ? 0 : ItemDisabled);
  c.x = (width_ + 1) / 2 - checkWidth_ / 2;
  c.y = buttonY - checkHeight_ - 4;
  c.width = checkWidth_, c.height = checkHeight_;
  c.navUp = c.navDown = c.navLeft = c.navRight = kNavStay;
  c.owner10 = reinterpret_cast<uintptr_t>(&check_);
  c.owner11 = reinterpret_cast<uintptr_t>(this);
  c.keyed = keyed;
  if (HRESULT h = control_->CreateItem(&check_.item, root_, u"Button", &c, nullptr); Failed(h)) return h;
  const i32 n = static_cast<i32>(count_);
  i32 sum = 0;
  for (i32 i = 0; i < n; ++i) sum += kButtonWidth;
  // Each button counts with its 10-pixel gap, the last one included, so two buttons start one
  // button width plus 10 left of the centre.
  i32 x = (width_ + 1) / 2 + (-sum - 10 * n) / 2;
  for (i32 i = 0; i < n; ++i) {
    ItemLayout b;
    b.id = static_cast<u16>(i);
    b.flags = ItemFocusable | ItemGroupStop;
    b.x = x;
    b.y = buttonY;
    b.width = kButtonWidth, b.height = buttonHeight_;
    b.navUp = b.navDown = kCheckId;
    // Left and right wrap around: with three buttons, left of button 0 is (0 - 1 + 3) % 3 = 2 and
    // right of button 2 is 0.
    b.navLeft = static_cast<u32>((i - 1 + n) % n);
    b.navRight = static_cast<u32>((i + 1) % n);
    b.owner10 = reinterpret_cast<uintptr_t>(&buttons_[i]);
    b.owner11 = reinterpret_cast<uintptr_t>(this);
    b.keyed = keyed;
    if (HRESULT h = control_->CreateItem(&buttons_[i].item, root_, u"Button", &b, nullptr); Failed(h)) return h;
    x += kButtonWidth + 10;
  }
  const u32 d = (flags_ & queryflag::DefaultMask) >> queryflag::DefaultShift;
  // The default is stored counting from one, with 0 for none. A value of 2 selects button 1, and
  // one above the button count is treated as none.
  default_ = (d >= 1 && d <= count_) ? static_cast<i32>(d) - 1 : -1;
  // The check box leads to the default button, or to the last one if there is none: button 2 of
  // three. It is set here because the default is not known when the box is created.
  const u32 f = default_ >= 0 ? static_cast<u32>(default_) : count_ - 1;
  check_.item->SetLayoutParam0(f);
  check_.item->SetLayoutParam1(f);
  check_.item->SetLayoutParam2(0);
  check_.item->SetLayoutParam3(count_ - 1);
  return hr::Ok;
}

// Compares addresses, so the record must be an element of buttons_. The check box gives -1, which
// SetVisual uses to leave label colours alone.
i32 CQueryDialogBase::LabelIndex(const Record* r) const {
  for (u32 i = 0; i < count_; ++i) {
    if (&buttons_[i] == r) return static_cast<i32>(i);
  }
  return -1;
}

// The single way to close with a result: 0 for cancel, otherwise the button's id plus one.
// Disabling the root stops further choices while the dialog fades out.
void CQueryDialogBase::Answer(i32 result) {
  // The key or click that answered is the dialog's alone.
  g_InputPlus.SpendInputs();
  *result_ = result;
  decided_ = true;
  root_->Enable(false);
  state_ = 5;
}

i32 CQueryDialogBase::ItemEvent(const ItemNotice* n) {
  if (!n || !n->item) return 0;
  auto* r = reinterpret_cast<Record*>(n->item->Layout().owner10);
  // The parent test must pass before r is used: the root's slot holds the dialog itself, which is
  // not a Record.
  if (!r || n->item->GetParent() != root_) return 0;
  const u16 id = n->item->GetId();
  switch (n->code) {
    case notice::FocusByPointer:
    case notice::FocusByKey:
      SetVisual(r, 1);
      RequestSystemSe(0);
      OnFocused();
      break;
    case notice::Pressed:
      SetVisual(r, 2);
      break;
    case notice::PressedLeft:
    case notice::FocusLost:
      SetVisual(r, 0);
      break;
    case notice::Clicked:
    case notice::Decided: {
      SetVisual(r, 2);
      const u8 byPointer = n->code == notice::Clicked ? 1 : 0;
      // Remembers whether the mouse or a key decided; Move uses it to choose whether the cursor
      // travels back.
      keptPointer_ = byPointer;
      if (pointerFlag_) *pointerFlag_ = byPointer;
      // Button ids run from 0 to 3, so the second button answers 2 and plays sound 2 unless
      // OneSound is set.
      if (id < 4) {
        Answer(id + 1);
        static constexpr u32 kSounds[4] = {1, 2, 2, 1};
        RequestSystemSe((flags_ & queryflag::OneSound) ? 1 : kSounds[id]);
      } else if (id == kCheckId && checkState_) {
        *checkState_ = *checkState_ ? 0 : 1;
        RequestSystemSe(1);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// Cancelling needs the flag and no captured item. While a modal task is active it is ignored,
// except for a dialog with a lock key whose caller passes true.
void CQueryDialogBase::CancelTest(bool lockKeyPassesQuit) {
  if (TaskIsModalActive() && !(lockKeyPassesQuit && lockKey_)) return;
  if (!(flags_ & queryflag::CancelAllowed)) return;
  const u32 pressed = static_cast<u32>(g_InputPlus.PressedActions());
  if (!(pressed & (action::Cancel | action::RightClick)) || control_->IsCaptured()) return;
  if (pointerFlag_) *pointerFlag_ = (pressed & action::RightClick) ? 1 : 0;
  Answer(0);
  RequestSystemSe(2);
}

// Shared by opening and closing. At 40 of 100 ms the ratio is 40 * 255 / 100 = 102, so alpha is
// 102 when opening and 153 when closing.
void CQueryDialogBase::Animate(u32 ms, bool opening) {
  elapsed_ += ms;
  const bool fast = (g_InputPlus.HeldActions() & kQueryDialogMoveFastForward) != 0;
  if (elapsed_ >= kQueryDialogAnimationMs || !g_SystemInf.IsWindowMotionEnabled() || fast) {
    // Clamping makes the last step land exactly on 255 or 0 and keeps the value within a u8,
    // however long the frame took.
    elapsed_ = kQueryDialogAnimationMs;
    state_ = opening ? 3 : 7;
  }
  const u32 a = elapsed_ * 255 / kQueryDialogAnimationMs;
  alpha_ = static_cast<u8>(opening ? a : 255 - a);
  scaleX_ = 1.0f;
  scaleY_ = DialogScaleY(elapsed_, kQueryDialogAnimationMs, opening);
}

// States run 1 show, 2 opening, 3 enable input, 4 waiting, 5 prepare closing, 6 closing, 7 tear
// down, then 0, which does nothing. One state is handled per call, so a change made here takes
// effect on the next frame.
TaskResult CQueryDialogBase::Move(u32 ms) {
  switch (state_) {
    case 1:
      task_->Show();
      alpha_ = 0;
      elapsed_ = 0;
      root_->Enable(false);
      state_ = 2;
      break;
    case 2:
      Animate(ms, true);
      break;
    case 3:
      alpha_ = 255;
      scaleX_ = scaleY_ = 1.0f;
      root_->Enable(true);
      // The default button is given key focus only if the kept pointer flag is clear.
      if (g_SystemInf.IsAlwaysTrue() && !keptPointer_ && default_ >= 0) buttons_[default_].item->SetFocus(false);
      state_ = 4;
      break;
    case 4:
      Waiting();
      break;
    case 5:
      elapsed_ = 0;
      if (keptPointer_) StartCursorMove(returnPoint_.x, returnPoint_.y);
      state_ = 6;
      break;
    case 6:
      Animate(ms, false);
      break;
    case 7:
      // Input is released before the task is killed, and clearing locked_ keeps the destructor
      // from unlocking twice.
      if (locked_) control_->UnlockInput(lockKey_);
      locked_ = false;
      setUp_ = decided_ = false;
      // Members are still written after this call, here and in the derived Move, so the work must
      // not be freed until the step has returned.
      TaskKill(task_);
      task_ = nullptr;
      state_ = 0;
      break;
    default:
      break;
  }
  return TASK_CONTINUE;
}

// The player's opacity scaled by the fade: 128 with a fade of 102 gives 51.
u8 CQueryDialogBase::BodyAlpha() const { return static_cast<u8>(g_SystemInf.GetWindowOpacity() * alpha_ / 255); }

HRESULT CQueryDialogBase::DrawBandWindows(CGraphics* g, u8 bodyAlpha) {
  const i32 left = Left(), top = Top();
  for (CPolyWindow* w : {&body_, &frame_}) {
    w->SetSize(width_, height_);
    w->SetAlpha(w == &body_ ? bodyAlpha : alpha_);
    w->SetScale(scaleX_, scaleY_);
    // The position is the band's centre and the origin half its size, so the scaling opens and
    // closes around the middle.
    w->SetPosition(left + width_ / 2, top + height_ / 2);
    w->SetOrigin(width_ * 0.5f, height_ * 0.5f);
    if (HRESULT h = w->Draw(g, nullptr); Failed(h)) return h;
  }
  return hr::Ok;
}

void CQueryDialogBase::DrawCheckBox(CGraphics* g, u32 tickedShift) {
  if (!checkState_ || !check_.item) return;
  // The look plus the shift for a ticked box selects the source row; the mask keeps the index
  // inside the eight entries.
  const Point s = checkSources_[(check_.visual + (*checkState_ ? tickedShift : 0)) & 7];
  const Rect src{s.x + checkX_, s.y + checkY_, s.x + checkX_ + checkWidth_, s.y + checkY_ + checkHeight_};
  DrawTextureSprite(g, nullptr, check_.item->AbsoluteX(), check_.item->AbsoluteY(), checkImage_, &src, 0, 0, 1, 1, 0,
                    0xFFFFFF, alpha_, 0, 0);
}

// ---- the plain query dialog ----

HRESULT ShowQueryDialog(CTaskInfo** cell, CTaskInfo* parent, const QueryDialogParams* p) {
  if (!p) return QueryDialogRefused(LW_HERE);
  return StartQueryDialogTask<CTWork_QueryDialog>(cell, parent, p);
}

// Finalizes its own fields even when the caller's were used, so this also meets fields that were
// never initialized. The caller's fields are left alone.
CTWork_QueryDialog::~CTWork_QueryDialog() {
  for (CTextField& f : ownFields_) f.Finalize();
}

// The parameters are not tested for null here; ShowQueryDialog does that. The label colours are
// filled before Setup, which needs the idle colour for the first layout.
HRESULT CTWork_QueryDialog::Start(CTaskInfo* task, const QueryDialogParams* p) {
  const Frame f{p->dialogLayouts, p->buttonLayouts, p->checkImage,  p->checkX,      p->checkY,
                p->checkWidth,    p->checkHeight,   p->checkSources, p->anchor};
  if (HRESULT h = TakeFrame(f); Failed(h)) return h;
  // A glyph size makes the dialog use its own fields, the first for the message and the next four
  // for labels. With zero the caller lends them, and they must outlive the dialog.
  if (p->ownGlyphSize) {
    if (HRESULT e = ownBuffer_.Create(&TheGraphics(), 1, &p->ownGlyphSize); Failed(e)) return e;
    for (CTextField& field : ownFields_) {
      if (HRESULT e = field.Initialize(&TheGraphics(), nullptr, nullptr, 0); Failed(e)) return e;
      if (HRESULT e = ownBuffer_.Attach(&field); Failed(e)) return e;
    }
    message_ = &ownFields_[0];
    for (u32 i = 0; i < 4; ++i) labels_[i] = &ownFields_[i + 1];
  } else {
    if (!p->messageField) return QueryDialogRefused(LW_HERE);
    message_ = p->messageField;
    for (u32 i = 0; i < 4; ++i) labels_[i] = p->labelFields[i];
  }
  for (u32 s = 0; s < 8; ++s) {
    // Only three looks have styles; the other entries get white at alpha 128, so any look below 8
    // can be indexed.
    labelColour_[s] = s < 3 ? QueryLabelStyles[s].colour : 0xFFFFFF;
    labelAlpha_[s] = s < 3 ? QueryLabelStyles[s].alpha : 128;
  }
  if (!(p->flags & queryflag::NoSound)) RequestSystemSe(3);
  // Must be set before Setup, which refuses to go on without a task.
  task_ = task;
  return Setup(p);
}

HRESULT CTWork_QueryDialog::Setup(const QueryDialogParams* p) {
  // Worked out here because count_ is not set until BeginSetup; checking the labels first means a
  // refusal happens before input is locked.
  const u32 n = ((p->flags & queryflag::CountMask) >> queryflag::CountShift) + 1;
  for (u32 i = 0; i < n; ++i) {
    if (!labels_[i]) return QueryDialogRefused(LW_HERE);
  }
  if (HRESULT h = BeginSetup(task_ != nullptr, p->message != nullptr, p->result, p->flags, p->lockKey, false);
      Failed(h)) {
    return h;
  }
  Rect r;
  const DialogTextLook message{28, 0xFFFFFF, 0x202020, 255, 1, 0x39};
  if (HRESULT h = LayoutDialogText(message_, p->message, message, &r); Failed(h)) return h;
  messageRight_ = r.right, messageBottom_ = r.bottom;
  i32 widest = 0;
  for (u32 i = 0; i < count_; ++i) {
    const char16_t* label = p->labels[i] ? p->labels[i] : GetDefaultButtonLabel(i);
    const DialogTextLook look{28, labelColour_[0], 0x202020, 255, 1, 0x38};
    if (HRESULT h = LayoutDialogText(labels_[i], label, look, &r); Failed(h)) return h;
    buttons_[i].width = r.right - r.left;
    if (buttons_[i].width > widest) widest = buttons_[i].width;
  }
  // Has to come before the sizes, since both depend on whether a check box is shown.
  TakeCheckState(p->checkState, p->pointerFlag);
  // With three labels of at most 100 the buttons ask for 3 * 180 + 20 = 560. The wider of that and
  // the message gets 80 more, and 1280 is the floor: a message of 1250 gives 1330.
  i32 width = std::max(messageRight_, static_cast<i32>(count_) * (widest + 80) + 20);
  if (checkState_) width = std::max(width, checkWidth_);
  width += 80;
  width = std::max(width, p->dialogLayouts[0].leftWidth + p->dialogLayouts[0].rightWidth);
  width_ = std::max(width, 1280);
  // A message ending at 60 gives 205, or 226 with a check box 17 high and its gap of 4.
  height_ = messageBottom_ + 145 + (checkState_ ? checkHeight_ + 4 : 0);
  buttonHeight_ = kButtonHeight;
  blink_.SetPeriod(800);
  return FinishSetup(p->rootId, p->returnPoint, p->result);
}

// Stores the look and recolours the label. The limit guards the eight-entry colour table; a check
// box has no label and returns early.
HRESULT CTWork_QueryDialog::SetVisual(Record* r, u32 visual) {
  if (visual >= 8) return QueryDialogRefused(LW_HERE);
  r->visual = visual;
  const i32 i = LabelIndex(r);
  if (i < 0 || !labels_[i]) return hr::Ok;
  CharAttributes a;
  a.count = 0xFFFFFFFFu;
  a.style.colour = labelColour_[visual];
  a.mask = charattr::Colour;
  labels_[i]->SetCharAttributes(&a);
  return hr::Ok;
}

// Restarts the blink at a fixed point, so a newly focused button does not inherit the phase of the
// last one.
void CTWork_QueryDialog::OnFocused() { blink_.SetPhase(0.5f); }

void CTWork_QueryDialog::Waiting() { CancelTest(true); }

TaskResult CTWork_QueryDialog::Move(u32 ms) {
  const TaskResult r = CQueryDialogBase::Move(ms);
  blink_.Advance(ms);
  return r;
}

// Only a dialog without a lock key hides under an active modal task; one with a key keeps being
// drawn.
bool CQueryDialogBase::UnderTheQuitQuestion() const { return TaskIsModalActive() && !lockKey_; }

HRESULT CTWork_QueryDialog::Draw() {
  if (!message_) return QueryDialogRefused(LW_HERE, hr::NotReady);
  if (UnderTheQuitQuestion()) return hr::Ok;
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  const u8 bodyAlpha = BodyAlpha();
  if (CVTexture* screen = screenCopy_.Texture()) {
    Rect copy;
    // Captured before the band is drawn, so the copy does not contain this frame's dialog. If the
    // capture fails, the body keeps the mask it had.
    if (Succeeded(CaptureScreenHalfSize(screen, &copy))) body_.SetMaskTexture(screen, &copy, alpha_);
  }
  if (HRESULT h = DrawBandWindows(&g, bodyAlpha); Failed(h)) return h;
  g.SetPointFilter(0);
  message_->SetPosition(0, Top() + 40);
  if (HRESULT h = message_->Draw(alpha_); Failed(h)) return h;
  DrawCheckBox(&g, 4);
  g.RestoreDefaultStates();
  for (u32 i = 0; i < count_; ++i) {
    const Record& b = buttons_[i];
    for (CPolyWindow* w : {&buttonBody_, &buttonFrame_}) {
      const u8 a = w == &buttonBody_ ? bodyAlpha : alpha_;
      // The same two windows draw every button in turn, so status, size and alpha are set anew;
      // otherwise the look of the previous button would carry over.
      w->SetStatus(0);
      w->SetSize(kButtonWidth, kButtonHeight);
      w->SetAlpha(a);
      w->SetBlendMode(0);
      w->SetPosition(b.item->AbsoluteX(), b.item->AbsoluteY());
      if (HRESULT h = w->Draw(&g, nullptr); Failed(h)) return h;
      // The idle picture is already down and the active look goes over it: pressed at full
      // strength, others at the blink's value, so 128 of 255 shows it about half.
      if (b.visual != 0) {
        w->SetStatus(b.visual);
        w->SetAlpha(b.visual == 2 ? a : static_cast<u8>(blink_.value * a / 255));
        if (HRESULT h = w->Draw(&g, nullptr); Failed(h)) return h;
      }
    }
    // Centres the label by its measured width: one of 100 starts 50 left of the button's middle.
    labels_[i]->SetPosition(b.item->AbsoluteX() + static_cast<i32>(kButtonWidth) / 2 - b.width / 2,
                            b.item->AbsoluteY() + 15);
    if (HRESULT h = labels_[i]->Draw(labelAlpha_[b.visual] * alpha_ / 255); Failed(h)) return h;
  }
  return hr::Ok;
}
