/*
 * Parses the arguments into numbers, has MakeWagTestSet draw the pictures and BuildWag lay out the
 * container, then saves the bytes through FixtureImage. All numbers are checked before the output
 * path is used, so a bad one leaves no file behind.
 */
#include "lwfixture/lib/wag/WagCommand.h"

#include <cstdio>
#include <cstdlib>

#include "lwfixture/lib/FixtureImage.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"

namespace lwfix {

int RunWagCommand(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 6) {
    std::fprintf(stderr, "usage: wag <out.wag> [images [width [height [alpha 0|1 [seed]]]]]\n");
    return 2;
  }
  // Defaults in argument order; args[i] replaces values[i - 1], so trailing arguments can be left
  // out.
  u32 values[5] = {3, 64, 48, 1, 7};
  for (size_t i = 1; i < args.size(); ++i) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(args[i].c_str(), &end, 10);
    if (!end || *end || v > 4096 || (i != 4 && i != 5 && v == 0)) {
      std::fprintf(stderr, "wag: bad number '%s'\n", args[i].c_str());
      return 2;
    }
    values[i - 1] = static_cast<u32>(v);
  }
  const WagTestSet set = MakeWagTestSet(values[0], values[1], values[2], values[3] != 0, values[4]);
  const std::vector<u8> bytes = BuildWag(set.set);
  lwfix::FixtureImage image;
  image.Append(bytes.data(), bytes.size());
  if (!image.Save(plat::Utf8ToUtf16(args[0]))) {
    std::fprintf(stderr, "wag: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

}  // namespace lwfix
