#pragma once
// The clipboard's text. A window host installs the window system's
// clipboard; without one (headless) the text is kept in the process, so that
// a copy can still be read back.
#include <string>

namespace plat::ui {

struct ClipboardBackend {
  bool (*set)(const std::u16string& text) = nullptr;
  bool (*get)(std::u16string* out) = nullptr;
};

// Null members fall back to the in-process text.
void SetClipboardBackend(const ClipboardBackend& backend);
bool SetClipboardText(const std::u16string& text);
std::u16string GetClipboardText();

}  // namespace plat::ui
