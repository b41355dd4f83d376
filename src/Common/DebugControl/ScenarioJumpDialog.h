#pragma once
// The developer's scenario jump dialog: a modal dialog in which a compiled
// scenario file (loose in "<data root>qel/" or in "qel.arc") and one of its
// jump labels are picked; the adventure part then moves its root script
// thread there. A tree of clean-up options is shown with check boxes that
// nothing reads.
//
//   ScenarioJumpSelection s;
//   if (ShowScenarioJumpDialog(nullptr, nullptr, &s)) ... jump to s.file, s.label
#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"

// Filled by the dialog: the file name without ".bin" and the label.
struct ScenarioJumpSelection {
  static constexpr u32 kChars = 129;
  char16_t file[kChars] = {};
  char16_t label[kChars] = {};
};

namespace jumpdlg {
constexpr int kTemplateId = 161;
constexpr int kFileList = 1092, kLabelList = 1093, kOptionTree = 1095, kFileText = 1096, kLabelText = 1097;
// Names longer than this are left out of the lists (a cut name would name
// another file or label).
constexpr u32 kNameMax = 128;
// The values the option tree's groups carry.
constexpr intptr_t kGroupDisplay = static_cast<intptr_t>(0x80000001u), kGroupSound = static_cast<intptr_t>(0x80000002u),
                   kGroupOther = static_cast<intptr_t>(0x80000003u);
}  // namespace jumpdlg

const plat::ui::DialogTemplate& ScenarioJumpDialogTemplate();
// The procedure; Init takes the ScenarioJumpSelection* as its parameter.
intptr_t ScenarioJumpDialogProc(plat::ui::Dialog& dialog, const plat::ui::Msg& msg);
// Runs the dialog modally on the current host over `parent` (a dialog of
// that host, or null); true when it ended with OK. False without a host.
bool ShowScenarioJumpDialog(void* instance, void* parent, ScenarioJumpSelection* selection);
// Auto and skip mode off, the skip flag and the scenario flag cleared.
bool ResetPlayModes(void* record, void* unused);
