/*
 * Runs the system button row of the screen: builds a root item with nine button children, turns
 * keys, clicks and wheel turns into one command per frame, and draws the buttons in one sprite
 * batch. Item notices arrive in RootItemEvent, which only records the focused and the decided
 * button; ProcessInput picks the decision up later and offers the resulting command to the parent
 * task. RunFrameInput wraps that step so it runs once until its cache is cleared. The word
 * buttonState decides which commands may pass, and it is fed by the locks and the permission bits.
 * Init must succeed before the row is used, since it makes the items and the batch.
 */
#include "Common/WindowControl/SystemTrayWork.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/SystemTrayImage.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"

using namespace GsUIF;

namespace {

// Steps of 72, the button width, so the buttons touch without a gap; the last one ends at 576 + 72
// = 648. Positions are relative to the root item and follow the button numbers.
constexpr i32 kButtonX[traybutton::Count] = {0, 72, 144, 216, 288, 360, 432, 504, 576};
constexpr u32 kBatchCapacity = 100;

// Keys and actions the row turns into commands.
constexpr u32 kToggleWindowsActions = 0x80010002u;
constexpr u32 kSettingsKey = 0x80000, kSaveKey = 0x100000, kLoadKey = 0x200000, kQuickSaveKey = 0x400000,
              kQuickLoadKey = 0x800000, kAutoKey = 0x4000, kSkipKey = 0x2000, kBacklogKey = 0x8000;
constexpr u32 kPointerAction200 = 0x200, kPointerAction40000000 = 0x40000000u;

HRESULT SystemTrayWorkRefused(const SourcePos* where, HRESULT code) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

bool Pressed(u32 actions) { return g_InputPlus.IsActionPressed(actions, 0); }

// Asks for the second shared texture only. The local starts as null, and Init takes null to mean
// that the textures are not ready.
CVTexture* SharedVideoTexture() {
  CVTexture* video = nullptr;
  GetSystemTrayTextures(nullptr, &video);
  return video;
}

}  // namespace

// Accepts exactly one bit and only buttons up to QuickLoad. For example 0x8 gives 3, while 0, 0x18
// or a higher bit gives -1, which callers must test before indexing buttons.
i32 SystemTrayButtonBit(u32 bit) {
  for (i32 b = 0; b <= traybutton::QuickLoad; ++b) {
    if (bit == 1u << b) return b;
  }
  return -1;
}

CTWork_SystemTray::~CTWork_SystemTray() {
  // A locker that outlives the row must learn that the row is gone.
  const auto lockers = locks;
  // The loop walks a copy, because a locker may answer the message by changing locks, which would
  // upset an iteration over the map itself. The items are released only afterwards.
  for (const auto& lock : lockers) lock.first->SendMessage(kTrayMsgRowReleased, reinterpret_cast<uintptr_t>(task));
  ReleaseItems();
}

// Can be called with nothing created, and Init relies on that. Only the root is handed to
// DestroyItem; the button slots are just reset so that no old item pointer is used again.
void CTWork_SystemTray::ReleaseItems() {
  if (root && control) control->DestroyItem(root);
  root = nullptr;
  for (Button& b : buttons) b = Button{};
  locks.clear();
  blocked = 0;
}

