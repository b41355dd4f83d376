#pragma once
// The background job worker: one thread that runs queued jobs one at a time,
// first in first out, at the lowest thread priority, so that the main thread
// keeps drawing frames.
//
// A job is an IThreadJob. AddJob queues it and answers its id; the worker
// deletes the job after it has run or when its entry is cancelled. A finished
// entry keeps its result until its owner collects it (GetJobState /
// QueryThreadJob, once) or drops it (CancelJob). When a job ends the worker
// posts the notify message (0x8002) to the main window's queue, which only
// wakes the message loop; owners poll their jobs once per frame or wait.
//
// Every operation answers a small worker code (twr::...); the free functions
// of the job API (AddThreadJob, QueryThreadJob, ...) work on the program's
// one worker and turn the codes into HRESULTs.
//
// All calls except the two hooks come from threads other than the worker
// thread (in the program: the main thread). A class derived from
// CThreadWorker must call Stop in its own destructor, since the hooks are
// virtual.
#include <atomic>
#include <deque>
#include <memory>
#include <thread>

#include "Lib/app/Result.h"
#include "Lib/app/HandleList.h"
#include "platform/base/Types.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Sync.h"
#include "platform/posix/Thread.h"

// Worker codes.
namespace twr {
constexpr u32 kOk = 0;
constexpr u32 kTimeout = 1;
constexpr u32 kCancelled = 2;
constexpr u32 kSystemError = 3;
constexpr u32 kNotImplemented = 4;
constexpr u32 kBadJob = 5;
constexpr u32 kBadPointer = 6;
constexpr u32 kNoSuchJob = 7;
constexpr u32 kThreadNotCreated = 8;
constexpr u32 kNotStarted = 11;
constexpr u32 kNoFreeId = 12;
constexpr u32 kJobFailed = 13;
constexpr u32 kOnWorkerThread = 14;
}  // namespace twr

// A job's result codes (IThreadJob::Run); GetJobState reports kJobPending
// while a job is queued or running.
constexpr u32 kJobSucceeded = 0;
constexpr u32 kJobPending = 1;
constexpr u32 kJobCancelled = 2;
constexpr u32 kJobFailed = 13;

// The id callers keep when they hold no job; WaitJob takes it for the whole queue.
constexpr u32 kNoThreadJob = 0xFFFFFFFFu;

// Result codes the worker's failures map to.
constexpr HRESULT kHrWorkerPending = static_cast<HRESULT>(0x8000000Au);
constexpr HRESULT kHrWorkerNotFound = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT kHrWorkerNoFreeId = static_cast<HRESULT>(0x80071392u);

// Thread priorities by their classic numbers.
constexpr int kPriorityIdle = -15, kPriorityLowest = -2, kPriorityBelowNormal = -1, kPriorityNormal = 0,
              kPriorityAboveNormal = 1, kPriorityHighest = 2, kPriorityTimeCritical = 15,
              kPriorityErrorReturn = 0x7FFFFFFF;

// What a running job may ask of its queue entry (on the worker thread, inside Run).
class IThreadJobHandlerInterface {
 public:
  virtual ~IThreadJobHandlerInterface() = default;
  virtual bool IsCancelRequested() = 0;
  // Takes the worker's lock on behalf of the job (counted; entered once).
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // The job's detail value, as a rule the HRESULT of a failure.
  virtual void SetDetail(i32 value) = 0;
  // The job's failure with what it failed on: its code is the detail, and
  // the data file it read goes with it to whoever takes the failure.
  virtual void SetFailure(const Result& failure) { SetDetail(failure.Code()); }
};

// A background job. Job classes are named with the prefix CThreadJob_.
class IThreadJob {
 public:
  virtual ~IThreadJob() = default;
  // kJobSucceeded, kJobCancelled, or kJobFailed with an HRESULT set as the detail.
  virtual u32 Run(IThreadJobHandlerInterface* entry) = 0;
  // Cancellation of the running job was requested. Called on the requesting
  // thread with the worker's lock held: set a flag that Run checks between steps.
  virtual void Cancel() {}
  // One line describing the job for the error log.
  virtual HRESULT GetInfo(char16_t* text, u32 count);
};

