#pragma once
// The script's face commands: each appends one command (create a face, or
// one of its motions and waits) to the pending face-command list of the
// current message window's text state; the next text replays the list into
// the face window, and a save keeps it.
#include "Common/WindowControl/Face/AdvFaceWindowSaveData.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

namespace AdvPart {

LW_SCRIPT_HANDLER(ApsFaceShow);           // 169
LW_SCRIPT_HANDLER(ApsFaceCreate);         // 170
LW_SCRIPT_HANDLER(ApsFaceWait);           // 171
LW_SCRIPT_HANDLER(ApsFaceMove);           // 172
LW_SCRIPT_HANDLER(ApsFaceMoveWait);       // 173
LW_SCRIPT_HANDLER(ApsFaceScale);          // 174
LW_SCRIPT_HANDLER(ApsFaceScaleWait);      // 175
LW_SCRIPT_HANDLER(ApsFaceRotate);         // 176
LW_SCRIPT_HANDLER(ApsFaceRotateWait);     // 177
LW_SCRIPT_HANDLER(ApsFaceOpacity);        // 178
LW_SCRIPT_HANDLER(ApsFaceOpacityWait);    // 179
LW_SCRIPT_HANDLER(ApsFaceVibrate);        // 180
LW_SCRIPT_HANDLER(ApsFaceVibrateWait);    // 181

// The face command a face opcode appends for its cells (in the command's
// order); false for an opcode that is no face command.
bool BuildFaceCommand(u16 opcode, const i32* cells, AdvFaceWindow::FaceCommand* out);

bool InstallFaceCommands(ScenarioStep* table, u32 rows);

}  // namespace AdvPart
