#pragma once
// What a program the game starts inherits of its signal mask: the program
// copies its /proc status into a file, whose mask the test reads.
#include <signal.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/posix/FileWait.h"

namespace lwtest {

// SIGINT and SIGTERM blocked in the calling thread while it lives, as the
// game's signal watcher has them in every thread.
class BlockedStopSignals {
 public:
  BlockedStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~BlockedStopSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  BlockedStopSignals(const BlockedStopSignals&) = delete;
  BlockedStopSignals& operator=(const BlockedStopSignals&) = delete;

 private:
  sigset_t before_;
};

// Which of SIGINT and SIGTERM the copied status in `file` shows blocked
// ("", "INT", "TERM" or "INT TERM"); nullopt when no whole copy came
// within 30 s (the program runs on its own, nothing hands back its end).
inline std::optional<std::string> BlockedStopSignalsIn(const std::string& file) {
  std::optional<std::string> blocked;
  WaitInFolder(FolderOfPath(file), [&] {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const size_t at = s.find("\nSigBlk:");
    // The line after it shows the copy reached past the mask.
    if (at == std::string::npos || s.find("\nSigCgt:", at) == std::string::npos) return false;
    const unsigned long long mask = std::stoull(s.substr(at + 8), nullptr, 16);
    std::string names;
    if (mask >> (SIGINT - 1) & 1) names = "INT";
    if (mask >> (SIGTERM - 1) & 1) names += names.empty() ? "TERM" : " TERM";
    blocked = names;
    return true;
  });
  return blocked;
}

}  // namespace lwtest
