#pragma once
// Script threads and the scenario task's work.
//
// A scenario runs as a tree of cooperative script threads. Each frame every
// thread runs its current step until the step reports that it did not
// advance: a command that waits leaves a wait object and a wait step on its
// thread, and the wait step is called again each later frame. Steps and
// command handlers share one signature:
//
//   Result Step(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);
//
// A handler finds the thread's cursor on its own command record; when done
// it calls ScenarioNextCommand and sets *advanced so that the next command
// runs in the same frame. Every move to another command writes the
// command's offset into the thread's scene position record, which saves
// keep; after a load the threads are re-created from those records.
//
// Threads run parent first, then the children in ascending id order, depth
// first. A thread runs at most kScenarioStepsPerFrame steps in one frame, so
// a script loop without a waiting command cannot stall the program.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioFile.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/DebugHierarchy.h"
#include "platform/base/Types.h"

class CTWork_Scenario;
class CScenarioThread;
class CScenarioVariable;

using ScenarioStep = Result (*)(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);
using ScenarioEndCallback = HRESULT (*)(i32 a, i32 b, uintptr_t user, i32* out);

constexpr u32 kScenarioStepsPerFrame = 100000;
constexpr HRESULT kHrPending = static_cast<HRESULT>(0x8000000Au);
constexpr HRESULT kHrBadLength = static_cast<HRESULT>(0x8007000Du);
constexpr HRESULT kHrFilenameTooLong = static_cast<HRESULT>(0x8007007Au);

// Base of every wait object a command attaches to its thread.
class IScriptCommandWork : public virtual CDebugHierarchy {
 public:
  IScriptCommandWork() = default;
  ~IScriptCommandWork() override = default;
  IScriptCommandWork(const IScriptCommandWork&) = delete;
  IScriptCommandWork& operator=(const IScriptCommandWork&) = delete;
};

class CScenarioThread {
 public:
  explicit CScenarioThread(CTWork_Scenario* owner);
  // Deletes the wait object and the children, hands back the scene record
  // and leaves the parent's child list.
  virtual ~CScenarioThread();
  CScenarioThread(const CScenarioThread&) = delete;
  CScenarioThread& operator=(const CScenarioThread&) = delete;

  HRESULT Bind(CLocalSceneParamList* list, CLocalSceneParam* record, CScenarioVariable* globals,
               CScenarioVariable* locals, u32 boundary);
  void SetCommandTable(const ScenarioStep* table, u32 rows, ScenarioStep defaultHandler);
  void SetEndCallback(ScenarioEndCallback callback, uintptr_t user);
  HRESULT CallEndCallback(i32 a, i32 b, i32* out);

  void SetStep(ScenarioStep step, ScenarioStep followUp);
  // The follow-up step becomes current; 0x80070103 without one.
  HRESULT AdvanceStep();
  ScenarioStep Step() const { return step_; }
  ScenarioStep FollowUp() const { return followUp_; }

  void SetWork(IScriptCommandWork* work);
  IScriptCommandWork* GetWork() const { return wait_.get(); }

  // Runs steps until one does not advance (or the frame's step budget is used).
  Result RunStep(CTaskInfo* task);
  ScenarioStep LookupHandler(u16 opcode) const {
    if (opcode < rows_ && table_[opcode]) return table_[opcode];
    return MissingHandler(opcode);
  }
  // The handler of the command under the cursor becomes the current step.
  HRESULT Dispatch();
  // Opens a file through the cache and dispatches its first command; a
  // file that cannot be read fails with its fault.
  Result OpenFile(const char16_t* name);
  // The failure of a label the open file does not hold: whoever asks for
  // it needs it, so the file is broken, named as it is shown to the player.
  Result LacksLabel(const char16_t* label) const;
  // Writes the cursor's offset and the sub-position into the scene record.
  void WriteRecordPosition();
  // Called when moving on ran past the last command.
  void RanPastEnd();

  // Tree.
  CScenarioThread* Parent() const { return parent_; }
  const std::list<CScenarioThread*>& Children() const { return children_; }
  CScenarioThread* FindChild(u16 id) const;
  CScenarioThread* FindByPath(const u16* ids, u32 count);
  HRESULT GetPath(u16* ids, int* count) const;
  HRESULT AddChild(CScenarioThread* child);
  void Unlink();
  void DeleteChildren();
  bool IsFirstChild() const { return parent_ && parent_->children_.front() == this; }