class CThreadWorker;

// The queue entry of one job.
class CThreadJobHandlerInterface final : public IThreadJobHandlerInterface {
 public:
  static constexpr u32 kQueued = 0, kRunning = 1, kFinished = 2;
  static constexpr u32 kTypeNameLength = 260;

  CThreadJobHandlerInterface(u32 id, u32 boostAfterMs) : boostAfter_(boostAfterMs), id_(id) {}
  ~CThreadJobHandlerInterface() override;

  bool IsCancelRequested() override;
  void Lock() override;
  void Unlock() override;
  void SetDetail(i32 value) override;
  void SetFailure(const Result& failure) override;

 private:
  friend class CThreadWorker;
  u32 Bind(IThreadJob* job);
  u32 Run();
  void RequestCancel();

  u32 lockDepth_ = 0;
  u32 runTime_ = 0;
  u32 boostAfter_;
  CThreadWorker* worker_ = nullptr;
  u32 id_;
  IThreadJob* job_ = nullptr;  // owned
  u32 state_ = kQueued;
  u32 cancelFlags_ = 0;
  u32 result_ = 0;
  i32 detail_ = 0;
  Result failure_;  // the detail with what it failed on (SetFailure)
  plat::ManualResetEvent done_;
  char16_t typeName_[kTypeNameLength] = {};
};

struct WorkerJobInfo {
  u32 id;
  u32 state;
  u32 cancelFlags;
  u32 result;
  i32 detail;
  u32 runTime;
  u32 boostAfter;
  char16_t typeName[261];
};

class CThreadWorker {
 public:
  static constexpr u32 kIdSlots = 4095;
  static constexpr u32 kFlagStarted = 0x1, kFlagClearing = 0x2, kFlagSuspended = 0x4, kFlagBoosted = 0x8;

  CThreadWorker() = default;
  virtual ~CThreadWorker();
  CThreadWorker(const CThreadWorker&) = delete;
  CThreadWorker& operator=(const CThreadWorker&) = delete;

  // Starts the thread. Finished jobs are announced by posting notifyMessage
  // (wParam 0, lParam the job id) to notifyQueue (null: the main window's queue);
  // message 0 announces nothing. A worker that could not start answers its
  // failure to *outFailure when not null (a refused thread with what refused
  // it).
  u32 Start(plat::AppQueue* notifyQueue, u32 notifyMessage, Result* outFailure = nullptr);
  // Cancels everything and ends the thread; also run by the destructor.
  void Stop();

  u32 AddJob(u32* outId, IThreadJob* job, u32 boostAfterMs);
  // A finished job's failure, with the data file it failed on, goes to
  // *outFailure when not null (its detail as a code alone where the job set
  // no more).
  u32 GetJobState(u32 id, u32* outResult, i32* outDetail, Result* outFailure = nullptr);
  u32 CancelJob(u32 id);
  void CancelAll();
  u32 WaitJob(u32 id);
  u32 Suspend();
  u32 Resume();
  bool IsSuspended();
  // Once per frame with the frame's elapsed milliseconds: a job that has had
  // its allowance of frame time raises the thread to normal priority.
  u32 AddRunTime(u32 elapsedMs);
  bool HasJob(u32 id);
  bool IsBusy();
  bool IsClearing();
  u32 GetJobCount(u32* outCount);
  u32 ListJobs(WorkerJobInfo* out, u32* inOutCount);
  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

  // The worker thread's priority level (kPriorityLowest or kPriorityNormal) and id.
  int GetThreadPriority();
  u32 GetThreadId() const { return threadId_.load(); }

 protected:
  // Run on the worker thread before and after its loop; a non-zero start result stops it.
  virtual u32 OnThreadStart() { return 0; }
  virtual void OnThreadEnd() {}

