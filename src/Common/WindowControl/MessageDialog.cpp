/*
 * Shows a message in a framed window, optionally with a tick box, and waits for a key or click.
 * The picture and layouts are shared globals, which must be loaded before a dialog takes its
 * parameters from them. ShowMessageDialog builds the task; its Move then steps a state number
 * through opening, input and closing, while Draw paints from the alpha and scale that Move left.
 * Two front ends wrap this in a parent task that owns the text field, starts the dialog, polls
 * until it has ended and then passes on the tick; one of them runs as a scene of its own over a
 * copy of the last frame.
 */
#include "Common/WindowControl/MessageDialog.h"

#include <cmath>
#include <string>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InterruptBg.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"

using namespace GsUIF;

// Entry 0 is the window body and entry 1 the frame drawn over it.
PolyWindowLayout MessageDialogLayout[2];
// Corners of the eight tick box pictures: 0 to 3 unticked, 4 to 7 ticked, the lower part of the
// index being checkVisual_.
Point MessageDialogCheckSources[8];

namespace {

// The picture in system memory, which the video texture is attached to and refilled from.
// g_DialogLoaded turns true only once both exist and are joined.
CSTexture g_DialogSystem;
CVTexture* g_DialogTexture = nullptr;
bool g_DialogLoaded = false;

constexpr u32 kMoveFastForward = 0x1000;
constexpr u32 kCloseKeys = 0x1E78;  // arrows, 0x200, previous and next page, fast forward
// Length of the opening and of the closing. It is also a divisor, so it must not be zero.
constexpr u32 kAnimationMs = 150;

HRESULT MessageDialogRefused(const SourcePos* where, HRESULT code = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

// Both windows come from one picture with the same grid: columns at 0, 64 and 216 (64 + 152), rows
// 24 high. The frame takes the rows at 0, 24 and 48, the body those at 72, 96 and 120.
void MessageDialogFillLayout(PolyWindowLayout* l, bool frame) {
  *l = PolyWindowLayout{};
  l->leftWidth = 64, l->rightWidth = 64, l->topHeight = 24, l->bottomHeight = 24;
  l->centerWidth = 152, l->centerHeight = 24;
  l->minWidth = 0, l->minHeight = 0, l->maxWidth = 2560, l->maxHeight = 1440;
  const i32 y0 = frame ? 0 : 72;
  const u32 corner = frame ? 0x11 : 0x00, side = frame ? 0x11 : 0x10;
  l->parts[polypart::TopLeft] = {0, y0, corner};
  l->parts[polypart::TopRight] = {216, y0, corner};
  l->parts[polypart::BottomLeft] = {0, y0 + 48, corner};
  l->parts[polypart::BottomRight] = {216, y0 + 48, corner};
  l->parts[polypart::Top] = {64, y0, 0x22};
  l->parts[polypart::Bottom] = {64, y0 + 48, 0x22};
  l->parts[polypart::Left] = {0, y0 + 24, side};
  l->parts[polypart::Right] = {216, y0 + 24, side};
  l->parts[polypart::Center] = {64, y0 + 24, 0x22};
  l->texture = g_DialogTexture;
}

// Set on the root item, with the dialog as user data. Only notices go to the dialog; other
// messages, and notices without user data, get the default handling.
i32 DialogItemProc(CItem* item, u32 message, void* param, void* userData) {
  if (message == kMsgNotice && userData) {
    return static_cast<CTWork_MessageDialog*>(userData)->ItemEvent(item, message, param);
  }
  return DefaultItemProc(item, message, param, userData);
}

TaskResult MessageDialogMove(CTaskInfo* task) {
  CTWork_MessageDialog* w = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return w->Move(g_FrameTimer.cappedElapsed);
}

TaskResult MessageDialogDraw(CTaskInfo* task) {
  CTWork_MessageDialog* w = nullptr;
  if (Failed(TaskGetWorkAs(task, &w))) return TASK_CONTINUE;
  CGraphics& g = TheGraphics();
  if (Failed(g.BeginScene())) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_CONTINUE;
  }
  g.RestoreDefaultStates();
  g.SetFullViewport();
  // A failed draw is only logged, so that EndScene still closes the scene that BeginScene opened
  // and the task lives on.
  if (HRESULT h = w->Draw(); Failed(h)) LogHResultError(LW_HERE, h);
  g.EndScene();
  return TASK_CONTINUE;
}

}  // namespace

