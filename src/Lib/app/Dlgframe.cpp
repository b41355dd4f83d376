/*
 * Shows modal dialogs through virtual handlers and keeps their placement in the settings store.
 * Show hands the host a callback into DialogProc, which ignores messages until Init and then
 * updates the remembered rectangle before calling the handlers that may use it. SavePlacement
 * writes that remembered rectangle, not the dialog's current one, and RestorePlacement reads it
 * back and limits it to the work area. Both go through RegKey, which loads the store when opened
 * and saves it after each write, so Open must succeed before a value can be read or written.
 */
#include "Lib/app/Dlgframe.h"

#include <algorithm>
#include <cstring>

#include "Lib/app/Trace.h"
#include "platform/base/Text.h"
#include "platform/ui/Host.h"
#include "platform/ui/Screen.h"
#include "platform/base/LastError.h"

using namespace plat::ui;

namespace {
// The store's own failure code (a full disk is not "access denied").
u32 SavedOrError(const plat::SettingsStore& store) {
  // Save can fail without setting an error, and a zero returned here would read as success, so
  // AccessDenied stands in for it.
  if (store.Save(plat::SettingsStorePath())) return 0;
  const u32 error = plat::GetLastError();
  return error ? error : win32err::AccessDenied;
}
}  // namespace

CDlgframe::~CDlgframe() = default;

int CDlgframe::Show(int templateId, Dialog* owner) {
  Host* host = CurrentHost();
  const DialogTemplate* tpl = FindTemplate(templateId);
  if (!host || !tpl) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  // Cleared before each run, since Destroy leaves it set: an object shown a second time again
  // ignores messages until its new Init.
  attached_ = false;
  return static_cast<int>(host->RunModal(*tpl, [this](Dialog& d, const Msg& m) { return DialogProc(d, m); },
                                         reinterpret_cast<intptr_t>(this), owner));
}

void CDlgframe::StoreRect(Dialog& d) {
  // While minimised or maximised the last normal rectangle is kept, so that it is the one saved.
  if (!d.Minimised() && !d.Maximised()) rect_ = d.WindowRect();
}

intptr_t CDlgframe::DialogProc(Dialog& d, const Msg& m) {
  if (m.kind == MsgKind::Init) {
    attached_ = true;
    rect_ = d.WindowRect();
    OnInitDialog(d);
    return 1;
  }
  // Until Init nothing is attached and messages are ignored.
  if (!attached_) return 0;
  switch (m.kind) {
    case MsgKind::Destroy:
      OnDestroy(d);
      return 0;
    case MsgKind::Move:
      StoreRect(d);
      return 0;
    case MsgKind::Size:
      // The rectangle is updated first, so an OnSize override that asks StoredRect gets the new
      // one.
      StoreRect(d);
      OnSize(d, m.code, m.pt.x, m.pt.y);
      return 0;
    case MsgKind::Close:
      OnClose(d);
      // Answers 1 even when CanCancel kept the dialog open, so the message counts as handled
      // either way.
      return 1;
    case MsgKind::GetMinMaxInfo:
      OnGetMinMaxInfo(d, static_cast<MinMaxInfo*>(m.ptr));
      return 0;
    case MsgKind::WindowPosChanged:
      OnWindowPosChanged(d, static_cast<const Rect*>(m.ptr));
      return 0;
    case MsgKind::Command:
      // Ok and Cancel are dealt with here and never reach OnCommand; a subclass changes them
      // through OnOK and CanCancel.
      if (m.id == answer::Ok) {
        OnOK(d);
        return 1;
      }
      if (m.id == answer::Cancel) {
        if (CanCancel(d)) d.End(0);
        return 1;
      }
      // An id with no item in the dialog is still passed on, with a null control, so overrides
      // must check the pointer.
      return OnCommand(d, d.HasItem(m.id) ? &d.Item(m.id) : nullptr, m.id, m.code);
    case MsgKind::SysCommand:
      return OnSysCommand(d, m.id, m.pt.x, m.pt.y);
    case MsgKind::DropFiles:
      OnDropFiles(m.ptr);
      return 0;
    default:
      return OnMessage(d, m);
  }
}

int CDlgframe::SavePlacement(Dialog* dialog, const char16_t* subkey) {
  if (!dialog || !subkey) return 0;
  RegKey key;
  if (key.Open(kCurrentUserRoot, subkey, true) != 0) return 0;
  key.WriteDword(u"WindowStyle", dialog->Maximised() ? 1 : 0);
  u8 bytes[16];
  const i32 v[4] = {rect_.left, rect_.top, rect_.right, rect_.bottom};
  // Each coordinate is stored low byte first, whatever the machine's byte order: 300 becomes 2C 01
  // 00 00, and -8 becomes F8 FF FF FF.
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<u8>(static_cast<u32>(v[i]) >> (8 * b));
  key.WriteBinary(u"WindowPosition", bytes, 16);
  return 0;
}

