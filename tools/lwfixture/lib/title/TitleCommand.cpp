// lwfixture title: the logo and the title picture in a data folder.
#include <cstdio>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/title/TitleFixture.h"
#include "platform/base/Text.h"

namespace lwfix {

int RunTitleCommand(const CommandArgs& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: title DATA_ROOT\n");
    return 2;
  }
  std::string error;
  if (!WriteTitleData(plat::Utf8ToUtf16(args[0]), &error)) {
    std::fprintf(stderr, "title: cannot write into %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace lwfix
