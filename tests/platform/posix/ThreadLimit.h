#pragma once
// A process that may make only so many more threads: RLIMIT_NPROC counts
// every thread of the process's user, and a privileged user is not held to
// it, so a privileged process first becomes the user nobody (handing the
// folder it works in over to that user). For a child process made to be
// limited: neither can be undone.
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// Allows `extra` threads besides those the user has now; false when the
// limit could not be set. `handOver` (optional) is the folder a privileged
// process gives the user nobody before it becomes that user.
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
  }
  const rlim_t allowed = ThreadsOfThisUser() + extra;
  const rlimit limit{allowed, allowed};
  return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

}  // namespace lwtest
