#pragma once
// The scene-object rows (opcodes 140 to 159) of the adventure part's
// command table; 152 stays empty and 154 belongs to the adventure part's
// own bust-up command.
#include "Common/ScenarioControl/ScenarioThread.h"

constexpr u16 kOpObjectCreate = 140;
constexpr u16 kOpObjectDelete = 141;
constexpr u16 kOpObjectShow = 142;
constexpr u16 kOpObjectAlign = 143;
constexpr u16 kOpObjectAnchor = 144;
constexpr u16 kOpObjectPosition = 145;
constexpr u16 kOpObjectScale = 146;
constexpr u16 kOpObjectRotation = 147;
constexpr u16 kOpObjectOpacity = 148;
constexpr u16 kOpObjectColor = 149;
constexpr u16 kOpObjectBlend = 150;
constexpr u16 kOpObjectImage = 151;
constexpr u16 kOpObjectImageLoadWait = 153;
constexpr u16 kOpObjectMotionMove = 155;
constexpr u16 kOpObjectMotionOpacity = 156;
constexpr u16 kOpObjectMotionScale = 157;
constexpr u16 kOpObjectMotionRotation = 158;
constexpr u16 kOpObjectMotionWait = 159;

struct ScriptCommandRow {
  u16 opcode;
  ScenarioStep handler;
};

extern const ScriptCommandRow kAdvObjectCommandRows[];
extern const u32 kAdvObjectCommandRowCount;

// Writes the rows into a handler table of `rows` entries; false when the
// table is too short for them.
bool InstallAdvObjectCommands(ScenarioStep* table, u32 rows);
