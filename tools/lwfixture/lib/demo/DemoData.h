#pragma once
// The demo game's tree as the demo-data command writes it:
//   lwfixture demo-data [--sources DIR] OUT
// OUT/install.ini   the install settings (Install, Data = OUT/, Voice = OUT/voice/,
//                   Patch 1, SoundOff 0, MultiUser 0); start the game with
//                   LANTERNWAKE_INSTALL=OUT/install.ini
// OUT/...           the rows' files (DemoRows.h); an existing SaveData/ is kept
// OUT/.demo-files   the names written, so the next run removes them first
// OUT/.demo-rows    what each row of the table answered, a line each in the
//                   table's order: "written" or "not available", a tab, the
//                   row's owner (the tests read it instead of running every
//                   row again)
#include <string>
#include <vector>

#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/demo/DemoTree.h"

namespace lwfix {

// The settings key the game reads its install values from.
inline constexpr const char16_t* kInstallKey = u"HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake";

// The committed text sources (the repository's demo/ folder).
std::string DemoSourceFolder();
// OUT as the data root: absolute, ending with '/'.
std::u16string DemoDataRoot(const std::string& out);
// Runs every row into the tree; the rows that are not available yet are
// listed as "<file> (<owner>)", and each row's answer goes to *statuses (when
// given) in the table's order. False when a row failed (see tree.Errors()).
bool RunDemoRows(DemoTree& tree, std::vector<std::string>* notAvailable,
                 std::vector<RowStatus>* statuses = nullptr);
// The record of the rows' answers the command leaves in OUT/.demo-rows.
inline constexpr const char* kDemoRowsName = ".demo-rows";
inline constexpr const char* kRowWritten = "written";
inline constexpr const char* kRowNotAvailable = "not available";
std::string DemoRowsRecord(const std::vector<RowStatus>& statuses);
// Runs one row; its "<file> (<owner>)" lines when it is not available yet.
RowStatus RunDemoRow(const DemoRow& row, DemoTree& tree, std::vector<std::string>* notAvailable);
bool WriteInstallSettings(const std::u16string& root);
// The whole command: 0, or 1 with the faults on stderr.
int WriteDemoData(const std::string& out, const std::string& sources);

}  // namespace lwfix