// Null arguments are refused before the old items go, so such a call leaves an existing row
// intact. After a later failure the row may be half built; the next Init or the destructor
// releases it through root.
HRESULT CTWork_SystemTray::Init(CTaskInfo* t, CControl* c, CItem* parentItem, u16 id, u32 permit) {
  if (!t || !c) return SystemTrayWorkRefused(LW_HERE, hr::InvalidArg);
  ReleaseItems();
  task = t;
  control = c;
  rootId = id;
  permission = permit;
  task->SetMessageProc(&SystemTrayMessageProc);
  if (!SharedVideoTexture()) return SystemTrayWorkRefused(LW_HERE, hr::NotReady);
  if (HRESULT h = CreateItems(parentItem); Failed(h)) return h;
  if (HRESULT h = batch.Create(kBatchCapacity); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  autoWait = 0;
  disabled = false;
  focusedButton = -1;
  decidedButton = -1;
  decidedByPointer = false;
  return hr::Ok;
}

HRESULT CTWork_SystemTray::CreateItems(CItem* parentItem) {
  ItemLayout l;
  l.id = rootId;
  l.flags = 0;
  // With the default origin this is x 0 + 542 and y 465 + 226 = 691, the same height as
  // trayimage::kButtonTop.
  l.x = originX + kRootOffsetX, l.y = originY + kRootOffsetY;
  l.width = kRootWidth, l.height = kRootHeight;
  l.navUp = kNavPrevSibling, l.navDown = kNavNextSibling, l.navLeft = kNavPrevSibling, l.navRight = kNavNextSibling;
  l.owner10 = reinterpret_cast<uintptr_t>(this);
  if (HRESULT h = control->CreateItem(&root, parentItem, u"Item", &l, nullptr); Failed(h)) {
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  root->SetEventProc(&SystemTrayRootItemProc);
  root->SetUserData(this);
  root->SetFocusGroup(0);
  // All bits start on. The permission bits take effect only when SetButtons runs.
  buttonState = traybit::All;
  for (i32 b = 0; b < traybutton::Count; ++b) {
    ItemLayout bl;
    // The id is the button number; RootItemEvent reads it back to find the slot in buttons.
    bl.id = static_cast<u16>(b);
    bl.flags = ItemFocusable | ItemGroupStop;
    bl.x = kButtonX[b], bl.y = 0;
    bl.width = trayimage::kButtonWidth, bl.height = trayimage::kButtonHeight;
    // Up and down keep the focus; left of the auto button is the settings
    // button, right of the last button wraps to the first.
    bl.navUp = bl.navDown = static_cast<u32>(b);
    bl.navLeft = static_cast<u32>(b == 0 ? traybutton::Settings : b - 1);
    bl.navRight = static_cast<u32>(b == traybutton::Hide ? 0 : b + 1);
    bl.owner10 = reinterpret_cast<uintptr_t>(&buttons[b]);
    if (HRESULT h = control->CreateItem(&buttons[b].item, root, u"Button", &bl, nullptr); Failed(h)) {
      return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
  }
  return hr::Ok;
}

// Bits 0 to 3 of permission stand for save, load, quick save and quick load. With permission 0x5
// save and quick save are allowed, load and quick load are not. Hide is refused whatever the bits
// say.
bool CTWork_SystemTray::Allowed(i32 button) const {
  switch (button) {
    case traybutton::Save:
    case traybutton::Load:
    case traybutton::QuickSave:
    case traybutton::QuickLoad:
      return (permission >> (button - traybutton::Save) & 1) != 0;
    case traybutton::Hide:
      return false;
    default:
      return true;
  }
}

// Touches only the bits in changeMask. A bit without a button up to QuickLoad, or whose item does
// not exist, is skipped and keeps its value in buttonState.
void CTWork_SystemTray::SetButtons(u32 values, u32 changeMask) {
  for (u32 bit = 1; bit <= traybit::Extra; bit <<= 1) {
    if (!(changeMask & bit)) continue;
    const i32 b = SystemTrayButtonBit(bit);
    if (b < 0 || !buttons[b].item) continue;
    // Permission wins over the caller: a forbidden button stays off even when its bit is set in
    // values.
    const bool on = (values & bit) != 0 && Allowed(b);
    buttonState = on ? buttonState | bit : buttonState & ~bit;
    buttons[b].item->Enable(on);
  }
}

void CTWork_SystemTray::SetInputActive(bool active) {
  if (!root) return;
  root->SetHidden(!active);
  root->SetHighlight(active);
  // The separate disabled flag survives a switch of the input: while it is set, activating the row
  // shows the root but leaves it disabled.
  root->Enable(active && !disabled);
}

// A button is freed only when no locker holds its bit. With lockers holding 0x8 and 0x18 the sum
// is 0x18; once the second leaves, 0x8 remains and only load is freed. The result comes from locks
// and permission alone, so it replaces what earlier SetButtons calls set.
void CTWork_SystemTray::UpdateLocks() {
  u32 all = 0;
  for (const auto& [locker, bits] : locks) all |= bits;
  blocked = all;
  SetButtons(~all, traybit::All);
}

void CTWork_SystemTray::SetVisual(i32 button, u32 visual) {
  if (button < 0 || button >= traybutton::Count) return;
  // Bit 2, the on mark, is kept: state 5 with visual 2 becomes 6. The value is not masked, so
  // visual must lie in 0 to 3.
  buttons[button].state = (buttons[button].state & ~3u) | visual;
}

// Looks from the chosen end for the first button that can really take the focus, passing over
// disabled ones; null when there is none.
GsUIF::CItem* CTWork_SystemTray::EdgeButton(bool fromLeft) const {
  for (i32 k = 0; k < traybutton::Count; ++k) {
    CItem* item = buttons[fromLeft ? k : traybutton::Count - 1 - k].item;
    if (item && (item->GetFlags() & ItemFocusable) && !item->IsDisabled() && item->IsInFocusGroup()) return item;
  }
  return nullptr;
}

// The request lives on the stack, so the parent must fill in its answer during the call. A nonzero
// return means the parent took the command; only then is answer read, and a negative one becomes
// this method's error. Otherwise the command goes back unchanged for the caller to handle.
HRESULT CTWork_SystemTray::SendCommand(SystemTrayCommand command, SystemTrayCommand* out) {
  SystemTrayRequest request;
  request.task = task;
  request.command = command;
  if (task && task->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&request)) != 0) {
    if (request.answer < 0) return TraceLogHr(request.answer, LW_HERE, kTraceError, u"error");
    command = traycmd::Taken;
  }
  if (out) *out = command;
  return hr::Ok;
}

// Finds at most one command: the first matching test sends and returns, so the order of the tests
// is the priority. A value of g that matches none of them, such as Taken or HideByKey, goes back
// to the caller without being offered to the parent.
HRESULT CTWork_SystemTray::ProcessInput(u32 elapsedMs, SystemTrayCommand* out) {
  if (!out) return SystemTrayWorkRefused(LW_HERE, hr::InvalidArg);
  SystemTrayCommand g = traycmd::None;
  *out = g;
  // Leaves before the countdown and the decision are touched, so both wait until the modal state
  // ends.
  if (TaskIsModalActive()) return hr::Ok;

  if (autoWait != 0) {
    // The comparison keeps the unsigned subtraction from wrapping. With 16 ms elapsed, 100 becomes
    // 84 and a tick is sent; 16 or less becomes 0 without a tick.
    if (autoWait > elapsedMs) {
      autoWait -= elapsedMs;
      SystemTrayCommand ignored = traycmd::None;
      if (HRESULT h = SendCommand(traycmd::AutoWaitTick, &ignored); Failed(h)) {
        return TraceLogHr(h, LW_HERE, kTraceError, u"error");
      }
    } else {
      autoWait = 0;
    }
  }

  // The decision is taken out before the focus test, so one made without a focused button is
  // dropped and cannot fire in a later frame.
  const i32 decided = decidedButton;
  const bool byPointer = decidedByPointer;
  decidedButton = -1;
  decidedByPointer = false;
  if (focusedButton != -1) {
    if (control && control->IsCaptured()) g = traycmd::Taken;
    static constexpr SystemTrayCommand kByKey[traybutton::Count] = {
        traycmd::AutoMode,       traycmd::SkipMode,       traycmd::BacklogByKey,   traycmd::SaveByKey, traycmd::LoadByKey,
        traycmd::QuickSaveByKey, traycmd::QuickLoadByKey, traycmd::SettingsByKey,  traycmd::HideByKey};
    if (decided >= 0 && decided < traybutton::Count) {
      // Relies on each ByClick command following its ByKey command directly: a click on save gives
      // SaveByKey + 1. Auto and skip lie below Backlog and have one command for both ways.
      g = kByKey[decided] + (byPointer && decided >= traybutton::Backlog ? 1 : 0);
      if (!byPointer && control) control->SetFocus(nullptr, false);
    }
  }

  // A hidden root still takes input while it has the highlight mark. The countdown above has
  // already run, so it goes on while the row is inactive.
  if (!root || ((root->GetFlags() & ItemHiddenMark) && !(root->GetFlags() & ItemHighlightMark)) ||
      root->IsDisabled()) {
    *out = traycmd::None;
    return hr::Ok;
  }

  const bool wheelUp = g_SystemInf.IsWheelOpensBacklog() && !root->IsDisabled() && GetWheelNotches() > 0;
  const auto send = [&](SystemTrayCommand command) -> HRESULT {
    SystemTrayCommand result = command;
    if (HRESULT h = SendCommand(command, &result); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    *out = result;
    return hr::Ok;
  };
  // One word gates both the shortcut key and the button, so a locked button cannot be reached
  // through its key either.
  const u32 s = buttonState;
  if ((s & traybit::ToggleWindows) && (Pressed(kToggleWindowsActions) || g == traycmd::ToggleWindows)) {
    return send(traycmd::ToggleWindows);
  }
  if (s & traybit::Settings) {
    if (Pressed(kSettingsKey) || g == traycmd::SettingsByKey) return send(traycmd::SettingsByKey);
    if (g == traycmd::SettingsByClick) return send(traycmd::SettingsByClick);
  }
  if (s & traybit::Save) {
    if (Pressed(kSaveKey) || g == traycmd::SaveByKey) return send(traycmd::SaveByKey);
    if (g == traycmd::SaveByClick) return send(traycmd::SaveByClick);
  }
  if (s & traybit::Load) {
    if (Pressed(kLoadKey) || g == traycmd::LoadByKey) return send(traycmd::LoadByKey);
    if (g == traycmd::LoadByClick) return send(traycmd::LoadByClick);
  }
  if (s & traybit::QuickSave) {
    if (Pressed(kQuickSaveKey) || g == traycmd::QuickSaveByKey) return send(traycmd::QuickSaveByKey);
    if (g == traycmd::QuickSaveByClick) return send(traycmd::QuickSaveByClick);
  }
  if (s & traybit::QuickLoad) {
    if (Pressed(kQuickLoadKey) || g == traycmd::QuickLoadByKey) return send(traycmd::QuickLoadByKey);
    if (g == traycmd::QuickLoadByClick) return send(traycmd::QuickLoadByClick);
  }
  if ((s & traybit::Auto) && (Pressed(kAutoKey) || g == traycmd::AutoMode)) return send(traycmd::AutoMode);
  if ((s & traybit::Skip) && (Pressed(kSkipKey) || g == traycmd::SkipMode)) return send(traycmd::SkipMode);
  if (s & traybit::Backlog) {
    if (Pressed(kBacklogKey) || g == traycmd::BacklogByKey) return send(traycmd::BacklogByKey);
    // A wheel turn upwards counts as a click on the backlog button, and is subject to the same
    // bit.
    if (g == traycmd::BacklogByClick || wheelUp) return send(traycmd::BacklogByClick);
  }
  // These two actions depend on no button bit and come last, so a key or button that matched above
  // wins.
  if (Pressed(kPointerAction200)) return send(traycmd::Action200);
  if (Pressed(kPointerAction40000000)) return send(traycmd::Action40000000);
  *out = g;
  return hr::Ok;
}

// Only the first caller gets the real command; later callers see Taken if there was one, so it is
// not carried out twice. This holds until processed is cleared. After a failure processed stays
// unset and the next call tries again.
HRESULT CTWork_SystemTray::RunFrameInput(bool keepModes, SystemTrayCommand* out) {
  if (processed) {
    *out = cachedCommand != traycmd::None ? traycmd::Taken : traycmd::None;
    return hr::Ok;
  }
  SystemTrayCommand command = traycmd::None;
  if (HRESULT h = ProcessInput(g_FrameTimer.cappedElapsed, &command); Failed(h)) return h;
  if (command == traycmd::None && !keepModes && IsSkipRequested()) {
    // A click that nothing else took ends skip or auto mode.
    if (GetScenarioSkipMode() && g_SystemInf.IsSkipStopOnClick()) {
      SetScenarioSkipMode(false);
      command = traycmd::Taken;
    }
    // Not an else branch: one click can end both modes.
    if (GetScenarioAutoMode() && g_SystemInf.IsAutoStopOnClick()) {
      SetScenarioAutoMode(false);
      command = traycmd::Taken;
    }
  }
  cachedCommand = command;
  processed = true;
  *out = command;
  return hr::Ok;
}

i32 CTWork_SystemTray::RootItemEvent(CItem* item, u32 message, void* param) {
  switch (message) {
    case kMsgNotice: {
      const auto* n = static_cast<const ItemNotice*>(param);
      // Only direct children of the root pass, which keeps the id within the range of buttons.
      if (!n || !n->item || n->item->GetParent() != root) return 0;
      const i32 b = n->item->GetId();
      switch (n->code) {
        case notice::FocusByPointer:
        case notice::FocusByKey:
          SetVisual(b, 1);
          focusedButton = b;
          break;
        case notice::Pressed:
          SetVisual(b, 2);
          break;
        case notice::PressedLeft:
          SetVisual(b, 0);
          break;
        case notice::FocusLost:
          SetVisual(b, 0);
          focusedButton = -1;
          break;
        case notice::FocusEntering:
          RequestSystemSe(0);
          break;
        case notice::Clicked:
          SetVisual(b, 1);
          // Only noted here; ProcessInput acts on it. The button keeps the focused look after a
          // click, while a decision by key goes to normal because ProcessInput then takes the
          // focus away.
          decidedButton = b;
          decidedByPointer = true;
          break;
        case notice::Decided:
          SetVisual(b, 0);
          decidedButton = b;
          decidedByPointer = false;
          break;
        case notice::Cancelled:
          RequestSystemSe(2);
          return 1;
        default:
          break;
      }
      return 0;
    }
    case kMsgFocusLost:
    case kMsgFocusGot:
      return 0;
    case kMsgFocusEnter: {
      auto* p = static_cast<FocusEnterParam*>(param);
      // Entering from the start lands on the leftmost usable button, entering from the end on the
      // rightmost. The target is null if no button can take the focus.
      if (p) p->target = EdgeButton(p->fromEnd == 0);
      return 0;
    }
    case kMsgNavTarget: {
      auto* p = static_cast<NavTargetParam*>(param);
      // A target that is already set is respected; the parent is asked only when moving the focus
      // found none.
      if (!p || p->target) return 0;
      SystemTrayRequest request;
      request.task = task;
      request.command = traycmd::Navigate;
      // Only bits 8 to 11 name the direction. Left, for instance, reaches the parent as 0x20.
      switch (p->direction & 0xF00) {
        case navdir::Up:
          request.direction = 0x8;
          break;
        case navdir::Down:
          request.direction = 0x10;
          break;
        case navdir::Left:
          request.direction = 0x20;
          break;
        case navdir::Right:
          request.direction = 0x40;
          break;
        default:
          break;
      }
      // The return value is not used; what counts is the item the parent leaves in the request.
      if (task) task->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&request));
      p->target = request.item;
      return 0;
    }
    default:
      return DefaultItemProc(item, message, param, this);
  }
}

