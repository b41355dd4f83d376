#include "platform/posix/Thread.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <new>
#include <system_error>

#include "platform/base/CaughtFailure.h"
#include "platform/base/LastError.h"

namespace plat {
namespace {
std::atomic<ThreadIdProvider> g_provider{nullptr};
std::atomic<u32> g_mainThread{0};
std::atomic<bool> g_schedulerPriorities{true};

// A thread's id never changes, so it is asked of the kernel once per thread:
// the graphics layer checks the calling thread on every call. A forked child
// keeps the forking thread's cache but has an id of its own, so the child
// side of a fork forgets it.
thread_local u32 t_threadId = 0;

void ForgetThreadIdInChild() { t_threadId = 0; }

u32 RealThreadId() {
  if (t_threadId == 0) {
    static const int registered = ::pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild);
    (void)registered;
    t_threadId = static_cast<u32>(::syscall(SYS_gettid));
  }
  return t_threadId;
}
}  // namespace

u32 CurrentThreadId() {
  ThreadIdProvider p = g_provider.load();
  return p ? p() : RealThreadId();
}

void SetThreadIdProvider(ThreadIdProvider provider) { g_provider.store(provider); }
void SetSchedulerPriorities(bool applied) { g_schedulerPriorities.store(applied); }
void SetMainThreadId(u32 id) { g_mainThread.store(id); }
u32 MainThreadId() { return g_mainThread.load(); }
bool IsMainThread() { return g_mainThread.load() != 0 && RealThreadId() == g_mainThread.load(); }

namespace {
std::atomic<u32> g_refusedThreads{0};
std::atomic<u32> g_refusedForMemory{0};
// Counts the refusal and answers it to the caller that asked.
void NoteRefusal(ThreadRefusal refusal, ThreadRefusal* refused) {
  (refusal == ThreadRefusal::Memory ? g_refusedForMemory : g_refusedThreads).fetch_add(1);
  if (refused) *refused = refusal;
}

// The stack a thread made without attributes gets, with its guard page.
size_t NewThreadStackBytes() {
  size_t stack = 8u << 20, guard = 4096;
  pthread_attr_t attr;
  if (::pthread_getattr_default_np(&attr) == 0) {
    (void)::pthread_attr_getstacksize(&attr, &stack);
    (void)::pthread_attr_getguardsize(&attr, &guard);
    ::pthread_attr_destroy(&attr);
  }
  return stack + guard;
}
}  // namespace

ThreadRefusal ClassifyThreadRefusal(int err) {
  if (err == ENOMEM) return ThreadRefusal::Memory;
  if (err != EAGAIN) return ThreadRefusal::ThreadLimit;
  // Mapped as the thread library maps a stack: what refused it then refuses this.
  void* stack = ::mmap(nullptr, NewThreadStackBytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                       -1, 0);
  if (stack == MAP_FAILED) return errno == ENOMEM ? ThreadRefusal::Memory : ThreadRefusal::ThreadLimit;
  ::munmap(stack, NewThreadStackBytes());
  return ThreadRefusal::ThreadLimit;
}

bool StartThread(std::thread* t, std::function<void()> body, ThreadRefusal* refused) {
  try {
    // What the body throws does not end the program: the program hears of
    // it (and ends the run in order) and the thread ends.
    *t = std::thread([body = std::move(body)] {
      try {
        body();
      } catch (...) {
        PLAT_REPORT_CAUGHT();
      }
    });
  } catch (const std::system_error& e) {
    const int err = e.code().value();
    NoteRefusal(ClassifyThreadRefusal(err), refused);
    SetLastError(Win32ErrorFromErrno(err));
    return false;
  } catch (const std::bad_alloc&) {
    // The thread's own record (what it is to run) could not be had.
    NoteRefusal(ThreadRefusal::Memory, refused);
    SetLastError(win32err::NotEnoughMemory);
    return false;
  }
  return true;
}

u32 RefusedThreadCount() { return g_refusedThreads.load(); }
u32 ThreadsRefusedForMemory() { return g_refusedForMemory.load(); }

Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body, ThreadRefusal* refused) {
  if (t_.joinable()) return false;
  std::pair<u32, int> v;
  try {
    std::promise<std::pair<u32, int>> started;
    auto ids = started.get_future();
    if (!StartThread(&t_, [body = std::move(body), &started]() mutable {
          int tid = static_cast<int>(::syscall(SYS_gettid));
          started.set_value({CurrentThreadId(), tid});
          body();
        }, refused)) {
      return false;
    }
    v = ids.get();
  } catch (const std::bad_alloc&) {
    // The record the new thread answers its ids through could not be had.
    NoteRefusal(ThreadRefusal::Memory, refused);
    SetLastError(win32err::NotEnoughMemory);
    return false;
  }
  id_ = v.first;
  tid_ = v.second;
  return true;
}

void Thread::Join() {
  if (t_.joinable()) t_.join();
}

void Thread::SetPriority(ThreadPriority p) {
  priority_ = p;
  if (tid_ != 0 && g_schedulerPriorities.load()) {
    // Best effort: raising priority back needs privileges, which a game lacks.
    int nice = p == ThreadPriority::Lowest ? 10 : p == ThreadPriority::BelowNormal ? 5 : 0;
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), nice);
  }
}

}  // namespace plat
