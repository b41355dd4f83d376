#pragma once
// The scenario task: one task of the task system whose main procedure runs
// the script threads of its CTWork_Scenario each frame. The host creates it
// with its command table, the variable arrays and the scene records.
#include "Common/ScenarioControl/ScenarioThread.h"

HRESULT CreateScenarioTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, CLocalSceneParamList* list,
                           CScenarioVariable* globals, CScenarioVariable* locals, u32 boundary,
                           const ScenarioStep* table, u32 rows, ScenarioStep defaultHandler,
                           ScenarioEndCallback endCallback, uintptr_t userValue);
TaskResult ScenarioTaskMove(CTaskInfo* task);
HRESULT GetScenarioWork(CTaskInfo* task, CTWork_Scenario** out);

Result ScenarioStartFile(CTaskInfo* task, CLocalSceneParamList* list, const char16_t* file, const char16_t* label,
                          bool returnTable);
Result ScenarioRestoreThreads(CTaskInfo* task, CLocalSceneParamList* list);
bool ScenarioHasChangedThread(CTaskInfo* task, u32* count);
void ScenarioStoreAllDigests(CTaskInfo* task);
HRESULT ScenarioExecuteCurrentAll(CTaskInfo* task);
HRESULT ScenarioNextCommandOfTask(CTaskInfo* task, bool* endReached, u32 n);
CScenarioThread* GetScenarioRootThread(CTaskInfo* task);
void ScenarioSetNextStep(CTaskInfo* task, ScenarioStep step, ScenarioStep followUp);