HRESULT CTWork_SystemTray::DrawButtons() {
  // Only auto and skip can be on; the other entries are zero. Reading the modes at each draw keeps
  // the marks right even when a mode was changed elsewhere.
  const u32 onMarks[traybutton::Count] = {GetScenarioAutoMode() ? 4u : 0u, GetScenarioSkipMode() ? 4u : 0u};
  for (i32 b = 0; b < traybutton::Count; ++b) buttons[b].state = (buttons[b].state & 3u) | onMarks[b];
  batch.Clear();
  batch.SetBlendMode(0);
  batch.SetTexture(SharedVideoTexture());
  for (i32 b = 0; b < traybutton::Count; ++b) {
    CItem* item = buttons[b].item;
    if (!item) continue;
    u32 visual = buttons[b].state & 3u;
    if (item->IsDisabled() || !item->IsInFocusGroup()) {
      // A button that is merely locked keeps the normal look; the disabled image is for save and
      // load buttons refused by permission.
      const bool forbidden = b >= traybutton::Save && b <= traybutton::QuickLoad && !Allowed(b);
      visual = forbidden ? 3u : 0u;
    }
    // A focused skip button that is on has look 4 + 1 = 5, so x is 0, the normal image, and y is
    // 80: the source is (0, 80) to (72, 120). At rest its look is 4 and x is 80.
    const u32 look = (buttons[b].state & 4u) + visual;
    const i32 sx = trayimage::kLookSourceX[look], sy = trayimage::kButtonSourceY[b];
    const Rect src{sx, sy, sx + trayimage::kButtonWidth, sy + trayimage::kButtonHeight};
    if (HRESULT h = batch.Add(item->AbsoluteX(), item->AbsoluteY(), &src, 0, 0, 1, 1, 0, 0xFFFFFF, 255); Failed(h)) {
      return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
  }
  return batch.Draw(&TheGraphics(), nullptr);
}

HRESULT GetSystemTrayWork(CTaskInfo* task, CTWork_SystemTray** out) { return TaskGetWorkAs(task, out); }
