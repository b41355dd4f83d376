// The "cd1", "cd2" and "bw" sub-commands: the older compiled-data files from
// their text sources.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/Text.h"

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/scenario/LegacyScenarioWriter.h"
#include "lwfixture/lib/scenario/OldCdWriter.h"

namespace lwfix {
namespace {

bool ReadSource(const std::string& path, std::string* out) {
  std::vector<u8> bytes;
  if (!ReadFileBytes(path, &bytes)) {
    std::fprintf(stderr, "lwfixture: cannot read %s\n", path.c_str());
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// Answers the exit code, so a command can return it directly: 0 when written, 1 when not.
int Save(const std::string& path, const FixtureImage& image) {
  if (!WriteFileBytes(path, image.Bytes().data(), image.Bytes().size())) {
    std::fprintf(stderr, "lwfixture: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Shared body of cd1 and cd2, chosen by `labels`. Exit code 2 means wrong usage, 1 a failed read,
// parse or write. The output is written last, so a source that fails to parse leaves an existing
// file as it was.
static int RunOldCdCommand(const CommandArgs& args, bool labels) {
  // Only cd2 takes --plain; cd1 with three arguments ends in the usage message.
  const bool plain = labels && args.size() == 3 && args[0] == "--plain";
  if (args.size() != (plain ? 3u : 2u)) {
    std::fprintf(stderr, labels ? "usage: lwfixture cd2 [--plain] OUT SOURCE\n" : "usage: lwfixture cd1 OUT SOURCE\n");
    return 2;
  }
  // The option shifts both paths by one: for --plain a b, out is a and in is b.
  const std::string& out = args[plain ? 1 : 0];
  const std::string& in = args[plain ? 2 : 1];
  std::string text, error;
  if (!ReadSource(in, &text)) return 1;
  Cd1Source cd1;
  Cd2Source cd2;
  if (!ParseOldCdSource(text, labels, &cd1, &cd2, &error)) {
    std::fprintf(stderr, "lwfixture: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  return Save(out, labels ? BuildCd2File(cd2, !plain) : BuildCd1File(cd1));
}

int RunCd1Command(const CommandArgs& args) { return RunOldCdCommand(args, false); }
int RunCd2Command(const CommandArgs& args) { return RunOldCdCommand(args, true); }

int RunBattleWordCommand(const CommandArgs& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: lwfixture bw OUT SOURCE\n");
    return 2;
  }
  std::string text, error;
  if (!ReadSource(args[1], &text)) return 1;
  std::vector<BattleWordGroupSource> groups;
  if (!ParseBattleWordSource(text, &groups, &error)) {
    std::fprintf(stderr, "lwfixture: %s: %s\n", args[1].c_str(), error.c_str());
    return 1;
  }
  // The groups are turned into a cd1 source first, so a change to BuildCd1File changes this output
  // too.
  return Save(args[0], BuildCd1File(MakeBattleWordSource(groups)));
}

int RunLegacyScenarioCommand(const CommandArgs& args) {
  if (args.size() != 4) {
    std::fprintf(stderr, "usage: lwfixture legacy OUT SOURCE RUN_KEY FILE_ID\n");
    return 2;
  }
  std::string text, error;
  if (!ReadSource(args[1], &text)) return 1;
  LegacyScenarioSource source;
  // The run key and file id come from the command line, not the text; both go into the digest that
  // opens the file.
  source.runKey = plat::Utf8ToUtf16(args[2]);
  // Base 0 goes by the prefix: 0x10 is 16, 010 is 8, 10 is 10. Text without a leading number gives
  // 0.
  source.fileId = static_cast<u32>(std::strtoul(args[3].c_str(), nullptr, 0));
  if (!ParseLegacyScenarioSource(text, &source, &error)) {
    std::fprintf(stderr, "lwfixture: %s: %s\n", args[1].c_str(), error.c_str());
    return 1;
  }
  const std::vector<u8> bytes = BuildLegacyScenario(source);
  // Written here because Save takes a FixtureImage and this is a plain byte vector.
  if (!WriteFileBytes(args[0], bytes.data(), bytes.size())) {
    std::fprintf(stderr, "lwfixture: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

}  // namespace lwfix
