#pragma once
// A process that may make only so many more threads. RLIMIT_NPROC counts the
// threads of the process's user, and a privileged user is not held to it, so
// a privileged process first becomes the user nobody (handing the folder it
// works in over to that user). The user's other processes come and go while
// a test runs, so the limit is set from a count of them only where nothing
// else serves: a process allowed none is held to a limit of none, which no
// count can meet; one allowed some first moves into a user namespace of its
// own, where the system counts the user's threads apart from those outside,
// when a throw-away child found that this works here (a distribution may
// forbid writing the namespace's id maps, and systems before Linux 5.14 count
// the user's threads across namespaces). For a child process made to be
// limited, while it has no thread besides its own: none of this can be undone.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace lwtest {

// The threads of all processes of this user, counted in /proc.
inline rlim_t ThreadsOfThisUser() {
  namespace fs = std::filesystem;
  const std::string uid = std::to_string(getuid());
  rlim_t tasks = 0;
  std::error_code ec;
  for (const auto& process : fs::directory_iterator("/proc", ec)) {
    // Only the processes' own folders: "self" is this process once more.
    const std::string name = process.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    for (const auto& task : fs::directory_iterator(process.path() / "task", gone)) {
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        std::string real;
        fields >> real;
        tasks += real == uid;
        break;
      }
    }
  }
  return tasks;
}

inline bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Moves this single-threaded process into a user namespace of its own, as
// the same user and group: from then on the system counts this user's
// threads in it alone. Nothing: the system has no such namespaces for this
// user; false: the process is in one but could not keep its user's name.
inline std::optional<bool> CountThreadsApart() {
  const std::string uid = std::to_string(geteuid());
  const std::string gid = std::to_string(getegid());
  if (::unshare(CLONE_NEWUSER) != 0) return std::nullopt;
  return WriteProcFile("/proc/self/uid_map", uid + " " + uid + " 1") &&
         WriteProcFile("/proc/self/setgroups", "deny") && WriteProcFile("/proc/self/gid_map", gid + " " + gid + " 1");
}

// Whether a namespace of this process's own would hold it to a limit counted
// there alone: a throw-away child moves into one, allowed one thread besides
// its own, and must be able to start that thread and be refused a second.
// LW_TEST_THREAD_NAMESPACE=no answers no without asking (the tests of the
// counted limit).
inline bool NamespaceCountsThreadsApart() {
  if (const char* forced = std::getenv("LW_TEST_THREAD_NAMESPACE"); forced && std::strcmp(forced, "no") == 0)
    return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const rlimit two{2, 2};
    if (CountThreadsApart() != true || setrlimit(RLIMIT_NPROC, &two) != 0) ::_exit(1);
    // Each thread waits for the child's end.
    auto wait = [](void*) -> void* {
      for (;;) ::pause();
    };
    pthread_t first, second;
    if (pthread_create(&first, nullptr, wait, nullptr) != 0) ::_exit(1);
    ::_exit(pthread_create(&second, nullptr, wait, nullptr) == 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Allows `extra` threads besides this process's own; false when the limit
// could not be set. `handOver` (optional) is the folder a privileged process
// gives the user nobody before it becomes that user. Where no namespace of
// its own counts the process's threads apart, `extra` above none is counted
// from the user's threads now, and the user's other processes ending may
// allow a few more.
inline bool LimitThreads(rlim_t extra, const std::string& handOver = {}) {
  if (geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    if (!handOver.empty()) {
      std::error_code ec;
      for (const auto& e : std::filesystem::recursive_directory_iterator(handOver, ec))
        (void)!lchown(e.path().c_str(), kNobody, kNobody);
      (void)!lchown(handOver.c_str(), kNobody, kNobody);
    }
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return false;
    // Becoming another user made the process's own files in /proc root's;
    // the namespace's user maps are written there.
    if (prctl(PR_SET_DUMPABLE, 1) != 0) return false;
  }
  // The system checks the count with the new thread in it against the limit.
  rlim_t allowed = 0;
  if (extra > 0) {
    const std::optional<bool> apart =
        NamespaceCountsThreadsApart() ? CountThreadsApart() : std::optional<bool>();
    // In a namespace whose user has no name, nothing here counts it.
    if (apart == false) return false;
    allowed = (apart.has_value() ? 1 : ThreadsOfThisUser()) + extra;
  }
  const rlimit limit{allowed, allowed};
  return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// Leaves this process address space for only a little more than it has
// now (2 MiB): a new thread's stack does not fit, small allocations still
// do. False when the limit could not be set.
inline bool LimitAddressSpace() {
  // A thread that ended leaves its stack to the thread library, which gives
  // it to the next thread without asking the system: threads parked for the
  // rest of the process take what it keeps (at most 40 MiB of stacks).
  // Each says when it runs, so that what it takes (a sanitizer's stacks) is
  // taken before the process's size is read.
  static int parked[2] = {-1, -1}, running[2] = {-1, -1};
  if (parked[0] < 0 && (::pipe(parked) != 0 || ::pipe(running) != 0)) return false;
  constexpr int kParked = 8;
  for (int i = 0; i < kParked; ++i) {
    pthread_t t;
    if (::pthread_create(&t, nullptr, [](void*) -> void* {
          char c = 1;
          (void)!::write(running[1], &c, 1);
          (void)!::read(parked[0], &c, 1);
          return nullptr;
        }, nullptr) != 0)
      return false;
    ::pthread_detach(t);
  }
  for (int i = 0; i < kParked; ++i) {
    char c;
    if (::read(running[0], &c, 1) != 1) return false;
  }
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return false;
  unsigned long long kb = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1) break;
  std::fclose(status);
  if (kb == 0) return false;
  const rlim_t bytes = static_cast<rlim_t>(kb + 2048) * 1024;
  const rlimit limit{bytes, bytes};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace lwtest
