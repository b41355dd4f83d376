/*
 * Turns a dialog control into a key-capture field by hooking its messages and using a timer of its
 * dialog. Key presses arrive through OnMessage and pad buttons through OnTimer and PollPads; both
 * end in Show, which stores the key and displays its name. The mode set by SetMode decides which
 * of these paths may capture. Attach has to succeed before either path delivers anything, and
 * Detach puts back the hook and user data it replaced.
 */
#include "Common/SystemOption/SettingListPropProc/KeyEditBox.h"

#include "Lib/app/Trace.h"
#include "Lib/dx/JoyStick.h"
#include "platform/base/Keyboard.h"

using namespace plat::ui;

namespace {

constexpr u32 kVkShift = 16, kVkControl = 17, kVkMenu = 18, kVkF10 = 121;
constexpr u32 kDeviceXInput = kKeyDeviceFirstXInput;

KeyAssignKey MakeKey(u32 device, u32 code) {
  KeyAssignKey k;
  k.code = MakeKeyCode(device, code);
  return k;
}

bool SameKey(const KeyAssignKey& a, const KeyAssignKey& b) {
  return a.code == b.code && a.shift == b.shift && a.ctrl == b.ctrl && a.alt == b.alt;
}

}  // namespace

CKeyEditBox::~CKeyEditBox() { Detach(); }

bool CKeyEditBox::Attach(Dialog* dialog, int id, u32 modifierMask, CJoyStick* pads) {
  // A previous control is released even when the checks below then refuse the new one.
  Detach();
  if (!dialog || !dialog->HasItem(id)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  dialog_ = dialog;
  id_ = id;
  // Hook and user data are read before they are replaced, so that Detach can restore them.
  savedHook_ = dialog->HookOf(id);
  savedUserData_ = dialog->Item(id).UserData();
  dialog->Item(id).SetUserData(reinterpret_cast<intptr_t>(this));
  // The lambda holds a raw this, so the box must outlive the hook; the destructor detaches for
  // that reason.
  dialog->Hook(id, [this](Control& c, const Msg& m, intptr_t* result) { return OnMessage(c, m, result); });
  modifierMask_ = modifierMask;
  // A control that has the focus already sees no focus message for it.
  focused_ = dialog->Focus() == &dialog->Item(id);
  dialog->SetTimer(kKeyEditTimerId, kKeyEditTimerMs);
  pads_ = pads;
  return true;
}

void CKeyEditBox::Detach() {
  if (!dialog_) return;
  Dialog* d = dialog_;
  // Cleared first, so a nested Detach returns at once and the saved state is restored a single
  // time.
  dialog_ = nullptr;
  d->KillTimer(kKeyEditTimerId);
  pads_ = nullptr;
  d->Item(id_).SetUserData(savedUserData_);
  d->Hook(id_, std::move(savedHook_));
  savedHook_ = nullptr;
  savedUserData_ = 0;
  focused_ = false;
  ctrl_ = shift_ = alt_ = false;
}

void CKeyEditBox::SetMode(u32 mode, i32 padIndex) {
  key_ = MakeKey(0, 0);
  mode_ = mode;
  padIndex_ = padIndex;
  if (dialog_) dialog_->Item(id_).SetText(u"");
}

intptr_t CKeyEditBox::SendSetKey(Dialog* dialog, int id, const KeyAssignKey* key) {
  if (!dialog) return 0;
  Msg m{MsgKind::User, kKeyEditSetKeyMessage};
  m.ptr = const_cast<KeyAssignKey*>(key);
  return dialog->SendToControl(dialog->Item(id), m);
}

// The box's own tick is claimed even without the focus, but the pads are read only with it, so a
// button pressed while another control is active leaves the key alone.
bool CKeyEditBox::OnTimer(const Msg& m) {
  if (m.kind != MsgKind::Timer || m.id != kKeyEditTimerId || !dialog_) return false;
  if (focused_) PollPads();
  return true;
}

bool CKeyEditBox::PassOn(Control& c, const Msg& m, intptr_t* result) {
  if (!savedHook_) return false;
  // Called through a copy, because the hook may lead to Detach, which moves savedHook_ away during
  // the call.
  plat::ui::ControlHook hook = savedHook_;
  return hook(c, m, result);
}

bool CKeyEditBox::OnMessage(Control& c, const Msg& m, intptr_t* result) {
  *result = 0;
  switch (m.kind) {
    case MsgKind::KeyDown:
      OnKeyDown(static_cast<u32>(m.code), static_cast<u32>(m.pos));
      return true;
    case MsgKind::KeyUp:
      OnKeyUp(static_cast<u32>(m.code));
      return PassOn(c, m, result);
    case MsgKind::Char:
      return true;  // no typing
    case MsgKind::FocusIn:
    case MsgKind::FocusOut:
      focused_ = m.kind == MsgKind::FocusIn;
      return PassOn(c, m, result);
    case MsgKind::User:
      if (m.id != kKeyEditSetKeyMessage) return PassOn(c, m, result);
      if (!m.ptr) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return true;
      }
      // Unlike Show, this stores the key whether or not a name is found for it, and in whatever
      // mode the box is.
      key_ = *static_cast<const KeyAssignKey*>(m.ptr);
      {
        std::u16string name;
        GetKeyDisplayName(&name, &key_);
        c.SetText(name);
      }
      *result = 1;
      return true;
    case MsgKind::Destroy: {
      // The control goes: give it back before the hook found there sees the end.
      plat::ui::ControlHook saved = savedHook_;
      Detach();
      return saved ? saved(c, m, result) : false;
    }
    default:
      return PassOn(c, m, result);
  }
}