int CDlgframe::RestorePlacement(Dialog* dialog, const char16_t* subkey) {
  if (!dialog) return 0;
  // The dialog's present rectangle is the fallback when no position is stored or its size is
  // wrong; it goes through the same limits below.
  Rect r = dialog->WindowRect();
  const Rect work = DesktopWorkArea();
  u32 style = 0;
  RegKey key;
  if (subkey && key.Open(kCurrentUserRoot, subkey) == 0) {
    key.ReadDword(u"WindowStyle", &style);
    u8 bytes[16];
    if (key.ReadBinary(u"WindowPosition", bytes, 16) == 0) {
      i32 v[4];
      // The top byte is widened to u32 before the shift, because a byte of 80 hex or more shifted
      // by 24 would not fit a signed int. F8 FF FF FF gives -8 again.
      for (int i = 0; i < 4; ++i)
        v[i] = static_cast<i32>(bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 |
                                static_cast<u32>(bytes[i * 4 + 3]) << 24);
      r = {v[0], v[1], v[2], v[3]};
    }
  }
  // Width and height are kept as they are; only the corner moves. With a work area from 0 to 1920
  // and a width of 400, left is held between -336 and 1856, which leaves 64 pixels in view on
  // either side.
  const i32 w = r.Width(), h = r.Height();
  // At least 64 pixels stay on the screen at the left edge.
  const i32 x = r.left < work.left - w + 64 ? work.left - w + 64 : std::min(r.left, work.right - 64);
  const i32 y = r.top < 0 ? 0 : std::min(r.top, work.bottom - 64);
  dialog->SetWindowRect({x, y, x + w, y + h});
  // Maximised last, after the normal rectangle has been set.
  if (style != 0) dialog->SetMaximised(true);
  return 0;
}

// ---- RegKey -------------------------------------------------------------------------

u32 RegKey::Open(const char16_t* root, const char16_t* subkey, bool create) {
  // Closing first means that any failure below leaves the key closed, and reads and writes are
  // then refused.
  Close();
  if (!root || !subkey) return win32err::InvalidParameter;
  key_ = std::u16string(root) + u"\\" + subkey;
  if (!store_.Load(plat::SettingsStorePath())) return win32err::AccessDenied;
  if (!store_.HasKey(key_)) {
    if (!create) return win32err::FileNotFound;
    store_.CreateKey(key_);
  }
  open_ = true;
  return 0;
}

void RegKey::Close() {
  open_ = false;
  key_.clear();
}

u32 RegKey::ReadDword(const char16_t* name, u32* out) const {
  if (!open_ || !name || !out) return win32err::InvalidParameter;
  const plat::SettingsValue* v = store_.Get(key_, name);
  if (!v) return win32err::FileNotFound;
  if (v->bytes.size() > 4) return 234;  // more data than asked for
  u32 value = 0;
  // Bytes are joined low first and a shorter value is extended with zeros: 2C 01 gives 300, and an
  // empty value gives 0.
  for (size_t i = 0; i < v->bytes.size(); ++i) value |= static_cast<u32>(v->bytes[i]) << (8 * i);
  *out = value;
  return 0;
}

u32 RegKey::ReadBinary(const char16_t* name, void* out, u32 size) const {
  if (!open_ || !name || !out) return win32err::InvalidParameter;
  const plat::SettingsValue* v = store_.Get(key_, name);
  if (!v) return win32err::FileNotFound;
  if (v->bytes.size() > size) return 234;
  // A shorter value would leave the rest of `out` as it was, and the caller
  // would take those bytes for stored ones.
  if (v->bytes.size() < size) return win32err::InvalidData;
  std::memcpy(out, v->bytes.data(), v->bytes.size());
  return 0;
}

u32 RegKey::ReadString(const char16_t* name, char16_t* out, u32 bytes) const {
  if (!open_ || !name || !out || bytes < 2) return win32err::InvalidParameter;
  const plat::SettingsValue* v = store_.Get(key_, name);
  if (!v) return win32err::FileNotFound;
  if (v->isDword) return 13;  // invalid data
  const std::u16string text =
      plat::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(v->bytes.data()), v->bytes.size()));
  // The size is counted in bytes with the terminator: five UTF-16 units need 12 bytes, so a buffer
  // of 10 is refused before anything is copied.
  if ((text.size() + 1) * 2 > bytes) return 234;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return 0;
}

u32 RegKey::WriteDword(const char16_t* name, u32 value) {
  if (!open_ || !name) return win32err::InvalidParameter;
  store_.SetDword(key_, name, value);
  return SavedOrError(store_);
}

u32 RegKey::WriteBinary(const char16_t* name, const void* data, u32 size) {
  // Null data is accepted only with size 0, which stores an empty value.
  if (!open_ || !name || (!data && size)) return win32err::InvalidParameter;
  store_.SetBinary(key_, name, data, size);
  return SavedOrError(store_);
}
