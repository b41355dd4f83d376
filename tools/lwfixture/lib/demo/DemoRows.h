#pragma once
// The rows of the demo-data command: one writer per owner of the demo
// game's files. The command runs every row in table order into one
// DemoTree and then writes the tree; archives take the entries of all rows.
//
// A screen's row is a function of its own in rows/<Owner>Row.cpp. Until the
// screen's issue fills it, it answers RowStatus::NotAvailable and writes
// nothing; the command then prints "not available: <file> (<owner>)" once
// for each file of the row and still succeeds. To fill a row: replace the
// body of its function (call the screen's own writer, add the files with
// DemoTree::AddFile / AddArchiveEntry, answer Written), keep `files` in the
// table up to date, and add the read-back of the new files to the tests.
#include <string>
#include <vector>

#include "lwfixture/lib/demo/DemoTree.h"

namespace lwfix {

enum class RowStatus {
  Written,       // the row added its files
  NotAvailable,  // the owner's writer does not exist yet: nothing added
  Failed,        // a fault, recorded with DemoTree::Fail naming the file
};

struct DemoRow {
  const char* owner;               // the title of the owning issue
  std::vector<std::string> files;  // what the row writes, as named in messages
  RowStatus (*write)(DemoTree& tree);
};

// The table, in the order the command runs it.
const std::vector<DemoRow>& DemoRows();

// ---- this tree's own rows (DemoBaseRows.cpp, DemoPictureRows.cpp, DemoSoundRows.cpp)
RowStatus WriteScenarioRow(DemoTree& tree);     // qel.arc: variable list, main2.bin, main.bin
RowStatus WriteDefinitionRow(DemoTree& tree);   // eudd.dtax
RowStatus WritePictureRow(DemoTree& tree);      // bg0000.wag, bg0001.wag, bu0000.wag, fa0000.wag
RowStatus WriteEffectRow(DemoTree& tree);       // gd.arc mask.wag, mvmask.wag; ef.arc; o3d.arc
RowStatus WriteDialogRow(DemoTree& tree);       // wnd.arc dialog.wag, GameControllerNotice.wag
RowStatus WriteSoundRow(DemoTree& tree);        // silent.bin, se0000.bin, bgm0000.bin, cgv.bin
RowStatus WriteVoiceRow(DemoTree& tree);        // voice/v0000, gd.arc system voices

// ---- the screens' rows, one file each under rows/
RowStatus WriteMessageWindowsRow(DemoTree& tree);  // "Message windows"
RowStatus WriteChoiceWindowRow(DemoTree& tree);    // "Choice window and pad controls"
RowStatus WriteBacklogRow(DemoTree& tree);         // "Backlog and button row"
RowStatus WriteSaveWindowRow(DemoTree& tree);      // "Save window"
RowStatus WriteAdventureCoreRow(DemoTree& tree);   // "Adventure core"
RowStatus WriteLogoTitleRow(DemoTree& tree);       // "Logo and title"
RowStatus WriteExtrasRow(DemoTree& tree);          // "Extras"
RowStatus WriteFieldMapRow(DemoTree& tree);        // "Field map"
RowStatus WriteMovieRow(DemoTree& tree);           // "Movie playback"

}  // namespace lwfix
