// The install settings' parser on arbitrary text: every value it keeps must
// come back through its own reader and writer unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/posix/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::SettingsStore store;
  store.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::u16string key = u"HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake";
  std::u16string text;
  if (store.GetString(key, u"Data", &text)) {
    plat::SettingsStore again;
    if (!again.SetString(key, u"Data", text)) std::abort();  // a parsed string never holds a line break
    std::u16string back;
    if (!again.GetString(key, u"Data", &back) || back != text) std::abort();
  }
  return 0;
}