// The height starts at 0.7 and grows with the square root of time, fast at first: a quarter of the
// way through opening gives 0.7 + 0.3 * 0.5 = 0.85. Closing runs from 1.0 back to 0.7. The caller
// must keep elapsed within duration, or closing would take the root of a negative number.
float DialogScaleY(u32 elapsed, u32 duration, bool opening) {
  const double t = static_cast<double>(elapsed) / duration;
  return static_cast<float>(0.7 + 0.3 * std::sqrt(opening ? t : 1.0 - t));
}

// ---- the dialog picture ----

Result LoadDialogImage() {
  if (g_DialogLoaded) return hr::Ok;
  CPartialFile file;
  Result r = OpenArchiveEntry(&file, u"wnd.arc", u"dialog.wag", nullptr);
  u32 size[2] = {};
  if (Succeeded(r)) r = LoadWagToTexture(&g_DialogSystem, size, file, 0, true, 0, 0, 0, u"dialog.wag", nullptr, 0);
  // The layouts and tick box sources are fixed coordinates, so a smaller picture would have them
  // read outside it.
  if (Succeeded(r) && (size[0] < kDialogPictureRight || size[1] < kDialogPictureBottom)) {
    TraceLog(LW_HERE, kTraceError, u"error : the dialog picture is %ux%u", size[0], size[1]);
    r = file.Refused(kHrBrokenData);
  }
  if (Succeeded(r)) r = TheGraphics().CreateVideoTexture(&g_DialogTexture, g_DialogSystem.Size(), 1, 0, false, u"dialog");
  if (Succeeded(r)) r = g_DialogTexture->AttachSystemTexture(&g_DialogSystem);
  if (Failed(r)) {
    LogResultError(LW_HERE, r);
    // Drops whatever part was made, so that a later call starts from nothing.
    ReleaseMessageDialogResources();
    return r;
  }
  g_DialogLoaded = true;
  return hr::Ok;
}

Result InitMessageDialogResources() {
  const Result r = LoadDialogImage();
  // The layouts are filled even when loading failed; their texture is then null, and the load's
  // result still reaches the caller.
  MessageDialogFillLayout(&MessageDialogLayout[0], false);
  MessageDialogFillLayout(&MessageDialogLayout[1], true);
  for (i32 i = 0; i < 8; ++i) MessageDialogCheckSources[i] = {288, 17 * i};
  return r;
}

HRESULT UploadMessageDialogResources() {
  if (!g_DialogLoaded) return MessageDialogRefused(LW_HERE, hr::NotReady);
  const HRESULT h = g_DialogTexture->UpdateFromSystemTexture(true);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    // A failed upload gives up the whole picture. Another upload is then refused as not ready
    // until the picture has been loaded again.
    ReleaseMessageDialogResources();
  }
  return h;
}

void ReleaseMessageDialogResources() {
  if (g_DialogTexture) TheGraphics().ReleaseVideoTexture(g_DialogTexture);
  g_DialogTexture = nullptr;
  g_DialogSystem.Release();
  g_DialogLoaded = false;
  // The layouts hold copies of the texture pointer, which would otherwise outlast the texture.
  for (PolyWindowLayout& l : MessageDialogLayout) l.texture = nullptr;
}

void ReleaseMessageDialogHook() {}

// Gives the address of the global pointer, so the caller sees it change when the picture is
// released or loaded again.
CVTexture** GetDialogTexture() { return &g_DialogTexture; }

