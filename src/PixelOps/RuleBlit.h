#pragma once
// Rule blits: a blend whose per-pixel opacity comes from a mask plane looked
// up in a 256-entry rule table (any tone table), scaled by the descriptor's
// opacity: k = (table[mask] * opacity) >> 8. The mask plane is the
// descriptor's source alpha plane; no alpha plane is written, and the fourth
// byte of a 4-byte destination pixel is never touched.
#include <array>

#include "PixelOps/BlendBlit.h"

using RuleKernel = void (*)(const BlendBlitParams* p, const u8* ruleTable);
// Rows Normal, Add, Multiply, Screen (modes 0..3); slots: bytes per pixel
// 0..4, null where there is no rule blit (0- and 1-byte pixels).
using RuleTable = std::array<std::array<RuleKernel, kBlendSlots>, 4>;

// The way in: the caller takes the row of the mode and the slot of the pixel
// size, and calls the kernel there when it is not null.
const RuleTable& RuleBlitTable();

// The kernels (the 24-bit ones serve 4-byte pixels too).
void RuleBlit16(const BlendBlitParams* p, const u8* ruleTable);
void RuleBlit24(const BlendBlitParams* p, const u8* ruleTable);
void RuleBlitAdd16(const BlendBlitParams* p, const u8* ruleTable);
void RuleBlitAdd24(const BlendBlitParams* p, const u8* ruleTable);
void RuleBlitMultiply16(const BlendBlitParams* p, const u8* ruleTable);
void RuleBlitMultiply24(const BlendBlitParams* p, const u8* ruleTable);
void RuleBlitScreen16(const BlendBlitParams* p, const u8* ruleTable);
void RuleBlitScreen24(const BlendBlitParams* p, const u8* ruleTable);