  u16 Id() const { return id_; }
  CTWork_Scenario* Owner() const { return owner_; }
  CParamAccess3& Access() { return access_; }
  const char16_t* FileName() const { return fileName_; }
  u32 SubPosition() const { return subPosition_; }
  void ClearSubPosition() { subPosition_ = 0; }
  const u8* Digest() const { return digest_; }
  CScenarioFile& Cache() { return cache_; }
  CLocalSceneParam* Record() const { return record_; }
  CLocalSceneParamList* RecordList() const { return list_; }
  void ReleaseSceneRecord();
  bool Ended() const { return ended_; }
  void SetEnded(bool ended) { ended_ = ended; }

 private:
  ScenarioStep MissingHandler(u16 opcode) const;

  CTWork_Scenario* owner_;
  CScenarioThread* parent_ = nullptr;
  std::list<CScenarioThread*> children_;  // ascending id
  u16 id_ = 0;
  CParamAccess3 access_;
  char16_t fileName_[kScenarioNameMax + 1] = {};
  std::u16string shownAs_;  // the open file as the player is shown it
  u32 subPosition_ = 0;
  u8 digest_[16] = {};
  CScenarioFile cache_;
  ScenarioEndCallback endCallback_ = nullptr;
  uintptr_t endUser_ = 0;
  const ScenarioStep* table_ = nullptr;
  u32 rows_ = 0;
  ScenarioStep step_;
  ScenarioStep followUp_ = nullptr;
  ScenarioStep defaultHandler_ = nullptr;
  std::unique_ptr<IScriptCommandWork> wait_;
  CLocalSceneParam* record_ = nullptr;
  CLocalSceneParamList* list_ = nullptr;
  bool ended_ = false;
  bool budgetTraced_ = false;
};

// The scenario task's work: the variable arrays, the scene records, the
// command table and the thread tree.
class CTWork_Scenario : public ITaskWork {
 public:
  CTWork_Scenario();
  ~CTWork_Scenario() override;
  CTWork_Scenario(const CTWork_Scenario&) = delete;
  CTWork_Scenario& operator=(const CTWork_Scenario&) = delete;

  HRESULT Initialize(CLocalSceneParamList* list, CScenarioVariable* globals, CScenarioVariable* locals, u32 boundary);
  void SetCommandTable(const ScenarioStep* table, u32 rows, ScenarioStep defaultHandler);
  void SetEndCallback(ScenarioEndCallback callback, uintptr_t user);

  HRESULT CreateThread(CScenarioThread* parent, const char16_t* name, CLocalSceneParam* record, CScenarioThread** out);
  HRESULT CreateThreadByPath(const u16* ids, u32 depth, const char16_t* name, CLocalSceneParam* record,
                             CScenarioThread** out);
  void DeleteThread(CScenarioThread* thread);
  void DeleteAllThreads() { root_.DeleteChildren(); }

  CScenarioThread* Root() { return &root_; }
  CLocalSceneParamList* RecordList() const { return list_; }
  CScenarioVariable* Globals() const { return globals_; }
  CScenarioVariable* Locals() const { return locals_; }
  u32 Boundary() const { return boundary_; }
  // The host's value handed over with the end procedure (its own work).
  uintptr_t UserValue() const { return endUser_; }

  // What the task does: one frame over the whole tree.
  Result RunFrame(CTaskInfo* task);
  Result StartFile(CLocalSceneParamList* list, const char16_t* file, const char16_t* label, bool returnTable);
  Result RestoreThreads(CLocalSceneParamList* list);
  bool HasChangedThread(u32* count);
  void StoreAllDigests();
  HRESULT ExecuteCurrentAll();

 private:
  CScenarioVariable* globals_ = nullptr;
  CScenarioVariable* locals_ = nullptr;
  u32 boundary_ = 0;
  CLocalSceneParamList* list_ = nullptr;
  ScenarioEndCallback endCallback_;
  uintptr_t endUser_ = 0;
  const ScenarioStep* table_ = nullptr;
  u32 rows_ = 0;
  ScenarioStep defaultHandler_ = nullptr;
  CScenarioThread root_;
};

// Moves the thread over the current command and n parameter records (after
// returning to the recorded command when n > 0) and dispatches the command
// found there. *endReached, when given, tells whether the move wrapped past
// the last command to the first; without it a wrap ends the thread.
HRESULT ScenarioNextCommand(CScenarioThread* thread, bool* endReached, u32 n);
// Runs the command under the cursor again from its start, without a wait object.
HRESULT ScenarioExecuteCurrent(CScenarioThread* thread);
// Puts the cursor back on the command recorded in the scene record.
void ScenarioResync(CScenarioThread* thread);
Result ScenarioRunThreads(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread);

// Steps.
Result ScenarioFatalCommand(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);
Result ScenarioStepAdvance(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);
Result ScenarioNotImplemented(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);
// The step of a thread that ran past its last command: it stays there.
Result ScenarioStepStopped(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);
