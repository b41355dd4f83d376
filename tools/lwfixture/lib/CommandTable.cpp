// The front end's table of sub-commands, one row each, and the choice
// among them by the first argument.
#include <cstdio>
#include <cstring>
#include <string>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/wag/PackCommand.h"
#include "lwfixture/lib/wag/WagCommand.h"

namespace lwfix {
namespace {

// A row's run gets the arguments after the command's name, and what it returns becomes the exit
// code.
struct Command {
  const char* name;
  const char* summary;
  int (*run)(const CommandArgs& args);
};

// The usage lists the rows in this order, and the lookup takes the first exact match, so a name
// must appear once.
const Command kCommands[] = {
    {"arc", "pack a folder into an \"ARCC\" archive (single, or split into volumes)", &RunArcCommand},
    {"bw", "battle words (older CRC-checked data file) from group/alt/line text", &RunBattleWordCommand},
    {"cd1", "older CRC-checked data file from jump/op text", &RunCd1Command},
    {"cd2", "older compiled scenario with sorted labels from label/op text", &RunCd2Command},
    {"demo-data", "the demo game's tree: archives, scenarios, pictures, sounds and install settings", &RunDemoDataCommand},
    {"def", "definition file from UTF-8 text: .dtax (code page 932) or binary \"DTFA\"", &RunDefCommand},
    {"eudd", "external-character database, text .dtax or binary, from single/double/char lines", &RunEuddCommand},
    {"extras", "the extras screens' image sets and the scene replay's script in a data folder", &RunExtrasCommand},
    {"fieldmap", "the field map's fm.arc: map definitions in both forms and the map's pictures", &RunFieldMapCommand},
    {"legacy", "older compiled scenario with run key, MD5 trailer and scrambled source name", &RunLegacyScenarioCommand},
    {"pack", "image pack \"@1PK\" of procedural pictures at reduced sizes", &RunPackCommand},
    {"save", "game state, local save (slot file) or global save, fresh or populated, with broken variants", &RunSaveCommand},
    {"scn", "compiled scenario from assembly text", &RunScenarioCommand},
    {"seeds", "seed inputs of the fuzz targets, a folder per target", &RunSeedsCommand},
    {"skin", "demo window skin file with its window and dialog image sets, in a data folder", &RunSkinCommand},
    {"snd", "sound pack \"ODIO\" of test tones, or one entry \"ONCE\" (--once)", &RunSoundCommand},
    {"title", "the logo and the title screen's picture in a data folder", &RunTitleCommand},
    {"var", "variable list from \"global|local <index> <name>\" lines", &RunVariableListCommand},
    {"wag", "image set of procedural test pictures", &RunWagCommand},
};

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage: lwfixture <command> [arguments]\n       lwfixture --help\n\ncommands:\n");
  // The column is nine wide, which "demo-data" fills exactly; a longer name would push its summary
  // out of line.
  for (const Command& c : kCommands) std::fprintf(to, "  %-9s %s\n", c.name, c.summary);
}

}  // namespace

// Answers 2 when no command could be chosen; otherwise the answer is the command's own. The help
// options are tested before the table, so a row named like one of them could not be reached.
int RunFixtureWriter(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    // Asked for: the usage is the answer, on the standard output.
    PrintUsage(stdout);
    return 0;
  }
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  for (const Command& c : kCommands) {
    // Skips the program's name and the command's. For "lwfixture def --text OUT SOURCE" argc is 5
    // and the command sees three arguments; with the command alone the range is empty.
    if (std::strcmp(argv[1], c.name) == 0) return c.run(CommandArgs(argv + 2, argv + argc));
  }
  // The complaint goes out before the usage, which would otherwise be all the user sees of a
  // mistyped name.
  std::fprintf(stderr, "lwfixture: unknown command \"%s\"\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}

}  // namespace lwfix
