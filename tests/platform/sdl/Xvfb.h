#pragma once
// A private X server for the tests that open real windows, or none when it
// cannot be started (no Xvfb installed): those tests then skip.
// Tests use SharedXvfb().
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace lwtest {

class Xvfb {
 public:
  bool Start() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    for (int n = 90 + static_cast<int>(getpid() % 50); n < 200; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      display_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        execl("/usr/bin/Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1600x900x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid_ < 0) return false;
      // Wait (bounded) until the server takes connections.
      for (int i = 0; i < 100; ++i) {
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) return true;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Stop();
    }
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~Xvfb() { Stop(); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The server of this test process, started on first use and stopped at exit.
// SDL keeps its video connection for the life of the process, so every test
// in one process must use the same server. Null when none can be started.
inline Xvfb* SharedXvfb() {
  static Xvfb server;
  static const bool started = server.Start();
  return started ? &server : nullptr;
}

}  // namespace lwtest
