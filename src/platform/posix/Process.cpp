/*
 * Reads the process's age from the kernel, starts other programs and describes the calling
 * thread's stack. SpawnProcess converts its UTF-16 arguments to UTF-8, passes them to the spawn
 * call with the signal mask built by SpawnAttributes, and leaves a detached thread to collect the
 * exit status. These jobs share no state and need no order among them.
 */
#include "platform/posix/Process.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/Thread.h"

extern char** environ;

namespace plat {

i64 MsSinceProcessStart() {
  // Field 22 of /proc/self/stat, after the command's closing parenthesis.
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return -1;
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // The last parenthesis counts, because the command name may itself hold spaces and parentheses:
  // in "12 (a) b) S 1" the scan must start at S.
  const char* p = read ? std::strrchr(line, ')') : nullptr;
  if (!p) return -1;
  unsigned long long start = 0;
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime cutime cstime
  // priority nice threads itrealvalue starttime
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &start) != 1)
    return -1;
  const long ticks = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const i64 nowMs = static_cast<i64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  // Start ticks are counted from boot, as is CLOCK_BOOTTIME, suspended time included. At 100 ticks
  // a second, start 4567 is 45670 ms; with the clock at 50250 ms the age is 4580 ms.
  return nowMs - static_cast<i64>(start * 1000 / static_cast<unsigned long long>(ticks));
}


bool SpawnProcess(const std::vector<std::u16string>& argv, std::u16string_view folder, std::u16string* errorText) {
  auto fail = [&](int err) {
    SetLastError(Win32ErrorFromErrno(err));
    if (errorText) *errorText = Utf8ToUtf16(std::strerror(err));
    return false;
  };
  if (argv.empty() || argv[0].empty()) return fail(EINVAL);
  std::vector<std::string> args;
  for (const std::u16string& a : argv) args.push_back(Utf16ToUtf8(a));
  // Pointers are taken only once args is complete, since growing it could move the strings they
  // point into. The null entry ends the list.
  std::vector<char*> ptrs;
  for (std::string& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string dir;
  if (!folder.empty()) {
    dir = NativePath(folder);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  pid_t pid = 0;
  const SpawnAttributes attributes;
  const int err = posix_spawnp(&pid, ptrs[0], &actions, attributes.Get(), ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn call returns its error code rather than setting errno, so that code is what gets
  // reported.
  if (err != 0) return fail(err);
  // Nobody waits for the program; it is reaped here when it ends so that no
  // zombie stays behind. Without a thread for that it still runs: it stays
  // a zombie once it ends, until this process ends.
  std::thread reaper;
  if (StartThread(&reaper, [pid] {
        int status = 0;
        // A signal can interrupt the wait before the program ends; only then is it repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }))
    reaper.detach();
  return true;
}

SpawnAttributes::SpawnAttributes() {
  posix_spawnattr_init(&attr_);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr_, &none);
  // Without this flag the mask set above would be ignored and the child would inherit the
  // caller's.
  posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK);
}

SpawnAttributes::~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }

std::vector<StackFrameInfo> CaptureStack(u32 limit) {
  std::vector<void*> frames(limit == 0 ? 1 : limit);
  const int n = backtrace(frames.data(), static_cast<int>(frames.size()));
  std::vector<StackFrameInfo> out;
  for (int i = 0; i < n; ++i) {
    StackFrameInfo f;
    f.address = reinterpret_cast<uintptr_t>(frames[static_cast<size_t>(i)]);
    Dl_info info{};
    // A frame that cannot be resolved still goes into the result, with its address alone.
    if (dladdr(frames[static_cast<size_t>(i)], &info) != 0) {
      if (info.dli_fname) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        f.module = slash ? slash + 1 : info.dli_fname;
      }
      if (info.dli_sname) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                                         std::free);
        // Names that are not mangled C++, such as main, fail to demangle and are kept as they are.
        f.symbol = status == 0 && demangled ? demangled.get() : info.dli_sname;
        f.displacement = f.address - reinterpret_cast<uintptr_t>(info.dli_saddr);
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace plat
