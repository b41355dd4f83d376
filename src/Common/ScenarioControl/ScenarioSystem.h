#pragma once
// Set-up of the scenario system at start-up: the variable list from the
// script archive becomes the global variable array with its names and the
// local name list that every game state's local array shares. Also the
// lookup of a variable by name (the game state's locals first, then the
// globals).
#include "Common/ScenarioControl/QelVariableDataBase.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Lib/app/Result.h"

// The variable list's entry name in the script archive.
inline constexpr const char16_t* kVariableListEntry = u"ランタンウェイク.var";

// A list that cannot be read fails with its fault: the entry of the
// scenario archive (or the loose file in its place) and what ails it.
Result LoadScenarioVariableList();
// The same from a file already open (the set-up's steps after opening): a
// list whose contents are refused is the file's fault (IRFile::Refused).
Result LoadScenarioVariableListFrom(IRFile* file);
HRESULT ReleaseScenarioVariableList();

CScenarioVariableNameList* GetLocalScenarioVariableNames();
i32* FindScenarioVariable(const char16_t* name);
i32 GetScenarioVariableValue(const char16_t* name, i32 defaultValue);
// The id of the variable at an address (locals with bit 15 set), or 0xFFFFFFFF.
u32 ScenarioVariableIndexOfAddress(const i32* value);
// The sorted list entries (by id).
u32 GetScenarioVariableEntryCount();
const QelVariableEntry* GetScenarioVariableEntry(u32 index);
i32* ScenarioVariableById(u32 id);
i32 ScenarioVariableIdOf(const char16_t* name);
bool TestScenarioVariableBits(const char16_t* name, i32 mask);
// Whether an address is a named scenario variable. An unknown address, or
// one whose variable has no name, is shown through the common message box
// and answers false.
bool CheckScenarioVariableAddress(const i32* value);
