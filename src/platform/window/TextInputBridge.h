#pragma once
// The bridge between the window's text-input events and the program's
// input-method hook. The window layer reports composition start and end, the
// text being composed and the committed text as events; the bridge keeps them
// in an input context (what an input method context would hold) and turns
// them into the three input-method messages for one handler. Headless, tests
// feed it events directly.
//
//   plat::GetTextInputBridge().SetHandler(&OnImeMessage, nullptr);
//   window event loop: plat::GetTextInputBridge().Feed(event);
#include <string>

#include "platform/base/Types.h"
#include "platform/window/Event.h"

namespace plat {

// Which string a composition message carries (flags of its lParam).
namespace gcs {
constexpr u32 CompStr = 0x0008, ResultStr = 0x0800;
}

enum class ImeMessage : u8 { StartComposition, EndComposition, Composition };

struct InputContext {
  bool composing = false;
  std::u16string composition;  // the text being composed
  std::u16string result;       // the last committed text
  i32 cursor = 0;
};

using ImeHandler = void (*)(ImeMessage message, uintptr_t wParam, intptr_t lParam, void* user);

class TextInputBridge {
 public:
  void SetHandler(ImeHandler handler, void* user);
  // One window event; true when it was a text-input event.
  bool Feed(const Event& e);
  InputContext* Context() { return &context_; }
  // Copies the composition (gcs::CompStr) or result (gcs::ResultStr) string
  // into `out`, at most `bytes` bytes; answers the bytes copied, or the bytes
  // needed when `out` is null; -1 for another kind.
  i32 GetCompositionString(u32 which, char16_t* out, u32 bytes) const;
  // Whether the window takes text input at all (the input method switched on).
  void EnableInput(bool on) { enabled_ = on; }
  bool InputEnabled() const { return enabled_; }
  void Reset();

 private:
  void Send(ImeMessage m, intptr_t lParam);
  InputContext context_;
  ImeHandler handler_ = nullptr;
  void* user_ = nullptr;
  bool enabled_ = false;
};

// The main window's bridge.
TextInputBridge& GetTextInputBridge();

}  // namespace plat
