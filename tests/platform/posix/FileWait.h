#pragma once
// A wait for a file that a program started on its own writes: nothing hands
// back the program's end, so the test watches the folder (inotify) and looks
// again at every change in it, instead of looking at intervals.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace lwtest {

// Blocks until `ready()` holds, looking again whenever something in `folder`
// is created, written, closed, moved in or has its attributes changed;
// false when it still does not hold after `bound` (or the folder cannot be
// watched).
template <class Ready>
bool WaitInFolder(const std::string& folder, Ready ready, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return ready();
  // Watched before the first look: a change after the look is an event.
  if (inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB) < 0) {
    close(fd);
    return ready();
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  bool done = ready();
  while (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
      alignas(inotify_event) char events[4096];
      while (read(fd, events, sizeof events) > 0) {
      }
    }
    done = ready();
  }
  close(fd);
  return done;
}

// The folder part of a path ("." for a bare name).
inline std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace lwtest
