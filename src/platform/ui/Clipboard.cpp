/*
 * Hands clipboard text to the installed backend, or keeps it in one process-wide string where the
 * backend's function is null; one mutex guards both.
 */
#include "platform/ui/Clipboard.h"

#include <mutex>

namespace plat::ui {

namespace {
std::mutex g_lock;
ClipboardBackend g_backend;
std::u16string g_text;
}  // namespace

void SetClipboardBackend(const ClipboardBackend& backend) {
  std::lock_guard<std::mutex> g(g_lock);
  g_backend = backend;
}

bool SetClipboardText(const std::u16string& text) {
  std::lock_guard<std::mutex> g(g_lock);
  // The lock is held during the call, so a backend must not call back into these functions.
  if (g_backend.set) return g_backend.set(text);
  g_text = text;
  return true;
}

std::u16string GetClipboardText() {
  std::lock_guard<std::mutex> g(g_lock);
  std::u16string out;
  if (g_backend.get) return g_backend.get(&out) ? out : std::u16string();
  return g_text;
}

}  // namespace plat::ui