HRESULT InitMessageDialogParams(MessageDialogParams* p) {
  if (!p) return MessageDialogRefused(LW_HERE);
  *p = MessageDialogParams{};
  p->layouts = MessageDialogLayout;
  // Copied at this moment: with no picture loaded it is null, and Setup then drops the tick box
  // even if a checkState is given.
  p->checkImage = g_DialogTexture;
  p->checkWidth = 206;
  p->checkHeight = 17;
  p->checkSources = MessageDialogCheckSources;
  return hr::Ok;
}

// ---- the dialog ----

HRESULT ShowMessageDialog(CTaskInfo** cell, CTaskInfo* parent, const MessageDialogParams* p) {
  if (!p) return MessageDialogRefused(LW_HERE);
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_MessageDialog> alloc;
  auto* work = task ? static_cast<CTWork_MessageDialog*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  task->SetMovePriority(p->movePriority);
  task->SetDrawPriority(p->drawPriority);
  task->SetMainProc(&MessageDialogMove, nullptr);
  task->SetDrawProc(&MessageDialogDraw, nullptr);
  TaskAttach(parent, task);
  if (HRESULT h = work->Setup(task, p); Failed(h)) {
    // The task is already attached to its parent here, so it is ended, not deleted as above.
    task->End();
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Bit 0 of flags silences the opening sound.
  if (!(p->flags & 1)) RequestSystemSe(3);
  return hr::Ok;
}

// Covers a dialog that goes before its closing has finished, or whose Setup failed after taking
// the lock. State 7 clears locked_, so the input is not unlocked twice.
CTWork_MessageDialog::~CTWork_MessageDialog() {
  if (locked_) control_->UnlockInput(nullptr);
  if (root_) control_->DestroyItem(root_);
}

HRESULT CTWork_MessageDialog::Setup(CTaskInfo* task, const MessageDialogParams* p) {
  if (p->layouts) {
    if (HRESULT h = body_.Setup(&p->layouts[0]); Failed(h)) return h;
    if (HRESULT h = frame_.Setup(&p->layouts[1]); Failed(h)) return h;
    layoutsSet_ = true;
  }
  if (p->checkImage) {
    const i32 edge = static_cast<i32>(p->checkImage->Size());
    if (p->checkWidth < 1 || p->checkHeight < 1 || p->checkWidth > edge || p->checkHeight > edge) {
      return MessageDialogRefused(LW_HERE);
    }
  }
  checkImage_ = p->checkImage;
  checkX_ = p->checkX, checkY_ = p->checkY, checkWidth_ = p->checkWidth, checkHeight_ = p->checkHeight;
  for (u32 i = 0; i < 8; ++i) checkSources_[i] = p->checkSources ? p->checkSources[i] : Point{};
  anchorX_ = p->x, anchorY_ = p->y, anchor_ = p->anchor;
  // alignment_ later indexes a table of five entries in LayoutMessage, so a larger value is logged
  // and the member left as it was.
  if (p->alignment >= 5) {
    TraceLog(LW_HERE, kTraceError, u"error");
  } else {
    alignment_ = p->alignment;
  }
  field_ = p->field;
  if (!field_) TraceLog(LW_HERE, kTraceError, u"error");

  if (!layoutsSet_ || !field_) return MessageDialogRefused(LW_HERE, hr::NotReady);
  // Locked before the items are made, because CreateItems reads the lock count for the root's
  // focus group.
  locked_ = control_->LockInput(nullptr);
  if (HRESULT h = LayoutMessage(p->text); Failed(h)) return h;
  checkState_ = checkImage_ ? p->checkState : nullptr;
  // The caller's value is overwritten: the box starts unticked.
  if (checkState_) *checkState_ = 0;
  i32 width = messageWidth_;
  if (checkState_ && checkWidth_ > width) width = checkWidth_;
  // Leaves 40 on each side of the text. A message 900 wide gives 980, raised to 1280 below; one
  // 1250 wide gives 1330.
  width += 80;
  const i32 frameMin = p->layouts[0].leftWidth + p->layouts[0].rightWidth;
  if (width < frameMin) width = frameMin;
  if (width < 1280) width = 1280;
  width_ = width;
  // The text begins 40 below the top. For a text 60 high the height is 140, or with a box 17 high
  // 147: the box then runs from 110 to 127, leaving 20 beneath it.
  height_ = checkState_ ? messageHeight_ + 70 + checkHeight_ : messageHeight_ + 80;
  // The anchor point is the left edge for 0, the middle for 1 and the right edge for other values;
  // vertically it is always the middle. Anchored by its middle at x 960, a window 1280 wide starts
  // at 320.
  offsetX_ = anchor_ == 0 ? 0 : anchor_ == 1 ? -(width_ >> 1) : -width_;
  offsetY_ = -(height_ >> 1);
  focused_ = -1;
  if (HRESULT h = CreateItems(p->rootId); Failed(h)) return h;
  task_ = task;
  result_ = p->result;
  state_ = 1;
  return hr::Ok;
}

HRESULT CTWork_MessageDialog::LayoutMessage(const char16_t* text) {
  if (!text) return MessageDialogRefused(LW_HERE);
  if (!field_) return MessageDialogRefused(LW_HERE, hr::NotReady);
  static constexpr u32 kFlags[5] = {0x38, 0x38, 0x39, 0x3A, 0x3B};
  field_->SetLetterSpacing(0);
  field_->SetLineSpacing(2);
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  t.text = text;
  t.style.colour = kDialogTextColour;
  t.charFlags = kFlags[alignment_];
  HRESULT h = field_->SetText(&t);
  // Laid out first in a large 1280 by 720 field to measure the glyphs, then shrunk to what they
  // take up. The textures are updated both times, since the second size differs from the first.
  if (Succeeded(h)) h = field_->SetSize(1280, 720);
  if (Succeeded(h)) h = field_->UpdateTextures(true);
  Rect r;
  if (Succeeded(h)) h = field_->GetGlyphRect(&r, false);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // The right and bottom edges are used, not the rectangle's own width and height, so any gap
  // before the first glyph counts too. An edge below zero gives size 0.
  messageWidth_ = r.right > 0 ? r.right : 0;
  messageHeight_ = r.bottom > 0 ? r.bottom : 0;
  field_->SetSize(messageWidth_, messageHeight_);
  return field_->UpdateTextures(true);
}

HRESULT CTWork_MessageDialog::CreateItems(u16 rootId) {
  if (root_) control_->DestroyItem(root_);
  root_ = checkItem_ = nullptr;
  ItemLayout l;
  l.id = rootId;
  l.width = kScreenWidth, l.height = kScreenHeight;
  l.navUp = l.navDown = l.navLeft = l.navRight = kNavNone;
  l.owner10 = reinterpret_cast<uintptr_t>(this);
  if (HRESULT h = control_->CreateItem(&root_, nullptr, u"Item", &l, nullptr); Failed(h)) return h;
  root_->SetEventProc(&DialogItemProc);
  root_->SetUserData(this);
  root_->SetFocusGroup(control_->GetLockCount(false));
  root_->SetPosition(anchorX_ + offsetX_, anchorY_ + offsetY_);
  ItemLayout c;
  c.id = 0;
  // The item is made even without a tick box, but disabled.
  c.flags = ItemFocusable | ItemGroupStop | (checkState_ ? 0 : ItemDisabled);
  // Centres the box in the window: for widths 1280 and 206 this is 640 - 103 = 537.
  c.x = (width_ + 1) / 2 - checkWidth_ / 2;
  c.y = messageHeight_ + 50;
  c.width = checkWidth_, c.height = checkHeight_;
  c.navUp = c.navDown = c.navLeft = c.navRight = kNavNone;
  // The item is given the address of checkVisual_, a member of this dialog, so the item must not
  // outlive it; the destructor destroys the root.
  c.owner10 = reinterpret_cast<uintptr_t>(&checkVisual_);
  if (HRESULT h = control_->CreateItem(&checkItem_, root_, u"Button", &c, nullptr); Failed(h)) return h;
  checkVisual_ = 0;
  return hr::Ok;
}

// Keeps the box's look in checkVisual_ (0 plain, 1 focused, 2 pressed) and its focus in focused_,
// which Input reads to know whether a key or click belongs to the box. Notices about other items
// are ignored.
i32 CTWork_MessageDialog::ItemEvent(CItem*, u32, void* param) {
  const auto* n = static_cast<const ItemNotice*>(param);
  if (!n || n->item != checkItem_) return 0;
  switch (n->code) {
    case notice::FocusByPointer:
    case notice::FocusByKey:
      checkVisual_ = 1;
      focused_ = n->item->GetId();
      RequestSystemSe(0);
      break;
    case notice::Pressed:
      checkVisual_ = 2;
      break;
    case notice::PressedLeft:
      checkVisual_ = 0;
      break;
    case notice::FocusLost:
      checkVisual_ = 0;
      focused_ = -1;
      break;
    case notice::Clicked:
    case notice::Decided:
      checkVisual_ = 1;
      // A click and the decide key both end here, so either one flips the caller's value.
      if (n->item->GetId() == 0 && checkState_) {
        *checkState_ = *checkState_ ? 0 : 1;
        RequestSystemSe(1);
      }
      break;
    default:
      break;
  }
  return 0;
}

void CTWork_MessageDialog::Animate(u32 ms, bool opening) {
  elapsed_ += ms;
  const bool fast = (g_InputPlus.HeldActions() & kMoveFastForward) != 0;
  // Time is clamped to the full length before alpha and scale are worked out, so the last step
  // lands exactly on the end values. Fast forward, or window motion switched off, jumps straight
  // there.
  if (elapsed_ >= kAnimationMs || !g_SystemInf.IsWindowMotionEnabled() || fast) {
    elapsed_ = kAnimationMs;
    state_ = opening ? 3 : 7;
  }
  // Halfway, at 75 ms, a is 75 * 255 / 150 = 127, so alpha is 127 when opening and 128 when
  // closing.
  const u32 a = elapsed_ * 255 / kAnimationMs;
  alpha_ = static_cast<u8>(opening ? a : 255 - a);
  scaleX_ = 1.0f;
  scaleY_ = DialogScaleY(elapsed_, kAnimationMs, opening);
}

void CTWork_MessageDialog::Input() {
  if (TaskIsModalActive()) return;
  const u32 pressed = static_cast<u32>(g_InputPlus.PressedActions());
  const u32 held = static_cast<u32>(g_InputPlus.HeldActions());
  bool close = false;
  u8 clicked = 0;
  // Without a tick box any of the close keys will do; with one, only Cancel closes from anywhere.
  // While the box has the focus everything else is left to it.
  if (!checkState_ && (pressed & kCloseKeys)) {
    close = true;
  } else if (pressed & action::Cancel) {
    close = true;
  } else if (focused_ != -1) {
    return;
  }
  // A click closes in two steps: the press is only remembered, and the dialog closes on a later
  // call once both buttons are up.
  if (clickSeen_) {
    if (!(held & (action::LeftClick | action::RightClick))) close = true, clicked = 1;
  } else if (pressed & (action::LeftClick | action::RightClick)) {
    clickSeen_ = true;
    clicked = 1;
  }
  if ((pressed & action::Decide) || close) {
    // The key or click that closed it is the dialog's alone.
    g_InputPlus.SpendInputs();
    state_ = 5;
    // Receives 1 when a mouse click closed the dialog and 0 when a key did.
    if (result_) *result_ = clicked;
  }
}

// Takes at most one state per call: 1 show, 2 opening, 3 opened, 4 input, 5 start closing, 6
// closing, 7 end, 0 nothing left to do. Animate moves 2 on to 3 and 6 on to 7, and Input moves 4
// on to 5.
TaskResult CTWork_MessageDialog::Move(u32 ms) {
  switch (state_) {
    case 1:
      task_->Show();
      alpha_ = 0;
      elapsed_ = 0;
      // The items stay disabled until state 3, so the box cannot be ticked while the window is
      // still opening.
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
      state_ = 4;
      break;
    case 4:
      Input();
      break;
    case 5:
      elapsed_ = 0;
      state_ = 6;
      break;
    case 6:
      Animate(ms, false);
      break;
    case 7:
      // The input is given back before the task is killed, and locked_ is cleared so that the
      // destructor leaves it alone.
      if (locked_) control_->UnlockInput(nullptr);
      locked_ = false;
      TaskKill(task_);
      task_ = nullptr;
      state_ = 0;
      break;
    default:
      break;
  }
  return TASK_CONTINUE;
}

HRESULT CTWork_MessageDialog::Draw() {
  if (!layoutsSet_ && !field_) return MessageDialogRefused(LW_HERE, hr::NotReady);
  // Under the quit question (which waits for no message) nothing of this
  // one shows around or through its band; it comes back once it is answered.
  if (TaskIsModalActive()) return hr::Ok;
  CGraphics& g = TheGraphics();
  const i32 left = anchorX_ + offsetX_, top = anchorY_ + offsetY_;
  // The window opacity setting thins only the body; the frame and text use the plain alpha.
  const u8 bodyAlpha = static_cast<u8>(g_SystemInf.GetWindowOpacity() * alpha_ / 255);
  g.RestoreSamplerFilters(0);
  // The screen is copied before this dialog draws anything, so the copy used behind the body does
  // not contain the dialog itself.
  if (CVTexture* screen = screenCopy_.Texture()) {
    Rect copy;
    if (Succeeded(CaptureScreenHalfSize(screen, &copy))) body_.SetMaskTexture(screen, &copy, alpha_);
  }
  for (CPolyWindow* w : {&body_, &frame_}) {
    w->SetSize(width_, height_);
    w->SetAlpha(w == &body_ ? bodyAlpha : alpha_);
    w->SetScale(scaleX_, scaleY_);
    // Position and origin are both the window's middle, so the scaling opens and closes it around
    // its centre line.
    w->SetPosition(left + width_ / 2, top + height_ / 2);
    w->SetOrigin(width_ * 0.5f, height_ * 0.5f);
    if (HRESULT h = w->Draw(&g, nullptr); Failed(h)) return h;
  }
  g.SetPointFilter(0);
  const i32 x = alignment_ <= 1 ? left + (width_ - messageWidth_) / 2 : 0;
  field_->SetPosition(x, top + 40);
  if (HRESULT h = field_->Draw(alpha_); Failed(h)) return h;
  if (checkState_ && checkItem_) {
    // A pressed box that is ticked uses entry 2 + 4 = 6, which in the shared picture starts at y
    // 17 * 6 = 102.
    const Point s = checkSources_[checkVisual_ + (*checkState_ ? 4 : 0)];
    const Rect src{s.x + checkX_, s.y + checkY_, s.x + checkX_ + checkWidth_, s.y + checkY_ + checkHeight_};
    return DrawTextureSprite(&g, nullptr, checkItem_->AbsoluteX(), checkItem_->AbsoluteY(), checkImage_, &src, 0, 0,
                             1, 1, 0, 0xFFFFFF, alpha_, 0, 0);
  }
  return hr::Ok;
}

// ---- front ends ----

namespace {

// The text field and glyph texture of a front end's dialog.
struct DialogText {
  // Declared before the field so that it is destroyed after it: the field is attached to this
  // buffer.
  CTextFieldCharTextureBuffer buffer;
  CTextField field;
  HRESULT Create(CControl* host) {
    const u32 edge = 512;
    HRESULT h = buffer.Create(&TheGraphics(), 1, &edge);
    if (Succeeded(h)) h = field.Initialize(&TheGraphics(), host, nullptr, 0);
    if (Succeeded(h)) h = buffer.Attach(&field);
    return h;
  }
};

class CTWork_MessageDialogOx : public ITaskWork {
 public:
  // The dialog holds pointers to tick and to the text field below, so it is killed here, before
  // the members are destroyed.
  ~CTWork_MessageDialogOx() override { TaskKill(dialog); }
  CTaskInfo* dialog = nullptr;
  u8* clicked = nullptr;
  u32 tick = 0;
  u32 confirm = 0;
  u32 drawPriority = 0;
  u32 alignment = 0;
  u32 flags = 0;
  std::u16string message;
  DialogText text;
};

class CTWork_MessageDialogInter : public ITaskWork {
 public:
  ~CTWork_MessageDialogInter() override {
    // The background task was given this texture, so it goes first; then the texture leaves the
    // list of copy targets, and only then is it released.
    TaskKill(background);
    if (video) {
      RemoveFrameCopyTarget(video);
      TheGraphics().ReleaseVideoTexture(video);
    }
  }
  u32 tick = 0;
  u32 confirm = 0;
  // The dialog writes its result here; InterWait hands it to the caller's pointer once the dialog
  // has ended.
  u8 ownClick = 0;
  u8* clicked = nullptr;
  u32 alignment = 0;
  std::u16string message;
  DialogText text;
  CTaskInfo* dialog = nullptr;
  CVTexture* video = nullptr;
  CTaskInfo* background = nullptr;
};

template <class Work>
Work* MessageDialogWorkOf(CTaskInfo* task) {
  Work* w = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &w); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return w;
}

TaskResult Fatal(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  ReportFatalError(where, h);
  return TASK_ERROR;
}

// The dialog of a front end: centred on the screen, root item 120.
HRESULT StartFrontEndDialog(CTaskInfo* task, CTaskInfo** cell, DialogText* text, const std::u16string& message,
                            u32 alignment, u32 confirm, u32* tick, u8* result, u32 move, u32 draw, u32 flags,
                            CControl* host) {
  if (HRESULT h = text->Create(host); Failed(h)) return h;
  MessageDialogParams p;
  // Fills in the shared picture and layouts first; the lines below then set what this dialog
  // needs.
  InitMessageDialogParams(&p);
  const auto& pp = TheGraphics().GetPresentParams();
  p.x = static_cast<i32>(pp.backBufferWidth / 2);
  p.y = static_cast<i32>(pp.backBufferHeight / 2);
  p.anchor = 1;
  p.alignment = alignment;
  p.text = message.c_str();
  p.field = &text->field;
  p.movePriority = move;
  p.drawPriority = draw;
  p.rootId = 120;
  // Only confirm numbers below 21 get a tick box.
  p.checkState = confirm < 21 ? tick : nullptr;
  p.result = result;
  p.flags = flags;
  return ShowMessageDialog(cell, task, &p);
}

TaskResult OxWait(CTaskInfo* task) {
  auto* w = MessageDialogWorkOf<CTWork_MessageDialogOx>(task);
  if (!w) return TASK_ERROR;
  // The dialog tells nobody that it has ended, so this is asked on each call. The tick is passed
  // on only now, when it can no longer change.
  if (!IsTaskActive(w->dialog)) {
    g_SystemInf.ClearConfirmIfAsked(w->confirm, w->tick != 0);
    task->End();
  }
  return TASK_CONTINUE;
}

TaskResult OxStart(CTaskInfo* task) {
  auto* w = MessageDialogWorkOf<CTWork_MessageDialogOx>(task);
  if (!w) return TASK_ERROR;
  if (HRESULT h = StartFrontEndDialog(task, &w->dialog, &w->text, w->message, w->alignment, w->confirm, &w->tick,
                                      w->clicked, 10, w->drawPriority, w->flags, &g_UIFControl);
      Failed(h)) {
    return Fatal(LW_HERE, h);
  }
  task->SetMainProc(&OxWait, nullptr);
  return TASK_CONTINUE;
}

TaskResult InterEnd(CTaskInfo* task) {
  task->End();  // the scene root: its scene is popped at the end of the frame
  return TASK_CONTINUE;
}

TaskResult InterWait(CTaskInfo* task) {
  auto* w = MessageDialogWorkOf<CTWork_MessageDialogInter>(task);
  if (!w) return TASK_ERROR;
  if (!IsTaskActive(w->dialog)) {
    g_SystemInf.ClearConfirmIfAsked(w->confirm, w->tick != 0);
    if (w->clicked) *w->clicked = w->ownClick;
    task->SetMainProc(&TaskProcNext, &InterEnd);
  }
  return TASK_CONTINUE;
}

TaskResult InterStart(CTaskInfo* task) {
  auto* w = MessageDialogWorkOf<CTWork_MessageDialogInter>(task);
  if (!w) return TASK_ERROR;
  if (HRESULT h = StartFrontEndDialog(task, &w->dialog, &w->text, w->message, w->alignment, w->confirm, &w->tick,
                                      &w->ownClick, 10, 10, 0, &g_UIFControl);
      Failed(h)) {
    return Fatal(LW_HERE, h);
  }
  task->SetMainProc(&TaskProcNext, &InterWait);
  return TASK_CONTINUE;
}

TaskResult InterCapture(CTaskInfo* task) {
  auto* w = MessageDialogWorkOf<CTWork_MessageDialogInter>(task);
  if (!w) return TASK_ERROR;
  // The scene is pushed before the texture is made, so this task can run although that creation
  // failed.
  if (!w->video) return Fatal(LW_HERE, hr::NotReady);
  const HRESULT h = CreateInterruptBgTask(&w->background, task, w->video);
  if (Failed(h)) return Fatal(LW_HERE, h);
  task->SetMainProc(&InterStart, nullptr);
  return TASK_CONTINUE;
}

}  // namespace

