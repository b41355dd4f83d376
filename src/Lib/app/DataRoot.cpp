#include "Lib/app/DataRoot.h"

#include <string>

#include "platform/base/Text.h"

namespace {
std::u16string& Root() {
  static std::u16string root;
  return root;
}
int g_mode = kResourceLooseFirst;
}  // namespace

void SetDataRoot(const char16_t* root) { Root() = root ? root : u""; }
const char16_t* GetDataRoot() { return Root().c_str(); }
void SetResourceAccessMode(int mode) { g_mode = mode; }
int GetResourceAccessMode() { return g_mode; }