void CKeyEditBox::OnKeyDown(u32 vk, u32 mods) {
  if (mods & mod::Repeat) return;  // a held key captures once
  if (mode_ != kKeyEditModeKeyboard) return;
  vk = plat::GenericVirtualKey(vk);
  // With Alt held the other keys are system keys, which the box swallows.
  if ((mods & mod::Alt) && vk != kVkMenu && vk != kVkF10) return;
  KeyAssignKey key = MakeKey(kKeyDeviceKeyboard, vk);
  if (vk == kVkShift || vk == kVkControl || vk == kVkMenu) {
    // A modifier is a key of its own; it only latches for the keys after it.
    if (vk == kVkShift && (modifierMask_ & kKeyEditAllowShift)) shift_ = true;
    if (vk == kVkControl && (modifierMask_ & kKeyEditAllowCtrl)) ctrl_ = true;
    if (vk == kVkMenu && (modifierMask_ & kKeyEditAllowAlt)) alt_ = true;
  } else {
    // Only latched modifiers are carried. With a mask of 2 (Shift), holding Shift and Ctrl and
    // pressing A gives code 65 with shift true and ctrl false.
    key.shift = shift_;
    key.ctrl = ctrl_;
    key.alt = alt_;
  }
  Show(key);
}

void CKeyEditBox::OnKeyUp(u32 vk) {
  vk = plat::GenericVirtualKey(vk);
  if (vk == kVkShift) shift_ = false;
  if (vk == kVkControl) ctrl_ = false;
  if (vk == kVkMenu) alt_ = false;
}

bool CKeyEditBox::Show(const KeyAssignKey& key) {
  std::u16string name;
  if (!GetKeyDisplayName(&name, &key)) return false;
  key_ = key;
  if (dialog_) dialog_->Item(id_).SetText(name);
  return true;
}

void CKeyEditBox::PollPads() {
  if (mode_ == kKeyEditModeXInput) {
    controller_.Update(0, false);
    const u32 held = controller_.Held();
    // With several buttons held, the lowest index wins, since the loop returns at the first one.
    for (u32 n = 0; n < kPadButtonCount; ++n) {
      if (!(held & PadButtonIndexToMask(n))) continue;
      const KeyAssignKey key = MakeKey(kDeviceXInput, n);
      // A held button is seen again on each tick; comparing first avoids setting the same text
      // every 50 ms.
      if (!SameKey(key, key_)) Show(key);
      return;
    }
    return;
  }
  if (mode_ != kKeyEditModeDirectInput || !pads_) return;
  for (u32 i = 0; i < kKeyEditPadCount; ++i) {
    if (padIndex_ != -1 && static_cast<u32>(padIndex_) != i) continue;
    CJoyStick& pad = pads_[i];
    if (!pad.IsOpen()) continue;
    // The 64 key bytes the input state reads: axes and hats first, buttons from 32.
    u8 keys[64], levels[64];
    // A pad that cannot be read is skipped, so a later slot can still supply the key.
    if (!pad.ReadInput(keys, levels)) continue;
    for (u32 j = 0; j < 64; ++j) {
      if (!(keys[j] & 0x80)) continue;
      // The slot is part of the device number, so the same button on two pads makes two different
      // keys.
      const KeyAssignKey key = MakeKey(kKeyDeviceFirstDirectInput + i, j);
      if (!SameKey(key, key_)) Show(key);
      return;
    }
  }
}
