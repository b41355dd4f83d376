#pragma once
// The script commands that prepare and drive the field map: load a map
// definition, add and set events, count and remove them, show or hide places
// and switch their auto-save, and keep the effect indices, date mode,
// counter, values and caption of the field-map state. Mistakes in a script
// (a name too long, a missing label, an unknown place, a command the
// running map refuses) are traced and the script goes on; only a broken
// command record or a failing store ends the run.
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

LW_SCRIPT_HANDLER(FMS_LoadMap);              // 207
LW_SCRIPT_HANDLER(FMS_AddEvent);             // 208
LW_SCRIPT_HANDLER(FMS_PlayFxAnimation);      // 209
LW_SCRIPT_HANDLER(FMS_WaitFxAnimation);      // 210
LW_SCRIPT_HANDLER(FMS_SetCamera);            // 211
LW_SCRIPT_HANDLER(FMS_SetLight);             // 212
LW_SCRIPT_HANDLER(FMS_SetFog);               // 213
LW_SCRIPT_HANDLER(FMS_SetBloom);             // 214
LW_SCRIPT_HANDLER(FMS_SetEvent);             // 215
LW_SCRIPT_HANDLER(FMS_CountEventsAtPlace);   // 216
LW_SCRIPT_HANDLER(FMS_CountEventsById);      // 217
LW_SCRIPT_HANDLER(FMS_ClearAllEvents);       // 218
LW_SCRIPT_HANDLER(FMS_RemoveEventsAtPlace);  // 219
LW_SCRIPT_HANDLER(FMS_SetPlaceVisible);      // 221
LW_SCRIPT_HANDLER(FMS_SetMapValuePair);      // 222
LW_SCRIPT_HANDLER(FMS_SetPlaceAutoSave);     // 223
LW_SCRIPT_HANDLER(FMS_SetDateDisplayMode);   // 224
LW_SCRIPT_HANDLER(FMS_SetCounter);           // 225
LW_SCRIPT_HANDLER(FMS_SetCounterTarget);     // 226
LW_SCRIPT_HANDLER(FMS_SetMapValue);          // 227
LW_SCRIPT_HANDLER(FMS_SetMapCaption);        // 228
// Removes the added events of an id (0: all of them); no row leads to it.
LW_SCRIPT_HANDLER(FMS_RemoveEventsById);

// The wait object of the two animation commands. The map plays no
// animations, so the wait ends the first time its step runs.
class CQelWork_FieldMapFxAnimWait : public IScriptCommandWork {
 public:
  i32 buffer = 0;
};

// The animation wait's step: moves on when the thread waits on a
// CQelWork_FieldMapFxAnimWait; 0x80040204 for another wait object, E_POINTER
// without one (both traced).
LW_SCRIPT_HANDLER(FieldMapFxAnimWaitStep);

// Writes rows 207 to 219 and 221 to 228 (220 stays empty); false, traced,
// when the table is missing or too short.
bool InstallFieldMapCommands(ScenarioStep* table, u32 rows);
