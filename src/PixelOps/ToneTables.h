#pragma once
// Tone tables: 256-entry maps of an 8-bit channel or mask value (the rule
// blits look their mask bytes up in one). The caller owns every table except
// the identity ramp.
#include "platform/base/Types.h"

// The constant identity ramp, entry i = i; the same pointer on every call.
const u8* IdentityTable();

// table[i] = pow(source[i] / 255, 1 / gamma) * 255, truncated. Without a
// source the table maps its own entries. Gamma 0 empties the table. False
// when table is null.
bool MakeGammaTable(u8* table, double gamma, const u8* source = nullptr);

// A linear stretch of low..high onto 0..255 (16.16 slope, truncated),
// clamped; a range given high to low falls from 255. low == high gives a
// hard step: 0 up to low, 255 above it. Without a source the table maps its
// own entries. False when table is null.
bool MakeLevelsTable(u8* table, i32 low, i32 high, const u8* source = nullptr);