 private:
  friend class CThreadJobHandlerInterface;
  using EntryPtr = std::shared_ptr<CThreadJobHandlerInterface>;

  bool OnWorkerThread() const;
  bool IsStarted() const { return (flags_.load() & kFlagStarted) != 0; }
  EntryPtr Find(u32 id);
  void Drop(const EntryPtr& entry);
  void SetPriorityLocked(int level);
  // Waits until the named entry (or, when null, the entry running at the call) has finished.
  u32 WaitFinished(EntryPtr entry, bool requestCancel);
  void ThreadProc();
  void RunOne(const EntryPtr& entry);

  std::unique_ptr<plat::Thread> thread_;
  std::atomic<u32> threadId_{0xFFFFFFFFu};
  std::atomic<std::thread::id> workerThread_{};
  CHandleList ids_;
  std::deque<EntryPtr> queue_;
  plat::CriticalSection lock_;
  plat::ManualResetEvent startEvent_;
  plat::ManualResetEvent endEvent_;  // set as the thread's procedure ends
  std::unique_ptr<plat::Mailbox> mailbox_;
  std::atomic<u32> flags_{0};
  EntryPtr running_;
  u32 startingThreadId_ = 0;
  plat::AppQueue* notifyQueue_ = nullptr;
  u32 notifyMessage_ = 0;
  u32 startResult_ = 0;
  int priority_ = kPriorityNormal;
};

// A job that runs a caller's function.
class CThreadJob_ForGeneral : public IThreadJob {
 public:
  using Function = HRESULT (*)(IThreadJobHandlerInterface* entry, u32 userValue);
  HRESULT Set(Function function, u32 userValue, const char16_t* name);
  u32 Run(IThreadJobHandlerInterface* entry) override;
  const char16_t* GetName() const { return name_; }

 private:
  u32 userValue_ = 0;
  Function function_ = nullptr;
  char16_t name_[261] = {};
};

// The job API on the program's one worker.
HRESULT AddThreadJob(u32* outId, IThreadJob* job, u32 boostAfterMs);
HRESULT WaitThreadJob(u32 id);
HRESULT CancelThreadJob(u32 id);
// S_FALSE while the job is pending; a finished job's outcome exactly once
// (a failure with the data file it failed on), after which the id is
// unknown (E_HANDLE).
Result QueryThreadJob(u32 id);
HRESULT ThreadWorkerErrorToHresult(u32 code);
const char16_t* ThreadPriorityName(int priority);
// A module-wide switch, true from the start, that nothing consults yet.
void SetThreadWorkerSwitch(bool on);
bool GetThreadWorkerSwitch();
// A check that never holds.
bool ReturnFalse(const void* ignored);

// The program's worker (defined with the library's other global objects).
extern CThreadWorker g_ThreadWorker;

// A plain thread object with a lock and a stop flag; derived classes do their
// work in Run, which runs once on the thread.
class COxThread {
 public:
  static constexpr u32 kFlagAttached = 0x1, kFlagStopRequested = 0x2;

  COxThread() = default;
  virtual ~COxThread();
  COxThread(const COxThread&) = delete;
  COxThread& operator=(const COxThread&) = delete;

  // A thread the system refused answers as such (Result's refusal).
  Result Start();
  u32 MarkStarted();
  u32 RequestStop();
  bool IsStopRequested();
  // Asks the thread to stop and waits until it has ended. A derived class must
  // call it in its own destructor.
  void Stop();
  bool IsRunning() const;
  u32 Join();
  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

 protected:
  virtual HRESULT Run();

 private:
  void ThreadProc();

  std::unique_ptr<plat::Thread> thread_;
  std::unique_ptr<plat::Mailbox> mailbox_;
  std::atomic<bool> ended_{false};
  plat::ManualResetEvent endEvent_;
  std::atomic<std::thread::id> threadStdId_{};
  u32 threadId_ = 0xFFFFFFFFu;
  plat::CriticalSection lock_;
  u32 ownerThreadId_ = 0xFFFFFFFFu;
  u32 flags_ = 0;
};
