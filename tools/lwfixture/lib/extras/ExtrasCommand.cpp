// lwfixture extras: the extras screens' image sets and the replay script in a data folder.
#include <cstdio>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/extras/ExtrasFixture.h"
#include "platform/base/Text.h"

namespace lwfix {

int RunExtrasCommand(const CommandArgs& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: extras DATA_ROOT\n");
    return 2;
  }
  std::string error;
  if (!WriteExtrasData(plat::Utf8ToUtf16(args[0]), &error)) {
    std::fprintf(stderr, "extras: cannot write into %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace lwfix
