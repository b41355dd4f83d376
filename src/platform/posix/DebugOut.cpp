/*
 * Writes text as UTF-8 to standard error; the environment is read once, at the first call.
 */
#include "platform/posix/DebugOut.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/Text.h"

namespace plat {
void DebugOutput(std::u16string_view text) {
  static const bool enabled = std::getenv("LANTERNWAKE_DEBUG_OUTPUT") != nullptr;
  if (!enabled) return;
  std::string s = Utf16ToUtf8(text);
  std::fwrite(s.data(), 1, s.size(), stderr);
}
}  // namespace plat
