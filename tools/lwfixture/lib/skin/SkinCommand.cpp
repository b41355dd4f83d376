/*
 * Checks the arguments of the skin command and has WriteSkinData fill the data folder, returning 2
 * for bad usage and 1 for a failed write.
 */
#include <cstdio>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "platform/base/Text.h"

namespace lwfix {

int RunSkinCommand(const CommandArgs& args) {
  const bool binary = args.size() == 2 && args[0] == "--binary";
  if (args.empty() || args.size() > 2 || (args.size() == 2 && !binary)) {
    std::fprintf(stderr, "usage: skin [--binary] DATA_ROOT\n");
    return 2;
  }
  // The folder is the last argument in both accepted forms.
  if (!WriteSkinData(plat::Utf8ToUtf16(args.back()), binary)) {
    std::fprintf(stderr, "skin: cannot write into %s\n", args.back().c_str());
    return 1;
  }
  return 0;
}

}  // namespace lwfix
