/*
 * Runs jobs one at a time on a background thread and hands their results back to the thread that
 * queued them. AddJob puts an entry in queue_ and wakes ThreadProc, which takes the first
 * unfinished entry and passes it through RunOne to the job's own Run. The finished entry then
 * stays in the queue until GetJobState fetches its result and frees its id. lock_ guards the
 * queue, running_ and the entry states but is not held while a job runs, so other threads can
 * query or cancel meanwhile. Calls that would wait for the worker are refused on the worker thread
 * itself. COxThread is a separate, simpler wrapper that runs one routine on a thread of its own.
 */
#include "Lib/app/ThreadWorker.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#include "Lib/app/Trace.h"
#include "platform/base/Text.h"
#include "platform/posix/Clock.h"
#include "platform/posix/MemoryReserve.h"
#include "platform/ui/Host.h"

namespace {

constexpr u32 kInfoLength = 512;

// Cuts the text to fit and ends it with zero whenever there is room for at least one unit: with
// capacity 4, "abcdef" becomes "abc".
void CopyText(char16_t* out, size_t capacity, const char16_t* text) {
  if (capacity == 0) return;
  size_t n = 0;
  for (; text[n] != 0 && n + 1 < capacity; ++n) out[n] = text[n];
  out[n] = 0;
}

// The job's dynamic class name, readable; "<unknown>" when it cannot be had.
void JobTypeName(const IThreadJob* job, char16_t* out, size_t capacity, const char16_t* unknown) {
  // The fallback goes in first, so an exception further down still leaves a terminated text in
  // `out`.
  CopyText(out, capacity, unknown);
  try {
    const char* mangled = typeid(*job).name();
    int status = 0;
    // The demangler returns a malloc'ed buffer, hence the free below, or null with a nonzero
    // status, in which case the mangled name is used as it is.
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const std::u16string name = plat::Utf8ToUtf16(status == 0 && readable != nullptr ? readable : mangled);
    std::free(readable);
    CopyText(out, capacity, name.c_str());
  } catch (const std::exception& e) {
    TraceLog(LW_HERE, kTraceError, u"bad cast : %S", e.what());
  }
}

// Inside a catch (...): the code the exception being handled stands for.
HRESULT CodeOfCaughtException() {
  try {
    // Rethrows the current exception to sort it by type. With no exception being handled this
    // would end the program, so call it only from a catch block.
    throw;
  } catch (const std::bad_alloc&) {
    return hr::OutOfMemory;
  } catch (...) {
    return hr::Fail;
  }
}

// Keeps the low 32 bits, enough for a log line: 0x00007f1234567890 gives 0x34567890.
u32 PtrWord(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

// Only two levels reach the platform; every level other than kPriorityLowest runs as Normal.
plat::ThreadPriority ToPlat(int level) {
  return level == kPriorityLowest ? plat::ThreadPriority::Lowest : plat::ThreadPriority::Normal;
}

}  // namespace

// ------------------------------------------------------------------ IThreadJob

HRESULT IThreadJob::GetInfo(char16_t* text, u32 count) {
  if (text == nullptr || count == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  CopyText(text, count, u"no data");
  return hr::Ok;
}

// ---------------------------------------------------------------- queue entry

CThreadJobHandlerInterface::~CThreadJobHandlerInterface() { delete job_; }

bool CThreadJobHandlerInterface::IsCancelRequested() {
  Lock();
  // Bit 0 is the one RequestCancel sets. A job that wants to stop early has to poll this or react
  // to its Cancel().
  const bool requested = (cancelFlags_ & 1) != 0;
  Unlock();
  return requested;
}

// Nested calls are counted and the worker's lock is really entered only at depth 0, so a job may
// call SetDetail between its own Lock and Unlock: the depth goes 1, 2, 1, 0 and the lock is left
// once. The count is not itself guarded, so these calls belong to the thread that runs the job.
// Until the worker has taken the entry, worker_ is null and both calls do nothing.
void CThreadJobHandlerInterface::Lock() {
  if (worker_ == nullptr) return;
  if (lockDepth_ == 0) worker_->lock_.Enter();
  ++lockDepth_;
}

void CThreadJobHandlerInterface::Unlock() {
  if (worker_ == nullptr || lockDepth_ == 0) return;
  if (--lockDepth_ == 0) worker_->lock_.Leave();
}

// Sets both fields, because GetJobState hands out failure_ only while its code equals detail_.
void CThreadJobHandlerInterface::SetDetail(i32 value) {
  Lock();
  detail_ = value;
  failure_ = value;
  Unlock();
}

void CThreadJobHandlerInterface::SetFailure(const Result& failure) {
  Lock();
  detail_ = failure.Code();
  failure_ = failure;
  Unlock();
}

u32 CThreadJobHandlerInterface::Bind(IThreadJob* job) {
  if (job == nullptr) return twr::kBadJob;
  // From here the entry owns the job: either RunOne deletes it at the end of the run or the
  // entry's destructor does.
  job_ = job;
  JobTypeName(job, typeName_, kTypeNameLength, u"<unknown>");
  done_.Reset();
  return twr::kOk;
}

// Held by the worker's lock. A queued job will never run; a running one is told.
void CThreadJobHandlerInterface::RequestCancel() {
  cancelFlags_ |= 1;
  // An entry can be in this state although the worker has already taken it, in the short gap
  // between ThreadProc setting running_ and Run setting kRunning. Run checks for that case.
  if (state_ == kQueued) {
    state_ = kFinished;
    result_ = kJobCancelled;
  } else if (job_ != nullptr) {
    // Called on the cancelling thread with the worker's lock held, while the job may be running on
    // the other thread.
    job_->Cancel();
  }
}

// On the worker thread.
u32 CThreadJobHandlerInterface::Run() {
  lockDepth_ = 0;
  if (worker_ == nullptr) return twr::kBadPointer;
  if (job_ == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kNotStarted;
  }
  {
    std::lock_guard<plat::CriticalSection> g(worker_->lock_);
    // The test and the change to kRunning share one hold of the lock, so a cancel sees the job
    // either still queued or already running. For a job cancelled in between, kJobSucceeded merely
    // keeps RunOne from logging an error; result_ keeps the kJobCancelled that RequestCancel
    // stored.
    if (state_ == kFinished) {
      TraceLog(LW_HERE, kTraceWarning, u"既にキャンセルされています。: id=0x%08x", id_);
      return kJobSucceeded;
    }
    state_ = kRunning;
  }
  u32 result;
  try {
    // Runs without the lock, so that the job can be queried and cancelled while it works.
    result = job_->Run(this);
  } catch (...) {
    // A job that throws has failed, with the code of what it threw (the want
    // of memory as such); the worker goes on with the next one. A want of
    // memory gives back what was held back for the run's end first, so that
    // telling of the failure (here and where it is taken) finds room.
    const HRESULT code = CodeOfCaughtException();
    if (code == hr::OutOfMemory) plat::ReleaseMemoryReserve();
    // Logging may itself throw when memory is short; swallowing that keeps the exception from
    // leaving the worker thread and ending the program.
    try {
      LogHResultError(LW_HERE, code);
    } catch (...) {
    }
    SetDetail(code);
    result = kJobFailed;
  }
  // Also catches a job that threw between Lock and Unlock. One Leave is enough whatever the depth,
  // since the lock was entered only once.
  if (lockDepth_ != 0) {
    // The job returned holding the worker's lock: release it, or the main thread would block for good.
    const u32 depth = lockDepth_;
    lockDepth_ = 0;
    worker_->lock_.Leave();
    TraceLog(LW_HERE, kTraceWarning, u"クリティカルセクションの参照カウントが残っていました。: count=%u", depth);
  }
  std::lock_guard<plat::CriticalSection> g(worker_->lock_);
  result_ = result;
  return result;
}

// -------------------------------------------------------------- CThreadWorker

namespace {
// Every wait of the main thread on a worker thread goes through here: a job
// may ask a box, which only the main thread shows, while the main thread
// waits for that job.
void WaitServingBoxes(plat::ManualResetEvent& event) { plat::ui::WaitServingMainThreadRequests(event); }
}  // namespace

CThreadWorker::~CThreadWorker() { Stop(); }

// Guards the calls that would otherwise make the worker wait for, or join, itself.
bool CThreadWorker::OnWorkerThread() const {
  return thread_ != nullptr && workerThread_.load() == std::this_thread::get_id();
}

// The caller must hold lock_. The returned pointer shares ownership, so the entry outlives its
// removal from the queue.
CThreadWorker::EntryPtr CThreadWorker::Find(u32 id) {
  for (const EntryPtr& e : queue_)
    if (e->id_ == id) return e;
  return nullptr;
}

// Held by the lock: removes the entry and frees its id.
void CThreadWorker::Drop(const EntryPtr& entry) {
  auto it = std::find(queue_.begin(), queue_.end(), entry);
  // An entry already gone from the queue is left alone, so its id is not freed a second time,
  // perhaps after it was given to another job.
  if (it == queue_.end()) return;
  ids_.Free(entry->id_);
  queue_.erase(it);
}

// The caller must hold lock_. priority_ keeps the level asked for, which GetThreadPriority reports
// and WaitJob restores.
void CThreadWorker::SetPriorityLocked(int level) {
  priority_ = level;
  if (thread_ != nullptr) thread_->SetPriority(ToPlat(level));
}

int CThreadWorker::GetThreadPriority() {
  std::lock_guard<plat::CriticalSection> g(lock_);
  return thread_ != nullptr ? priority_ : kPriorityErrorReturn;
}

// Returns only after the new thread has run OnThreadStart, so a failure there is reported here and
// everything set up so far is taken down again. Starting a running worker is a success that
// changes nothing.
u32 CThreadWorker::Start(plat::AppQueue* notifyQueue, u32 notifyMessage, Result* outFailure) {
  if (IsStarted()) return twr::kOk;
  plat::ThreadRefusal refused = plat::ThreadRefusal::Memory;
  u32 code = twr::kOk;
  if (!ids_.Create(kIdSlots)) code = twr::kSystemError;
  if (code == twr::kOk) {
    startingThreadId_ = plat::CurrentThreadId();
    notifyQueue_ = notifyQueue;
    notifyMessage_ = notifyMessage;
    startEvent_.Reset();
    endEvent_.Reset();
    startResult_ = 0;
    // The mailbox must exist before the thread starts, because ThreadProc takes a reference to it.
    mailbox_ = std::make_unique<plat::Mailbox>();
    thread_ = std::make_unique<plat::Thread>();
    if (!thread_->Start([this] { ThreadProc(); }, &refused)) code = twr::kThreadNotCreated;
  }
  if (code == twr::kOk) {
    WaitServingBoxes(startEvent_);
    threadId_ = thread_->Id();
    // Written by ThreadProc before it signals startEvent_, so it can be read after the wait.
    code = startResult_;
  }
  if (code != twr::kOk) {
    TraceLog(LW_HERE, kTraceError, u"error");
    if (thread_ != nullptr) thread_->Join();
    thread_.reset();
    mailbox_.reset();
    threadId_ = 0xFFFFFFFFu;
    workerThread_ = std::thread::id();
    ids_.Release();
    // A refused thread keeps the platform's own reason; the other failures are translated from
    // their twr code.
    if (outFailure) *outFailure = code == twr::kThreadNotCreated ? Result(refused) : ThreadWorkerErrorToHresult(code);
    return code;
  }
  std::lock_guard<plat::CriticalSection> g(lock_);
  // Jobs run at the lowest priority by default; AddRunTime and WaitJob raise it when a job takes
  // long or is waited for.
  SetPriorityLocked(kPriorityLowest);
  flags_ |= kFlagStarted;
  return twr::kOk;
}

void CThreadWorker::ThreadProc() {
  // Stored before anything else, so that OnWorkerThread already answers correctly inside
  // OnThreadStart and the jobs.
  workerThread_ = std::this_thread::get_id();
  const u32 tid = plat::CurrentThreadId();
  TraceLog(LW_HERE, kTraceInfo, u"ワーカースレッドを開始します : ThreadID=0x%x", tid);
  const u32 startResult = OnThreadStart();
  startResult_ = startResult;
  if (startResult != 0) TraceLog(LW_HERE, kTraceError, u"error");
  startEvent_.Set();
  if (startResult != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
  } else {
    plat::Mailbox& mailbox = *mailbox_;
    bool idle = false;
    for (;;) {
      // Tested before each job, so a posted quit ends the thread ahead of jobs still in the queue.
      if (mailbox.QuitPosted()) break;
      if (mailbox.Peek()) {  // a wake-up
        idle = false;
        continue;
      }
      EntryPtr entry;
      {
        std::lock_guard<plat::CriticalSection> g(lock_);
        const u32 flags = flags_.load();
        if (queue_.empty() || (flags & (kFlagClearing | kFlagSuspended)) != 0 || idle) {
          entry = nullptr;
        } else {
          // Finished entries stay queued until their result is fetched, so a queue that is not
          // empty may still hold nothing to run. The first unfinished entry wins, which makes the
          // order first in, first out.
          for (const EntryPtr& e : queue_)
            if (e->state_ != CThreadJobHandlerInterface::kFinished) {
              entry = e;
              break;
            }
          // Set under the same lock as the choice, so CancelJob and CancelAll see the entry as
          // taken even before its Run begins.
          running_ = entry;
          if (entry != nullptr) {
            entry->worker_ = this;
          } else {
            // Without this flag a queue of only finished entries would be scanned over and over.
            // The next pass goes to Wait() instead, unless a wake-up has arrived and clears the
            // flag.
            idle = true;  // nothing to run until somebody wakes the thread
            continue;
          }
        }
      }
      if (entry == nullptr) {
        if (!mailbox.Wait()) break;
        idle = false;
        continue;
      }
      RunOne(entry);
    }
  }
  // Runs even when OnThreadStart failed, so it must cope with a start that was only partly done.
  OnThreadEnd();
  TraceLog(LW_HERE, kTraceInfo, u"ワーカースレッドを終了します : ThreadID=0x%x", tid);
  // The last step: Stop waits for this event before it joins the thread.
  endEvent_.Set();
}

void CThreadWorker::RunOne(const EntryPtr& entry) {
  char16_t type[kInfoLength];
  char16_t info[kInfoLength];
  CopyText(type, kInfoLength, u"unknown");
  CopyText(info, kInfoLength, u"no data");
  // Id, address, type and description are gathered before the run, so the log line below describes
  // the job as it was when it started.
  const u32 id = entry->id_;
  const void* address = entry->job_;
  const u32 started = plat::TickMs();
  if (entry->job_ != nullptr) {
    JobTypeName(entry->job_, type, kInfoLength, u"unknown");
    entry->job_->GetInfo(info, kInfoLength);
  }
  const u32 result = entry->Run();

  std::lock_guard<plat::CriticalSection> g(lock_);
  if (result != kJobSucceeded && result != kJobCancelled) {
    TraceLog(LW_HERE, kTraceError,
             u"job error. : id=0x%08x, r1=%u(%s), r2=0x%08x, time=%u, addr=0x%08x, type=%s, info={ %s }\n", id,
             result, u"", static_cast<u32>(entry->detail_), plat::TickMs() - started, PtrWord(address), type, info);
  }
  // The end of a job happens under one hold of the lock: whoever sees the
  // finished state sees the job gone and the event signalled.
  entry->state_ = CThreadJobHandlerInterface::kFinished;
  // The job is destroyed here, on the worker thread and under the lock, so its destructor must not
  // wait for another thread that needs this lock.
  delete entry->job_;
  entry->job_ = nullptr;
  entry->done_.Set();
  // A message number of 0 means no notice. Otherwise the job's id travels as the last parameter,
  // to the program's queue when Start was given none.
  if (notifyMessage_ != 0) {
    plat::AppQueue& target = notifyQueue_ != nullptr ? *notifyQueue_ : plat::ProgramQueue();
    target.Post(notifyMessage_, 0, static_cast<intptr_t>(id));
  }
  // WaitFinished takes this, not the finished state alone, as the sign that the worker has let go
  // of the entry.
  running_ = nullptr;
}

void CThreadWorker::Stop() {
  if (OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  if (IsStarted()) {
    if (thread_ != nullptr) {
      {
        std::lock_guard<plat::CriticalSection> g(lock_);
        // Lets the current job reach its end sooner, since the caller is about to wait for it.
        SetPriorityLocked(kPriorityNormal);
      }
      // Posted before the cancel, so that the worker leaves its loop after the current job instead
      // of going back to wait.
      mailbox_->PostQuit();
      CancelAll();
      // Waits here first because a job may ask for a box that only the waiting thread can show; a
      // bare Join would not serve it.
      WaitServingBoxes(endEvent_);
      thread_->Join();
      thread_.reset();
      threadId_ = 0xFFFFFFFFu;
      workerThread_ = std::thread::id();
    } else {
      CancelAll();
    }
    flags_ = 0;
  }
  std::lock_guard<plat::CriticalSection> g(lock_);
  queue_.clear();
  running_ = nullptr;
  ids_.Release();
  // Only now, with the thread joined, because ThreadProc holds a reference to the mailbox.
  mailbox_.reset();
}

// Takes over the job only when it returns kOk; after any other code the caller still has to
// release it. The lock is held to the end, so `*outId` is written before the worker can start the
// job and post a notice with that id.
u32 CThreadWorker::AddJob(u32* outId, IThreadJob* job, u32 boostAfterMs) {
  if (job == nullptr || outId == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kBadJob;
  }
  if (OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kOnWorkerThread;
  }
  if (!IsStarted()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kNotStarted;
  }
  std::lock_guard<plat::CriticalSection> g(lock_);
  // The id stays taken until the result is fetched or the job cancelled, so callers that never do
  // either use up the id slots.
  const u32 id = ids_.Alloc(0);
  if (id == CHandleList::kInvalidHandle) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kNoFreeId;
  }
  EntryPtr entry;
  try {
    entry = std::make_shared<CThreadJobHandlerInterface>(id, boostAfterMs);
    entry->Bind(job);
    queue_.push_back(entry);
  } catch (const std::bad_alloc&) {
    // Nothing of the attempt stays: the job is still the caller's.
    if (entry != nullptr) entry->job_ = nullptr;
    ids_.Free(id);
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kSystemError;
  }
  mailbox_->PostWake();
  *outId = id;
  return twr::kOk;
}

// A finished job can be asked for once: its result is copied out, then the entry is dropped and
// the id freed, so asking again normally gives kNoSuchJob. A pending job is left untouched and can
// be polled.
u32 CThreadWorker::GetJobState(u32 id, u32* outResult, i32* outDetail, Result* outFailure) {
  if (outResult == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kBadPointer;
  }
  if (!IsStarted()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kNotStarted;
  }
  if (OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kOnWorkerThread;
  }
  std::lock_guard<plat::CriticalSection> g(lock_);
  const EntryPtr entry = Find(id);
  if (entry == nullptr) return twr::kNoSuchJob;
  switch (entry->state_) {
    case CThreadJobHandlerInterface::kQueued:
    case CThreadJobHandlerInterface::kRunning:
      *outResult = kJobPending;
      return twr::kOk;
    case CThreadJobHandlerInterface::kFinished:
      *outResult = entry->result_;
      if (outDetail != nullptr) *outDetail = entry->detail_;
      // failure_ may say more than the bare code, but counts only while it belongs to detail_;
      // otherwise a Result is built from the code.
      if (outFailure != nullptr)
        *outFailure = entry->failure_.Code() == entry->detail_ ? entry->failure_ : Result(entry->detail_);
      Drop(entry);
      return twr::kOk;
    default:
      TraceLog(LW_HERE, kTraceError, u"error");
      return twr::kSystemError;
  }
}

// Waits for the given entry or, when it is null, for whatever job is running at the moment of the
// call. With requestCancel set the job is told to stop first, but the wait still lasts until it
// really ends.
u32 CThreadWorker::WaitFinished(EntryPtr entry, bool requestCancel) {
  if (OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kOnWorkerThread;
  }
  const bool named = entry != nullptr;
  u32 id = 0;
  {
    std::lock_guard<plat::CriticalSection> g(lock_);
    if (!named) {
      entry = running_;
      if (entry == nullptr) return twr::kOk;
    } else if (entry->state_ == CThreadJobHandlerInterface::kFinished && running_ != entry) {
      return twr::kOk;
    }
    // Kept for the unnamed case, where the wait is over as soon as running_ is empty or has moved
    // on to another id.
    id = entry->id_;
    if (requestCancel) entry->RequestCancel();
  }
  for (;;) {
    {
      std::lock_guard<plat::CriticalSection> g(lock_);
      // A job the worker has already taken may be marked finished by the
      // cancel before it starts; it is over only once the worker has let go
      // of it, or its end (and its notice) would come after the id was freed.
      const bool over = named ? entry->state_ == CThreadJobHandlerInterface::kFinished && running_ != entry
                              : running_ == nullptr || running_->id_ != id;
      if (over) return twr::kOk;
    }
    // The wait happens without the lock, which RunOne needs to finish the job. The event is only a
    // hint; the loop then checks the state again under the lock.
    if (mailbox_ != nullptr) mailbox_->PostWake();
    WaitServingBoxes(entry->done_);
    plat::SleepMs(1);
  }
}

u32 CThreadWorker::CancelJob(u32 id) {
  if (!IsStarted()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kNotStarted;
  }
  if (OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kOnWorkerThread;
  }
  // Ids that name no job are accepted, so callers can cancel without first checking whether they
  // ever started one.
  if (id == 0 || id == kNoThreadJob) return twr::kOk;
  lock_.Enter();
  const EntryPtr entry = Find(id);
  if (entry == nullptr) {
    lock_.Leave();
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kNoSuchJob;
  }
  // A running job has to end before its entry goes, and the lock must be free meanwhile so that
  // RunOne can finish. A job not yet taken is simply dropped; `entry` holds it until the function
  // returns, so it is destroyed after the lock is left.
  if (entry == running_) {
    lock_.Leave();
    WaitFinished(entry, true);
    lock_.Enter();
  }
  Drop(entry);
  lock_.Leave();
  return twr::kOk;
}

void CThreadWorker::CancelAll() {
  if (!IsStarted() || OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  {
    std::lock_guard<plat::CriticalSection> g(lock_);
    // Keeps ThreadProc from taking the next job while the current one is being cancelled.
    flags_ |= kFlagClearing;
  }
  WaitFinished(nullptr, true);
  {
    std::lock_guard<plat::CriticalSection> g(lock_);
    // Waiting jobs are destroyed without a call to their Cancel(), and results nobody has fetched
    // are lost as well.
    queue_.clear();
    ids_.FreeAll();
    flags_ &= ~kFlagClearing;
  }
  // The worker may have gone to sleep because of the clearing flag; this makes it look at the
  // queue again.
  if (mailbox_ != nullptr) mailbox_->PostWake();
}

u32 CThreadWorker::WaitJob(u32 id) {
  if (!IsStarted()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kNotStarted;
  }
  if (OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kOnWorkerThread;
  }
  // Holds shared copies, so the entries and their events stay valid while the lock is released.
  // With kNoThreadJob these are the jobs queued at the time of the call; later ones are not waited
  // for.
  std::deque<EntryPtr> waits;
  int before;
  {
    std::lock_guard<plat::CriticalSection> g(lock_);
    if (id == kNoThreadJob) {
      waits = queue_;
    } else {
      EntryPtr e = Find(id);
      if (e == nullptr) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return twr::kNoSuchJob;
      }
      waits.push_back(e);
    }
    before = thread_ != nullptr ? priority_ : kPriorityErrorReturn;
    if (before == kPriorityErrorReturn) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return twr::kSystemError;
    }
    // The job the main thread waits for must not be starved.
    SetPriorityLocked(kPriorityNormal);
  }
  // Jobs that already ran have their event set and return at once. The results stay in the queue
  // for GetJobState.
  for (const EntryPtr& e : waits) WaitServingBoxes(e->done_);
  std::lock_guard<plat::CriticalSection> g(lock_);
  SetPriorityLocked(before);
  return twr::kOk;
}

u32 CThreadWorker::Suspend() {
  if (!IsStarted()) return twr::kNotStarted;
  if (OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kOnWorkerThread;
  }
  std::lock_guard<plat::CriticalSection> g(lock_);
  // Holds back only the next job; one already running goes on to its end. Jobs still queued do not
  // signal their event until Resume, so a wait for them lasts that long.
  flags_ |= kFlagSuspended;
  return twr::kOk;
}

u32 CThreadWorker::Resume() {
  if (!IsStarted()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kNotStarted;
  }
  if (OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kOnWorkerThread;
  }
  {
    std::lock_guard<plat::CriticalSection> g(lock_);
    flags_ &= ~kFlagSuspended;
  }
  // The worker may be asleep in Wait(), where a cleared flag alone would go unnoticed.
  mailbox_->PostWake();
  return twr::kOk;
}

bool CThreadWorker::IsSuspended() {
  // One snapshot serves both tests, so they cannot see two different moments.
  const u32 f = flags_.load();
  return (f & kFlagStarted) != 0 && (f & kFlagSuspended) != 0;
}

// The caller supplies the elapsed time; nothing here measures it. With boostAfter_ at 3000 and
// calls of 1000 ms, the third call raises the thread to Normal priority. The boost ends at a call
// that finds no job running, so a job that follows directly may inherit it.
u32 CThreadWorker::AddRunTime(u32 elapsedMs) {
  if (!IsStarted()) return twr::kNotStarted;
  if (OnWorkerThread()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return twr::kOnWorkerThread;
  }
  std::lock_guard<plat::CriticalSection> g(lock_);
  if (running_ != nullptr) {
    const u32 t = running_->runTime_;
    // Stops at the maximum instead of wrapping: from 0xFFFFFFF0 only 0x0F is left, so adding 0x20
    // gives 0xFFFFFFFF.
    running_->runTime_ = elapsedMs > 0xFFFFFFFFu - t ? 0xFFFFFFFFu : t + elapsedMs;
    if (running_->runTime_ >= running_->boostAfter_ && (flags_ & kFlagBoosted) == 0) {
      flags_ |= kFlagBoosted;
      SetPriorityLocked(kPriorityNormal);
    }
  } else if ((flags_ & kFlagBoosted) != 0) {
    flags_ &= ~kFlagBoosted;
    SetPriorityLocked(kPriorityLowest);
  }
  return twr::kOk;
}

// Also true for a finished job whose result has not been fetched yet.
bool CThreadWorker::HasJob(u32 id) {
  if (!IsStarted()) return false;
  std::lock_guard<plat::CriticalSection> g(lock_);
  return Find(id) != nullptr;
}

bool CThreadWorker::IsBusy() {
  std::lock_guard<plat::CriticalSection> g(lock_);
  return running_ != nullptr;
}

bool CThreadWorker::IsClearing() {
  const u32 f = flags_.load();
  return (f & kFlagStarted) != 0 && (f & kFlagClearing) != 0;
}

u32 CThreadWorker::GetJobCount(u32* outCount) {
  if (outCount == nullptr) return twr::kBadPointer;
  if (!IsStarted()) {
    *outCount = 0;
    return twr::kNotStarted;
  }
  // Counts every entry in the queue, finished ones included, not just the jobs still to run.
  std::lock_guard<plat::CriticalSection> g(lock_);
  *outCount = static_cast<u32>(queue_.size());
  return twr::kOk;
}

// `*inOutCount` is the room in `out` on entry and the number filled on return: room for 2 with 5
// entries queued gives the first 2. A null `out` is accepted only with a count of 0.
u32 CThreadWorker::ListJobs(WorkerJobInfo* out, u32* inOutCount) {
  if (inOutCount == nullptr || (out == nullptr && *inOutCount != 0)) return twr::kBadPointer;
  if (!IsStarted()) {
    *inOutCount = 0;
    return twr::kNotStarted;
  }
  std::lock_guard<plat::CriticalSection> g(lock_);
  u32 n = 0;
  for (const EntryPtr& e : queue_) {
    if (n >= *inOutCount) break;
    WorkerJobInfo& info = out[n++];
    std::memset(&info, 0, sizeof info);
    info.id = e->id_;
    info.state = e->state_;
    info.cancelFlags = e->cancelFlags_;
    info.result = e->result_;
    info.detail = e->detail_;
    info.runTime = e->runTime_;
    info.boostAfter = e->boostAfter_;
    CopyText(info.typeName, 261, e->typeName_);
  }
  *inOutCount = n;
  return twr::kOk;
}

// ----------------------------------------------------- CThreadJob_ForGeneral

HRESULT CThreadJob_ForGeneral::Set(Function function, u32 userValue, const char16_t* name) {
  if (function == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  function_ = function;
  userValue_ = userValue;
  // A null name leaves the earlier one in place.
  if (name != nullptr) CopyText(name_, 261, name);
  return hr::Ok;
}

u32 CThreadJob_ForGeneral::Run(IThreadJobHandlerInterface* entry) {
  if (function_ == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    if (entry != nullptr) entry->SetDetail(hr::InvalidArg);
    return kJobFailed;
  }
  const HRESULT h = function_(entry, userValue_);
  if (Succeeded(h)) return kJobSucceeded;
  // A cancel is not an error: it is neither logged nor stored as a detail.
  if (h == hr::Cancelled) return kJobCancelled;
  LogHResultError(LW_HERE, h);
  // Stored so that QueryThreadJob can return the function's own code instead of a general failure.
  if (entry != nullptr) entry->SetDetail(h);
  return kJobFailed;
}

// -------------------------------------------------------------- the job API

HRESULT ThreadWorkerErrorToHresult(u32 code) {
  switch (code) {
    case twr::kOk: return hr::Ok;
    // Maps to the same code QueryThreadJob returns for a job still pending, so a timeout reads as
    // "not yet".
    case twr::kTimeout: return hr::False;
    case twr::kCancelled: return hr::Cancelled;
    case twr::kNotImplemented: return hr::NotImpl;
    case twr::kBadJob:
    case twr::kBadPointer: return hr::InvalidArg;
    case twr::kNoSuchJob: return hr::Handle;
    case 10: return kHrWorkerNotFound;
    case twr::kNotStarted:
    case twr::kOnWorkerThread: return kHrWorkerPending;
    case twr::kNoFreeId: return kHrWorkerNoFreeId;
    default: return hr::Fail;
  }
}

namespace {
HRESULT Traced(u32 code) {
  if (code != twr::kOk) TraceLog(LW_HERE, kTraceError, u"error : twr=%u", code);
  return ThreadWorkerErrorToHresult(code);
}
}  // namespace

HRESULT AddThreadJob(u32* outId, IThreadJob* job, u32 boostAfterMs) {
  return Traced(g_ThreadWorker.AddJob(outId, job, boostAfterMs));
}
HRESULT WaitThreadJob(u32 id) { return Traced(g_ThreadWorker.WaitJob(id)); }
HRESULT CancelThreadJob(u32 id) { return Traced(g_ThreadWorker.CancelJob(id)); }

// Turns a job's outcome into one Result: hr::False while it is pending, then the final answer
// once, since GetJobState drops the finished entry.
Result QueryThreadJob(u32 id) {
  u32 result = 0;
  i32 detail = 0;
  Result failure;
  const u32 code = g_ThreadWorker.GetJobState(id, &result, &detail, &failure);
  if (code != twr::kOk) {
    const HRESULT h = ThreadWorkerErrorToHresult(code);
    LogHResultError(LW_HERE, h);
    return h;
  }
  switch (result) {
    case kJobPending: return hr::False;
    case kJobSucceeded:
      // A job can report success and still have left a negative detail through SetDetail or
      // SetFailure; that counts as a failure. A positive detail is only traced.
      if (detail < 0) {
        LogHResultError(LW_HERE, detail);
        return failure;
      }
      if (detail > 0) TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Ok;
    case kJobCancelled:
      TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
      return hr::Cancelled;
    case kJobFailed: {
      // A failed job that left no failure code is still a failure.
      const Result h = Failed(detail) ? failure : Result(hr::Fail);
      LogHResultError(LW_HERE, h.Code());
      return h;
    }
    // A job's Run may return any number; one outside the known results is read as a twr code.
    default: {
      const HRESULT h = ThreadWorkerErrorToHresult(result);
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
}

namespace {
// Atomic, so it can be set and read from different threads without a lock.
std::atomic<bool> g_workerSwitch{true};
}  // namespace

void SetThreadWorkerSwitch(bool on) { g_workerSwitch.store(on); }
bool GetThreadWorkerSwitch() { return g_workerSwitch.load(); }

const char16_t* ThreadPriorityName(int priority) {
  switch (priority) {
    case kPriorityIdle: return u"Idle";
    case kPriorityLowest: return u"Lowest";
    case kPriorityBelowNormal: return u"BelowNormal";
    case kPriorityNormal: return u"Normal";
    case kPriorityAboveNormal: return u"AboveNormal";
    case kPriorityHighest: return u"Highest";
    case kPriorityTimeCritical: return u"TimeCritical";
    case kPriorityErrorReturn: return u"error";
    default: return u"unknown";
  }
}

bool ReturnFalse(const void*) { return false; }

// ------------------------------------------------------------------ COxThread

COxThread::~COxThread() { Stop(); }

Result COxThread::Start() {
  // Ending is not enough to start again: thread_ stays set after the routine returns and after
  // Join, and only Stop clears it.
  if (thread_ != nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  ended_ = false;
  endEvent_.Reset();
  // Made before the thread starts, because ThreadProc looks into it straight away.
  mailbox_ = std::make_unique<plat::Mailbox>();
  thread_ = std::make_unique<plat::Thread>();
  plat::ThreadRefusal refused = plat::ThreadRefusal::Memory;
  if (!thread_->Start([this] { ThreadProc(); }, &refused)) {
    thread_.reset();
    TraceLog(LW_HERE, kTraceError, u"error");
    return Result(refused);
  }
  threadId_ = thread_->Id();
  return hr::Ok;
}

u32 COxThread::MarkStarted() {
  std::lock_guard<plat::CriticalSection> g(lock_);
  // The first call records its thread as the owner; later calls change nothing until Stop clears
  // the flags.
  if ((flags_ & kFlagAttached) == 0) {
    ownerThreadId_ = plat::CurrentThreadId();
    flags_ |= kFlagAttached;
  }
  return 0;
}

u32 COxThread::RequestStop() {
  std::lock_guard<plat::CriticalSection> g(lock_);
  if ((flags_ & kFlagAttached) == 0) flags_ = kFlagStopRequested;
  return 0;
}

bool COxThread::IsStopRequested() {
  std::lock_guard<plat::CriticalSection> g(lock_);
  if ((flags_ & kFlagAttached) != 0) return false;
  return (flags_ & kFlagStopRequested) != 0;
}

void COxThread::Stop() {
  // A thread cannot join itself, so a call from inside the routine is refused.
  if (thread_ != nullptr && threadStdId_.load() == std::this_thread::get_id()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  if (thread_ != nullptr) {
    RequestStop();
    mailbox_->PostQuit();
    // As in the worker, box requests are served during the wait, and Join follows only when the
    // routine has ended.
    WaitServingBoxes(endEvent_);
    thread_->Join();
    thread_.reset();
  }
  std::lock_guard<plat::CriticalSection> g(lock_);
  threadId_ = 0xFFFFFFFFu;
  ownerThreadId_ = 0xFFFFFFFFu;
  flags_ = 0;
}

bool COxThread::IsRunning() const { return thread_ != nullptr && !ended_.load(); }

// Waits for the routine to end by itself, without asking it to stop; returns 1 when there is no
// thread.
u32 COxThread::Join() {
  if (thread_ == nullptr) return 1;
  WaitServingBoxes(endEvent_);
  thread_->Join();
  return 0;
}

HRESULT COxThread::Run() {
  if (IsStopRequested()) TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
  return hr::Ok;
}

void COxThread::ThreadProc() {
  threadStdId_ = std::this_thread::get_id();
  // A stop posted before the thread got going ends it without running.
  if (mailbox_->QuitPosted()) {
    ended_ = true;
    endEvent_.Set();
    return;
  }
  const HRESULT h = Run();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  // Set before the event, so whoever wakes from the wait already sees IsRunning() as false.
  ended_ = true;
  endEvent_.Set();
}
