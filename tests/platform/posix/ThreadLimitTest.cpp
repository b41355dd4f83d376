// The thread limit the refused-thread tests stand on is set on any host:
// where a user namespace of the process's own cannot count its threads apart
// (its id maps may not be written, or the system counts the user's threads
// across namespaces), the limit is counted from the user's threads instead;
// a process that can be held to no limit is told so.
#include "ThreadLimit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string UserNamespace() {
  char link[64] = {};
  const ssize_t n = ::readlink("/proc/self/ns/user", link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

// The child's answers.
enum Exit { kCounted = 0, kNotSet = 2, kTookNamespace = 3, kWrongLimit = 4, kRefused = 5, kNoSetup = 6 };

TEST(ThreadLimit, FallsBackToTheCountedLimitWhereTheNamespaceCannotServe) {
  constexpr rlim_t kExtra = 2;
  const struct Case {
    const char* what;
    bool probeSaysNo;    // the probe is told to answer no
    bool mapsRefused;    // the process's id maps cannot be written (it is not dumpable)
    bool hardLimitOne;   // the process may never raise its limit past one thread
    int expected;
  } cases[] = {
      {"the probe answers no", true, false, false, kCounted},
      {"the namespace's id maps cannot be written", false, true, false, kCounted},
      {"no limit can be set at all", false, false, true, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.probeSaysNo && ::setenv("LW_TEST_THREAD_NAMESPACE", "no", 1) != 0) ::_exit(kNoSetup);
      if (c.hardLimitOne) {
        const rlimit one{1, 1};
        if (::setrlimit(RLIMIT_NPROC, &one) != 0) ::_exit(kNoSetup);
      }
      if (c.mapsRefused) {
        // A privileged process first becomes the user nobody itself, as the
        // limit would make it, so that the step below is not undone.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
          ::_exit(kNoSetup);
        // The process's files in /proc become root's: its maps are closed to it.
        if (::prctl(PR_SET_DUMPABLE, 0) != 0) ::_exit(kNoSetup);
      }
      const std::string before = UserNamespace();
      if (!lwtest::LimitThreads(kExtra)) ::_exit(c.hardLimitOne ? kRefused : kNotSet);
      if (UserNamespace() != before) ::_exit(kTookNamespace);
      rlimit set{};
      // The user's threads (this one at least) and the two more.
      if (::getrlimit(RLIMIT_NPROC, &set) != 0 || set.rlim_cur == RLIM_INFINITY || set.rlim_cur < 1 + kExtra)
        ::_exit(kWrongLimit);
      ::_exit(kCounted);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.expected)
        << "(" << kCounted << ": counted, " << kNotSet << ": the limit could not be set, " << kTookNamespace
        << ": a namespace was taken, " << kWrongLimit << ": the limit is not the count, " << kRefused
        << ": refused, " << kNoSetup << ": the case could not be set up)";
  }
}

}  // namespace
