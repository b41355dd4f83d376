#pragma once
// Which state values the device draws as asked. A value it does not (fog,
// flat shading, a texture transform, ...) would make the picture differ
// from what the caller wants; the device then tells the host once per such
// value through the state notice, instead of ignoring it silently.
#include <string>

#include "platform/gfx/GfxTypes.h"

namespace plat::gfx {

bool IsRenderStateValueDrawn(RS state, u32 value);
bool IsStageStateValueDrawn(TSS state, u32 value);
bool IsSamplerStateValueDrawn(SS state, u32 value);

// The state's name for a notice: "FogEnable", "stage 1 ColorOp", ...
std::string RenderStateName(RS state);
std::string StageStateName(u32 stage, TSS state);
std::string SamplerStateName(u32 sampler, SS state);

// The host's handler of state notices (null: none). Called on the drawing
// thread with the state's name and the value that is not drawn.
using StateNoticeHandler = void (*)(const char* state, u32 value);
void SetStateNoticeHandler(StateNoticeHandler handler);
void NotifyUndrawnState(const std::string& state, u32 value);

}  // namespace plat::gfx
