/*
 * Keeps a list of hooks, each tied to a control window, and routes notifications to the hook whose
 * window sent them. List and hook point at each other, and both sides clear the link, so either
 * may be destroyed first. The simple edit builds on this: Open creates an edit in a dialog and
 * registers it, and Return, Escape or Close takes it down again.
 */
#include "Common/Utilitys/CommonControlFook.h"

#include <algorithm>

#include "Lib/app/StringUtility.h"
#include "Lib/app/Trace.h"
#include "platform/base/Keyboard.h"

namespace {
constexpr HRESULT kAlreadyRegistered = static_cast<HRESULT>(0x80071392u);
}  // namespace

CCommonControlFook::~CCommonControlFook() {
  if (registry_) registry_->Unregister(this);
  window_ = nullptr;
}

bool CCommonControlFook::OnNotify(const NotifyHeader*, intptr_t*) { return false; }

CCommonControlFookControl::~CCommonControlFookControl() { UnregisterAll(); }

HRESULT CCommonControlFookControl::Register(CCommonControlFook* control) {
  if (!control) return hr::InvalidArg;
  // Refusing duplicates keeps one entry per hook, so the single erase in Unregister removes it
  // entirely.
  if (IsRegistered(control)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kAlreadyRegistered;
  }
  list_.push_back(control);
  control->registry_ = this;
  return hr::Ok;
}

HRESULT CCommonControlFookControl::Unregister(CCommonControlFook* control) {
  auto it = std::find(list_.begin(), list_.end(), control);
  // A hook that is not in this list is left alone, its link to another registry included, and the
  // call still succeeds.
  if (it != list_.end()) {
    list_.erase(it);
    control->registry_ = nullptr;
  }
  return hr::Ok;
}

void CCommonControlFookControl::UnregisterAll() {
  // Without this, a hook outliving the registry would call a dead object from its destructor.
  for (CCommonControlFook* c : list_) c->registry_ = nullptr;
  list_.clear();
}

bool CCommonControlFookControl::IsRegistered(const CCommonControlFook* control) const {
  return std::find(list_.begin(), list_.end(), control) != list_.end();
}

bool CCommonControlFookControl::DispatchNotify(const NotifyHeader* header, intptr_t* result) {
  if (list_.empty() || !header) return false;
  // The first hook with a matching window decides; its false is returned as is and later entries
  // are not asked.
  for (CCommonControlFook* c : list_)
    if (c->GetWindow() == header->from) return c->OnNotify(header, result);
  return false;
}

CCommonControlFookControl& CommonControlFookControl() {
  static CCommonControlFookControl registry;
  return registry;
}

// ---- simple edit ---------------------------------------------------------------------

CCommonControlFook_SimpleEdit::~CCommonControlFook_SimpleEdit() {
  Close(false);
  text_.clear();
}

HRESULT CCommonControlFook_SimpleEdit::Open(plat::ui::Dialog* parent, const char16_t* initialText, const Rect* rect,
                                            CCommonControlFookControl* registry) {
  if (!rect || !registry || !parent) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  Close(false);
  text_.clear();
  plat::ui::Control& edit =
      parent->AddControl({kEditId, plat::ui::CtlKind::Edit, NullToEmpty(initialText), *rect, plat::ui::ctl::TabStop},
                         *rect);
  if (edit.IsNull()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  edit.SetLimit(kLimit);
  parent_ = parent;
  Attach(parent, kEditId);
  SetWindow(&edit);
  const HRESULT h = registry->Register(this);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  openRegistry_ = registry;
  parent->SetFocus(&edit);
  return hr::Ok;
}

void CCommonControlFook_SimpleEdit::Close(bool keepText) {
  if (!parent_) return;
  plat::ui::Dialog* parent = parent_;
  // Cleared before the teardown, so a nested Close during it returns at once.
  parent_ = nullptr;
  // The text must be read before RemoveControl takes the edit away.
  if (keepText) text_ = parent->Item(kEditId).Text().substr(0, kTextLimit);
  parent->RemoveControl(kEditId);
  // Still null when registration failed in Open, hence the check.
  if (openRegistry_) openRegistry_->Unregister(this);
  openRegistry_ = nullptr;
  SetWindow(nullptr);
}

bool CCommonControlFook_SimpleEdit::OnNotify(const NotifyHeader*, intptr_t*) { return false; }

bool CCommonControlFook_SimpleEdit::OnMessage(plat::ui::Control&, const plat::ui::Msg& msg, intptr_t*) {
  if (msg.kind != plat::ui::MsgKind::KeyDown) return false;
  if (msg.code == static_cast<int>(plat::vk::kReturn) && IsOpen()) {
    Close(true);
  } else if (msg.code == static_cast<int>(plat::vk::kEscape)) {
    // Escape drops the kept text even when the edit is already closed.
    text_.clear();
    if (IsOpen()) Close(false);
  }
  // Never handled: the edit still sees the key.
  return false;
}
