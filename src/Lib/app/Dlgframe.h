#pragma once
// A small frame for modal dialogs: a dialog procedure that routes the usual
// messages to virtual handlers of an object, with defaults, and the saving
// and restoring of a dialog's place and maximised state in the settings
// store. RegKey holds one key of the store and reads 32-bit values from it.
#include <string>

#include "platform/base/Types.h"
#include "platform/posix/SettingsStore.h"
#include "platform/ui/Dialog.h"

class CDlgframe {
 public:
  CDlgframe() = default;
  virtual ~CDlgframe();
  CDlgframe(const CDlgframe&) = delete;
  CDlgframe& operator=(const CDlgframe&) = delete;

  // Runs the template modally on the current dialog host; answers its result
  // (-1 without a host or template).
  int Show(int templateId, plat::ui::Dialog* owner);
  // Under the current user's key `subkey`: "WindowStyle" (1 maximised, else 0)
  // and "WindowPosition" (the stored rectangle, 16 bytes). Answer 0.
  int SavePlacement(plat::ui::Dialog* dialog, const char16_t* subkey);
  int RestorePlacement(plat::ui::Dialog* dialog, const char16_t* subkey);
  // The dialog's rectangle as last seen neither minimised nor maximised.
  const Rect& StoredRect() const { return rect_; }

  // The dialog procedure of the frame (Show uses it).
  intptr_t DialogProc(plat::ui::Dialog& dialog, const plat::ui::Msg& msg);

 protected:
  virtual void OnInitDialog(plat::ui::Dialog&) {}
  virtual void OnDestroy(plat::ui::Dialog&) {}
  virtual void OnGetMinMaxInfo(plat::ui::Dialog&, plat::ui::MinMaxInfo*) {}
  virtual void OnWindowPosChanged(plat::ui::Dialog&, const Rect*) {}
  virtual void OnSize(plat::ui::Dialog&, int, int, int) {}
  virtual void OnDropFiles(void*) {}
  virtual void OnOK(plat::ui::Dialog& dialog) { dialog.End(0); }
  virtual bool CanCancel(plat::ui::Dialog&) { return true; }
  virtual void OnClose(plat::ui::Dialog& dialog) {
    if (CanCancel(dialog)) dialog.End(0);
  }
  virtual intptr_t OnCommand(plat::ui::Dialog&, plat::ui::Control*, int, int) { return 0; }
  virtual intptr_t OnSysCommand(plat::ui::Dialog&, int, int, int) { return 0; }
  virtual intptr_t OnMessage(plat::ui::Dialog&, const plat::ui::Msg&) { return 0; }

 private:
  void StoreRect(plat::ui::Dialog& dialog);
  bool attached_ = false;
  Rect rect_;
};

// The roots of the settings store's key paths.
inline constexpr const char16_t* kCurrentUserRoot = u"HKEY_CURRENT_USER";
inline constexpr const char16_t* kLocalMachineRoot = u"HKEY_LOCAL_MACHINE";

class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Opens (or, with create, makes) root\subkey of the store; answers a
  // Win32 error number (0 success, 2 no such key).
  u32 Open(const char16_t* root, const char16_t* subkey, bool create = false);
  void Close();
  bool IsOpen() const { return open_; }
  // A 4-byte value of any type; 2 when missing, 234 when it is longer.
  u32 ReadDword(const char16_t* name, u32* out) const;
  u32 WriteDword(const char16_t* name, u32 value);
  // Exactly `size` bytes: 2 when missing, 234 when longer, 13 (invalid
  // data) when shorter; `out` is left alone on failure.
  u32 ReadBinary(const char16_t* name, void* out, u32 size) const;
  // A text value (the store keeps it as UTF-8) into `out`, with the
  // terminator within `bytes` bytes; 2 when missing, 13 for a dword, 234
  // when it does not fit.
  u32 ReadString(const char16_t* name, char16_t* out, u32 bytes) const;
  u32 WriteBinary(const char16_t* name, const void* data, u32 size);

 private:
  bool open_ = false;
  std::u16string key_;
  plat::SettingsStore store_;
};
