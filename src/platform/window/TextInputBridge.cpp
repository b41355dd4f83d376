/*
 * Turns text-input events into input-method messages for one handler. Feed first stores the
 * event's text in the context and then calls the handler synchronously, so the handler can fetch
 * the string with GetCompositionString during the call. Without a handler the context is still
 * kept up to date.
 */
#include "platform/window/TextInputBridge.h"

#include <algorithm>
#include <cstring>

namespace plat {

void TextInputBridge::SetHandler(ImeHandler handler, void* user) {
  handler_ = handler;
  user_ = user;
}

void TextInputBridge::Send(ImeMessage m, intptr_t lParam) {
  if (handler_) handler_(m, 0, lParam, user_);
}

bool TextInputBridge::Feed(const Event& e) {
  switch (e.kind) {
    case EventKind::CompositionStart:
      context_.composing = true;
      context_.composition.clear();
      Send(ImeMessage::StartComposition, 0);
      return true;
    case EventKind::Composition:
      context_.composition = e.text;
      context_.cursor = e.cursor;
      Send(ImeMessage::Composition, gcs::CompStr);
      return true;
    case EventKind::TextInput:
      context_.result = e.text;
      // The committed text takes the composition's place, but composing stays true until
      // CompositionEnd arrives.
      context_.composition.clear();
      Send(ImeMessage::Composition, gcs::ResultStr);
      return true;
    case EventKind::CompositionEnd:
      context_.composing = false;
      context_.composition.clear();
      Send(ImeMessage::EndComposition, 0);
      return true;
    default:
      return false;
  }
}

i32 TextInputBridge::GetCompositionString(u32 which, char16_t* out, u32 bytes) const {
  // Exactly one flag is accepted; both combined give -1.
  const std::u16string* s = which == gcs::ResultStr ? &context_.result
                            : which == gcs::CompStr ? &context_.composition
                                                    : nullptr;
  if (!s) return -1;
  const u32 need = static_cast<u32>(s->size() * sizeof(char16_t));
  if (!out) return static_cast<i32>(need);
  // Cut to whole UTF-16 units: room for 5 bytes copies 4. No terminator is written, so the caller
  // needs the returned count.
  const u32 n = std::min(need, bytes / 2 * 2);
  std::memcpy(out, s->data(), n);
  return static_cast<i32>(n);
}

void TextInputBridge::Reset() {
  context_ = InputContext{};
  handler_ = nullptr;
  user_ = nullptr;
  enabled_ = false;
}

TextInputBridge& GetTextInputBridge() {
  static TextInputBridge bridge;
  return bridge;
}

}  // namespace plat
