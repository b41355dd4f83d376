#pragma once
// Starting another program and reading the calling thread's stack.
#include <spawn.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

namespace plat {

// Milliseconds since this process was started (by the kernel's count, in
// its clock ticks); -1 when the system does not say.
i64 MsSinceProcessStart();

// Starts a program from an argument vector (argv[0] names the program; a
// name without '/' is searched along PATH). No shell reads the arguments.
// The program runs on its own; nothing waits for it. An empty folder keeps
// ours. On failure the last error is set and the system's text for it is
// put into *errorText when given.
bool SpawnProcess(const std::vector<std::u16string>& argv, std::u16string_view folder, std::u16string* errorText);

// The attributes every program we start gets: no signal blocked. The game
// blocks SIGINT and SIGTERM in all its threads for its signal watcher; a
// program inheriting that would outlive Ctrl+C and a plain `kill`.
class SpawnAttributes {
 public:
  SpawnAttributes();
  ~SpawnAttributes();
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* Get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// The return addresses of the calling thread's frames, innermost first
// (at most `limit`), and what is known of each: module and symbol names and
// the distance from the symbol's start.
struct StackFrameInfo {
  uintptr_t address = 0;
  std::string module;  // file name without its folder, empty when unknown
  std::string symbol;  // empty when unknown
  uintptr_t displacement = 0;
};
std::vector<StackFrameInfo> CaptureStack(u32 limit);

}  // namespace plat
