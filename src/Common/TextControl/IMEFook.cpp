/*
 * Passes input-method events from the text-input bridge to the listener registered last.
 * InstallImeHook sets DispatchImeMessage as the bridge's handler, which sorts the messages to the
 * global control. Control and listeners point at each other, and either side's destructor cuts the
 * link, so they may be destroyed in any order.
 */
#include "Common/TextControl/IMEFook.h"

#include <algorithm>

#include "Common/MainWindow.h"
#include "Lib/app/Trace.h"

CIMEFookControl g_IMEFookControl;

CIMEFook::~CIMEFook() {
  if (owner_) owner_->Unregister(this);
}

// The defaults do nothing, so a listener overrides only the events it wants.
bool CIMEFook::OnStartComposition(plat::InputContext*) { return false; }
bool CIMEFook::OnEndComposition(plat::InputContext*) { return false; }
bool CIMEFook::OnResultString(const char16_t*) { return false; }

CIMEFookControl::~CIMEFookControl() {
  // Listeners may outlive the control; with owner_ cleared, their destructors no longer call into
  // it.
  for (CIMEFook* l : listeners_) l->owner_ = nullptr;
  listeners_.clear();
}

HRESULT CIMEFookControl::Register(CIMEFook* listener) {
  if (!listener) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (IsRegistered(listener)) return TraceLogHr(kHrAlreadyRegistered, LW_HERE, kTraceError, u"error");
  // A listener belongs to one control at a time.
  if (listener->owner_) listener->owner_->Unregister(listener);
  listeners_.push_back(listener);
  listener->owner_ = this;
  plat::GetTextInputBridge().EnableInput(true);
  EnableMainWindowIme(true);
  return hr::Ok;
}

// An unknown listener is ignored. When the newest one leaves, the one registered before it
// receives the events again.
void CIMEFookControl::Unregister(CIMEFook* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return;
  listeners_.erase(it);
  listener->owner_ = nullptr;
}

bool CIMEFookControl::IsRegistered(const CIMEFook* listener) const {
  return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

bool CIMEFookControl::OnStartComposition(plat::TextInputBridge* window, uintptr_t, intptr_t) {
  if (listeners_.empty() || !window) return false;
  return listeners_.back()->OnStartComposition(window->Context());
}

bool CIMEFookControl::OnEndComposition(plat::TextInputBridge* window, uintptr_t, intptr_t) {
  if (listeners_.empty() || !window) return false;
  return listeners_.back()->OnEndComposition(window->Context());
}

bool CIMEFookControl::OnComposition(plat::TextInputBridge* window, uintptr_t, intptr_t lParam) {
  if (listeners_.empty() || !window) return false;
  // Composition messages without the result flag are left alone; only finished text reaches the
  // listener.
  if (!(static_cast<u32>(lParam) & plat::gcs::ResultStr)) return false;
  char16_t text[kImeResultChars] = {};
  // At most 1024 bytes, so the terminator always stays.
  window->GetCompositionString(plat::gcs::ResultStr, text, kImeResultChars);
  listeners_.back()->OnResultString(text);
  // The listener's own answer is dropped: this returns false even after the text was delivered.
  return false;
}

namespace {
void DispatchImeMessage(plat::ImeMessage m, uintptr_t wParam, intptr_t lParam, void*) {
  plat::TextInputBridge* bridge = &plat::GetTextInputBridge();
  switch (m) {
    case plat::ImeMessage::StartComposition:
      g_IMEFookControl.OnStartComposition(bridge, wParam, lParam);
      break;
    case plat::ImeMessage::EndComposition:
      g_IMEFookControl.OnEndComposition(bridge, wParam, lParam);
      break;
    case plat::ImeMessage::Composition:
      g_IMEFookControl.OnComposition(bridge, wParam, lParam);
      break;
  }
}
}  // namespace

void InstallImeHook() { plat::GetTextInputBridge().SetHandler(&DispatchImeMessage, nullptr); }
