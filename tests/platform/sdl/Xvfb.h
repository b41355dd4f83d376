#pragma once
// A private X server for the tests that open real windows. scripts/setup
// installs Xvfb, so a server that cannot be started fails those tests with
// the reason (XvfbProblem()) rather than letting them pass unrun.
// Tests use SharedXvfb().
#ifdef LW_HAVE_SDL2
#include <SDL2/SDL.h>
#endif
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace lwtest {

class Xvfb {
 public:
  // A 1600x900 screen, where the game's 1280x720 window fits with room.
  Xvfb() = default;
  // A screen of another size, for what depends on the desktop's.
  Xvfb(int width, int height) : screen_(std::to_string(width) + "x" + std::to_string(height) + "x24") {}

  // Xvfb picks a free display number itself and tells it through a pipe,
  // so test processes running side by side never share or steal a server.
  // Servers probing for a number at the same moment can still settle on the
  // same one, so test processes take turns while their server starts.
  bool Start() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return Fail("Xvfb is not installed (scripts/setup installs it)");
    const StartTurn turn;
    int fds[2];
    if (pipe(fds) != 0) return Fail("no pipe for the display number");
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // A server that inherited blocked signals (a test of the program's
      // signal watcher blocks SIGTERM for good) would outlive Stop()'s SIGTERM.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const std::string fd = std::to_string(fds[1]);
      // A server resets when its last client leaves, and drops a connection
      // made while it does: a test process whose windows live in child
      // processes holds none between them, and SDL would start its video on
      // another driver for the rest of the process. This one stays as it is
      // until it is stopped.
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen_.c_str(), "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return Fail("Xvfb could not be started");
    }
    // Wait for the display number, which ends with a newline. A loaded
    // machine (the whole suite beside other builds) can take many seconds
    // to start a server; a minute without one is a fault, not a slow start.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;  // the server ended without a display
      number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      const bool ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (ended) pid_ = -1;
      Stop();
      return Fail(ended ? "Xvfb ended without giving a display"
                        : "Xvfb gave no display within " + std::to_string(kStartSeconds) + " s");
    }
    number.erase(number.find('\n'));
    display_ = ":" + number;
    // SDL's video, started in this process for this server, goes on it or
    // fails: it never falls back to its offscreen driver for the rest of the
    // process when a connection fails, and the next start tries again.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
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
  // The server's process, for a test that ends it under its clients.
  pid_t Pid() const { return pid_; }
  // Why Start failed; empty while it has not.
  const std::string& Problem() const { return problem_; }

 private:
  static constexpr int kStartSeconds = 60;

  bool Fail(const std::string& why) {
    problem_ = why;
    return false;
  }

  // An exclusive lock on the temporary folder itself, held while one server
  // starts: it needs no file of its own and dies with the process.
  class StartTurn {
   public:
    StartTurn() : fd_(open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
      if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~StartTurn() {
      if (fd_ >= 0) close(fd_);
    }
    StartTurn(const StartTurn&) = delete;
    StartTurn& operator=(const StartTurn&) = delete;

   private:
    int fd_;
  };

  std::string screen_ = "1600x900x24";
  pid_t pid_ = -1;
  std::string display_;
  std::string problem_;
};

inline Xvfb& SharedServer() {
  static Xvfb server;
  return server;
}

// Empty while SDL's video is not running or runs on the X server; else
// where it runs instead. SDL keeps the driver its video started on until
// the video ends, so a window test finding it elsewhere cannot pass.
inline std::string SdlVideoElsewhere() {
#ifdef LW_HAVE_SDL2
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return {};
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) return {};
  return std::string("SDL's video runs on its \"") + (driver ? driver : "") +
         "\" driver, not on the X server: it was started before the server, or could not reach it";
#else
  return {};
#endif
}

// The server of this test process, started on first use and stopped at exit.
// SDL keeps its video connection for the life of the process, so every test
// in one process must use the same server. Null when none can be started,
// or when SDL's video runs elsewhere; XvfbProblem() then says why.
inline Xvfb* SharedXvfb() {
  if (!SdlVideoElsewhere().empty()) return nullptr;
  static const bool started = SharedServer().Start();
  return started ? &SharedServer() : nullptr;
}

inline std::string XvfbProblem() {
  const std::string elsewhere = SdlVideoElsewhere();
  if (!elsewhere.empty()) return elsewhere;
  return "no X server could be started: " + SharedServer().Problem();
}

}  // namespace lwtest
