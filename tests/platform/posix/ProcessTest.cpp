#include "platform/posix/Process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/ChildSignals.h"
#include "platform/posix/ThreadLimit.h"

namespace {

// The game blocks SIGINT and SIGTERM for its signal watcher; a program it
// starts must not keep them blocked.
TEST(SpawnProcess, TheProgramStartsWithNoStopSignalBlocked) {
  lwfix::TempDir dir;
  {
    const lwtest::BlockedStopSignals blocked;
    // cp copies its own status.
    ASSERT_TRUE(plat::SpawnProcess({u"cp", u"/proc/self/status", dir / u"status"}, u"", nullptr));
  }
  EXPECT_EQ(lwtest::BlockedStopSignalsIn(plat::Utf16ToUtf8(dir / u"status")), std::optional<std::string>(""));
}

// A program the system refuses to start (here past the process limit, in a
// child process) is a failure of memory, as on the other system, not a
// sharing violation that the file opener would take for a busy file.
TEST(SpawnProcess, AProcessPastTheLimitIsAFailureOfMemory) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!lwtest::LimitThreads(0)) ::_exit(2);
    plat::SetLastError(0);
    std::u16string reason;
    const bool started = plat::SpawnProcess({u"true"}, u"", &reason);
    ::_exit(!started && plat::GetLastError() == win32err::NotEnoughMemory && !reason.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_NE(WEXITSTATUS(status), 2) << "the limit could not be set";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
