#pragma once
// The input-method hook: the main window hands composition events to one
// listener, the most recently registered, through the global control. The
// window's text-input bridge turns its events into the three messages that
// CIMEFookControl answers (composition start, composition end, and a
// composition whose result string is ready).
//
//   class NameEntry : public CIMEFook { bool OnResultString(const char16_t* s) override; };
//   g_IMEFookControl.Register(&entry);
#include <vector>

#include "platform/base/Types.h"
#include "platform/window/TextInputBridge.h"

class CIMEFookControl;

constexpr HRESULT kHrAlreadyRegistered = static_cast<HRESULT>(0x80071392u);
constexpr u32 kImeResultChars = 1024;

class CIMEFook {
 public:
  CIMEFook() = default;
  virtual ~CIMEFook();
  CIMEFook(const CIMEFook&) = delete;
  CIMEFook& operator=(const CIMEFook&) = delete;

  virtual bool OnStartComposition(plat::InputContext* context);
  virtual bool OnEndComposition(plat::InputContext* context);
  virtual bool OnResultString(const char16_t* text);

  CIMEFookControl* Owner() const { return owner_; }

 private:
  friend class CIMEFookControl;
  CIMEFookControl* owner_ = nullptr;
};

class CIMEFookControl {
 public:
  CIMEFookControl() = default;
  ~CIMEFookControl();
  CIMEFookControl(const CIMEFookControl&) = delete;
  CIMEFookControl& operator=(const CIMEFookControl&) = delete;

  HRESULT Register(CIMEFook* listener);
  void Unregister(CIMEFook* listener);
  bool IsRegistered(const CIMEFook* listener) const;
  bool OnStartComposition(plat::TextInputBridge* window, uintptr_t wParam, intptr_t lParam);
  bool OnEndComposition(plat::TextInputBridge* window, uintptr_t wParam, intptr_t lParam);
  bool OnComposition(plat::TextInputBridge* window, uintptr_t wParam, intptr_t lParam);

 private:
  std::vector<CIMEFook*> listeners_;
};

extern CIMEFookControl g_IMEFookControl;

// Installs the global control as the handler of the main window's bridge.
void InstallImeHook();
