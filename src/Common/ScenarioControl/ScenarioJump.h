#pragma once
// Moving a script thread: to a file's start, to a label, to a command offset
// (when a saved position is restored), into a subroutine with a return
// point, and back. Each compiled file has three label tables: jump targets,
// call targets and return labels (one at each call site).
#include "Common/ScenarioControl/ScenarioThread.h"

// Opens `file`, goes to the label (by label: in the return-label table when
// `returnTable`, else the jump-label table) or to the offset, dispatches the
// command found there and records the position.
Result ScenarioJumpThread(CScenarioThread* thread, const char16_t* file, const char16_t* label, u32 offset,
                           bool byLabel, bool returnTable);
Result ScenarioOpenAt(CScenarioThread* thread, const char16_t* file, u32 offset);
Result ScenarioJumpToFileLabel(CScenarioThread* thread, const char16_t* file, const char16_t* label, bool returnTable);
// The jump of the commands and hosts; it does not dispatch (the caller
// follows it with ScenarioExecuteCurrent). An empty file stays in the
// current file, an empty label goes to the first command.
Result ScenarioJumpToLabel(CScenarioThread* thread, CLocalSceneParam* record, const char16_t* file,
                            const char16_t* label);
Result ScenarioCallToLabel(CScenarioThread* thread, CLocalSceneParam* record, const char16_t* file,
                            const char16_t* label, const char16_t* returnLabel);
Result ScenarioReturn(CScenarioThread* thread);
Result ScenarioJumpToOffset(CScenarioThread* thread, CLocalSceneParam* record, const char16_t* file, u32 offset);
Result ScenarioCallToOffset(CScenarioThread* thread, CLocalSceneParam* record, const char16_t* file, u32 offset,
                             const char16_t* returnLabel);
// 0 when the file has a jump label of that name (exact case),
// kHrNoSuchLabel when not, and the file's failure when it cannot be read;
// the thread caches are not involved.
inline constexpr HRESULT kHrNoSuchLabel = hr::FromWin32(1168);  // 0x80070490
Result FindScenarioLabel(const char16_t* name, const char16_t* label);
// Fills a return point with the thread's file, the label and the sub-position.
HRESULT MakeReturnPoint(const CScenarioThread* thread, const char16_t* returnLabel, bool argumentFrame,
                        SReturnPoint* out);
