// lwfixture: writes the data formats of the game from text sources, for the
// tests and the demo data. One row per sub-command.
#include <cstdio>
#include <cstring>
#include <string>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/wag/PackCommand.h"
#include "lwfixture/lib/wag/WagCommand.h"

namespace {

struct Command {
  const char* name;
  const char* summary;
  int (*run)(const lwfix::CommandArgs& args);
};

const Command kCommands[] = {
    {"arc", "pack a folder into an \"ARCC\" archive (single, or split into volumes)", &lwfix::RunArcCommand},
    {"bw", "battle words (older CRC-checked data file) from group/alt/line text", &lwfix::RunBattleWordCommand},
    {"cd1", "older CRC-checked data file from jump/op text", &lwfix::RunCd1Command},
    {"cd2", "older compiled scenario with sorted labels from label/op text", &lwfix::RunCd2Command},
    {"demo-data", "the demo game's tree: archives, scenarios, pictures, sounds and install settings", &lwfix::RunDemoDataCommand},
    {"def", "definition file from UTF-8 text: .dtax (code page 932) or binary \"DTFA\"", &lwfix::RunDefCommand},
    {"eudd", "external-character database, text .dtax or binary, from single/double/char lines", &lwfix::RunEuddCommand},
    {"extras", "the extras screens' image sets and the scene replay's script in a data folder", &lwfix::RunExtrasCommand},
    {"fieldmap", "the field map's fm.arc: map definitions in both forms and the map's pictures", &lwfix::RunFieldMapCommand},
    {"legacy", "older compiled scenario with run key, MD5 trailer and scrambled source name", &lwfix::RunLegacyScenarioCommand},
    {"pack", "image pack \"@1PK\" of procedural pictures at reduced sizes", &lwfix::RunPackCommand},
    {"save", "game state, local save (slot file) or global save, fresh or populated, with broken variants", &lwfix::RunSaveCommand},
    {"scn", "compiled scenario from assembly text", &lwfix::RunScenarioCommand},
    {"seeds", "seed inputs of the fuzz targets, a folder per target", &lwfix::RunSeedsCommand},
    {"skin", "demo window skin file with its window and dialog image sets, in a data folder", &lwfix::RunSkinCommand},
    {"snd", "sound pack \"ODIO\" of test tones, or one entry \"ONCE\" (--once)", &lwfix::RunSoundCommand},
    {"title", "the logo and the title screen's picture in a data folder", &lwfix::RunTitleCommand},
    {"var", "variable list from \"global|local <index> <name>\" lines", &lwfix::RunVariableListCommand},
    {"wag", "image set of procedural test pictures", &lwfix::RunWagCommand},
};

int Help() {
  std::fprintf(stderr, "usage: lwfixture <command> [arguments]\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  %-9s %s\n", c.name, c.summary);
  return 2;
}

}  // namespace

// The demo data's labels reach fontconfig, which keeps a few allocations for
// the life of the process; they are not ours (sanitizer builds only ask).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

int main(int argc, char** argv) {
  if (argc < 2) return Help();
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(lwfix::CommandArgs(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "lwfixture: unknown command \"%s\"\n", argv[1]);
  return Help();
}