HRESULT ShowMessageDialogOx(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, u8* clicked,
                            const char16_t* message, u32 confirm, u32 alignment, u32 flags) {
  if (alignment > 4) return MessageDialogRefused(LW_HERE);
  // A question that is switched off creates no task, leaves cell and clicked untouched and returns
  // hr::False, which callers must tell apart from hr::Ok.
  if (!g_SystemInf.IsConfirmEnabled(confirm)) return hr::False;
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_MessageDialogOx> alloc;
  auto* w = task ? static_cast<CTWork_MessageDialogOx*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  w->clicked = clicked;
  // The text is copied, because the dialog is only built later, when OxStart runs.
  w->message = message ? message : u"";
  w->confirm = confirm;
  w->drawPriority = drawPriority;
  w->alignment = alignment;
  w->flags = flags;
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(drawPriority);
  task->SetMainProc(&OxStart, nullptr);
  // The parent task paints nothing; the dialog has a draw procedure of its own.
  task->SetDrawProc(&TaskProcContinue, nullptr);
  TaskAttach(parent, task);
  return hr::Ok;
}

HRESULT ShowMessageDialogInter(CTaskInfo** cell, u8* clicked, const char16_t* message, u32 confirm, u32 alignment) {
  if (alignment > 4) return MessageDialogRefused(LW_HERE);
  // Refused before anything is created, since this front end has to push a scene of its own.
  if (TaskIsScenePending()) return MessageDialogRefused(LW_HERE, hr::Busy);
  if (!g_SystemInf.IsConfirmEnabled(confirm)) return hr::False;
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_MessageDialogInter> alloc;
  auto* w = task ? static_cast<CTWork_MessageDialogInter*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  w->message = message ? message : u"";
  w->confirm = confirm;
  w->alignment = alignment;
  w->clicked = clicked;
  task->SetMovePriority(0);
  task->SetDrawPriority(0);
  task->SetMainProc(&InterCapture, nullptr);
  task->SetDrawProc(&TaskProcContinue, nullptr);
  TaskPushScene(task);
  // The frame drawn at the end of this frame, the game's last picture, is
  // copied into this texture.
  const auto& pp = TheGraphics().GetPresentParams();
  const u32 edge = NextPowerOfTwo(pp.backBufferWidth, pp.backBufferHeight);
  // A render target in the back buffer's format: the device copies the
  // back buffer only into video memory.
  HRESULT h = TheGraphics().CreateVideoTexture(&w->video, edge, 1, kFormatBackBuffer, true, u"");
  if (Succeeded(h)) h = AddFrameCopyTarget(w->video);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}
