/*
 * Turns the command's words into pack parameters, builds the pack in memory and saves it,
 * returning 0 on success, 1 when saving fails and 2 for bad arguments.
 */
#include "lwfixture/lib/wag/PackCommand.h"

#include <cstdio>
#include <cstdlib>

#include "lwfixture/lib/wag/PackWriter.h"
#include "platform/base/Text.h"

namespace lwfix {

int RunPackCommand(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 6) {
    std::fprintf(stderr, "usage: pack <out> [images [width [height [sizes 1..4 [kind 0|1]]]]]\n");
    return 2;
  }
  // Defaults for arguments left out: images, width, height, sizes, kind. The limits run in the
  // same order, and args[i] belongs to slot i - 1.
  u32 values[5] = {4, 32, 32, 2, 1};
  static const u32 limits[5] = {1000, 4096, 4096, 4, 1};
  for (size_t i = 1; i < args.size(); ++i) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(args[i].c_str(), &end, 10);
    // A number with trailing characters, such as "12x", is refused. Zero is allowed only for the
    // last argument, the kind.
    if (!end || *end || v > limits[i - 1] || (i < 5 && v == 0)) {
      std::fprintf(stderr, "pack: bad number '%s'\n", args[i].c_str());
      return 2;
    }
    values[i - 1] = static_cast<u32>(v);
  }
  PackParams params;
  params.width = values[1];
  params.height = values[2];
  params.sizeCount = values[3];
  params.kind = values[4];
  for (u32 i = 0; i < values[0]; ++i) params.names.push_back(plat::Utf8ToUtf16("image" + std::to_string(i) + ".png"));
  if (!BuildPack(params).file.Save(plat::Utf8ToUtf16(args[0]))) {
    std::fprintf(stderr, "pack: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

}  // namespace lwfix
