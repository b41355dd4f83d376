#pragma once
// The command-line front end's sub-commands. Each takes the arguments after
// its name, writes its complaints to stderr and answers the exit code.
// To add one: declare it here, define it under lib/, add a row to the table
// in CommandTable.cpp.
#include <string>
#include <vector>

namespace lwfix {

using CommandArgs = std::vector<std::string>;

// The whole front end: argv[1] names the sub-command, the rest are its
// arguments. `--help` (or `-h`) prints the usage on the standard output and
// answers 0; no command, or one the table does not hold, prints it on the
// standard error and answers 2.
int RunFixtureWriter(int argc, char** argv);

// arc [--volume-base NAME [--volume-ext EXT] [--digits N] [--per-volume K]] OUT.arc SOURCE_DIR
int RunArcCommand(const CommandArgs& args);
// bw OUT SOURCE   (lines "group", "alt", "line VALUE TEXT|TEXT|TEXT")
int RunBattleWordCommand(const CommandArgs& args);
// cd1 OUT SOURCE / cd2 [--plain] OUT SOURCE   (lines "jump RECORD" or "label NAME RECORD",
//   "op OPCODE AUX [PARAM...]" with PARAM a number, t:TEXT or w:TEXT)
int RunCd1Command(const CommandArgs& args);
int RunCd2Command(const CommandArgs& args);
// demo-data [--sources DIR] OUT   (the demo game's tree, see demo/DemoData.h)
int RunDemoDataCommand(const CommandArgs& args);
// def (--text | --binary) OUT SOURCE   (SOURCE is UTF-8 text)
int RunDefCommand(const CommandArgs& args);
// eudd (--text | --binary) OUT SOURCE   (lines "single|double NUMBER MD5|file:PATH [block]",
//   "char PLACEHOLDER A B")
int RunEuddCommand(const CommandArgs& args);
// extras DATA_ROOT   (gd/Apx*.wag, the extras screens' seven image sets, and qel/rm.bin)
int RunExtrasCommand(const CommandArgs& args);
// fieldmap DATA_ROOT   (fm.arc: the demo map's definitions in both forms and its pictures)
int RunFieldMapCommand(const CommandArgs& args);
// legacy OUT SOURCE RUN_KEY FILE_ID   (lines "source NAME", "third N", "label A B RECORD",
//   "op CODE [PARAM_OFFSET]")
int RunLegacyScenarioCommand(const CommandArgs& args);
// save state|local|global [options] OUT|SAVE_FOLDER   (game state, lanternwakeNNN.bin, lanternwake000.bin)
int RunSaveCommand(const CommandArgs& args);
// scn OUT.bin SOURCE [VARIABLES]   (assembly text; VARIABLES as for var)
int RunScenarioCommand(const CommandArgs& args);
// seeds OUT_DIR [TARGET...]   (OUT_DIR/<fuzz target>/<seed>, every target or those named)
int RunSeedsCommand(const CommandArgs& args);
// skin [--binary] DATA_ROOT   (skin.dtax or skin.bin, wnd/window.wag and wnd/dialog.wag)
int RunSkinCommand(const CommandArgs& args);
// snd OUT [--once] [--entries N] [--frames F] [--rate R] [--channels C] [--wave W] [--hz H]
//         [--length L] [--loop START END] [--pcm RAW_S16LE]
int RunSoundCommand(const CommandArgs& args);
// title DATA_ROOT   (gd/logo.png and gd/TitleParts.wag, the logo and the title picture)
int RunTitleCommand(const CommandArgs& args);
// var OUT.var VARIABLES   (lines "global <index> <name>" / "local <index> <name>")
int RunVariableListCommand(const CommandArgs& args);

}  // namespace lwfix
