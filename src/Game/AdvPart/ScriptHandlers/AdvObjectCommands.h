#pragma once
// Script commands that place and change scene objects: create, delete,
// show, alignment, anchor, position, scale, rotation, opacity, colour,
// blend mode and image. A command names its objects by image bank and
// local id; local id 0 means every object of the bank.
#include "Common/ScenarioControl/ScenarioThread.h"

namespace AdvObject {
class CObject;
}

#define LW_SCRIPT_HANDLER(name) \
  Result name(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced)

LW_SCRIPT_HANDLER(ObjectCreate);    // 140
LW_SCRIPT_HANDLER(ObjectDelete);    // 141
LW_SCRIPT_HANDLER(ObjectShow);      // 142
LW_SCRIPT_HANDLER(ObjectAlign);     // 143
LW_SCRIPT_HANDLER(ObjectAnchor);    // 144
LW_SCRIPT_HANDLER(ObjectPosition);  // 145
LW_SCRIPT_HANDLER(ObjectScale);     // 146
LW_SCRIPT_HANDLER(ObjectRotation);  // 147
LW_SCRIPT_HANDLER(ObjectOpacity);   // 148
LW_SCRIPT_HANDLER(ObjectColor);     // 149
LW_SCRIPT_HANDLER(ObjectBlend);     // 150
LW_SCRIPT_HANDLER(ObjectImage);     // 151
// The image option alone; no table row points to it.
LW_SCRIPT_HANDLER(ObjectImageOption);

// The one-object forms of the property commands.
bool ApplyObjectAnchor(AdvObject::CObject* object, bool relative, i32 x, i32 y);
bool ApplyObjectPosition(AdvObject::CObject* object, bool relative, i32 x, i32 y);
bool ApplyObjectScale(AdvObject::CObject* object, bool relative, i32 x, i32 y);
bool ApplyObjectRotation(AdvObject::CObject* object, bool relative, i32 angle);
bool ApplyObjectOpacity(AdvObject::CObject* object, bool relative, i16 value);
bool ApplyObjectColor(AdvObject::CObject* object, u32 color);

// Moves the thread past its command and tells the engine it advanced.
HRESULT AdvanceScriptCommand(const SourcePos* where, CScenarioThread* thread, bool* advanced);
