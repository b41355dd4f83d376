#pragma once
// The registry of controls hooked over the game window: the main window
// hands every control notice to it, and the registered control it comes from
// answers. The simple edit is an edit box opened over a window that keeps
// the text accepted with Enter.
#include <list>
#include <string>

#include "Common/Utilitys/WinUtil.h"

// A notice from a control: who sent it and what it says.
struct NotifyHeader {
  const plat::ui::Control* from = nullptr;
  int id = 0;
  int code = 0;
};

class CCommonControlFookControl;

class CCommonControlFook {
 public:
  CCommonControlFook() = default;
  virtual ~CCommonControlFook();
  CCommonControlFook(const CCommonControlFook&) = delete;
  CCommonControlFook& operator=(const CCommonControlFook&) = delete;

  virtual bool OnNotify(const NotifyHeader* header, intptr_t* result);
  void SetWindow(const plat::ui::Control* control) { window_ = control; }
  const plat::ui::Control* GetWindow() const { return window_; }
  CCommonControlFookControl* GetRegistry() const { return registry_; }

 private:
  friend class CCommonControlFookControl;
  CCommonControlFookControl* registry_ = nullptr;
  const plat::ui::Control* window_ = nullptr;
};

class CCommonControlFookControl {
 public:
  CCommonControlFookControl() = default;
  virtual ~CCommonControlFookControl();
  CCommonControlFookControl(const CCommonControlFookControl&) = delete;
  CCommonControlFookControl& operator=(const CCommonControlFookControl&) = delete;

  // 0x80071392 (traced) for a control registered already.
  HRESULT Register(CCommonControlFook* control);
  HRESULT Unregister(CCommonControlFook* control);
  void UnregisterAll();
  bool IsRegistered(const CCommonControlFook* control) const;
  // The first registered control whose window sent the notice answers it.
  bool DispatchNotify(const NotifyHeader* header, intptr_t* result);

 private:
  std::list<CCommonControlFook*> list_;
};

// The program's one registry.
CCommonControlFookControl& CommonControlFookControl();

class CCommonControlFook_SimpleEdit : public CCommonControlFook, public CSubClassDialogItem {
 public:
  static constexpr int kEditId = 0x7F00;  // the edit's control id in its parent
  static constexpr int kLimit = 10;
  static constexpr size_t kTextLimit = 1019;

  ~CCommonControlFook_SimpleEdit() override;
  HRESULT Open(plat::ui::Dialog* parent, const char16_t* initialText, const Rect* rect,
               CCommonControlFookControl* registry);
  void Close(bool keepText);
  bool OnNotify(const NotifyHeader* header, intptr_t* result) override;
  const std::u16string& GetText() const { return text_; }
  bool IsOpen() const { return parent_ != nullptr; }

 protected:
  bool OnMessage(plat::ui::Control& control, const plat::ui::Msg& msg, intptr_t* result) override;

 private:
  std::u16string text_;
  plat::ui::Dialog* parent_ = nullptr;
  CCommonControlFookControl* openRegistry_ = nullptr;
};
