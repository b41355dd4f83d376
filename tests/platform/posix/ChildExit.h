#pragma once
// A child process a test forked to do what cannot be undone in the test's
// own process (a limit set, a throw that ends it): waited for, and its exit
// code read as its verdict, 0 for passed.
#include <errno.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace lwtest {

// What a child's exit code other than 0 says went wrong.
struct ChildExitReason {
  int code;
  const char* why;
};

// Waits for `child`: it passed when it ended by itself with code 0. Another
// code fails with its words from `reasons` where they name it, else with the
// code; a signal fails naming the signal.
//   EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "the limit could not be set"}}));
inline ::testing::AssertionResult ChildPassed(pid_t child, std::initializer_list<ChildExitReason> reasons = {}) {
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != child) return ::testing::AssertionFailure() << "the child could not be waited for: " << std::strerror(errno);
  if (!WIFEXITED(status)) return ::testing::AssertionFailure() << "the child ended by signal " << WTERMSIG(status);
  const int code = WEXITSTATUS(status);
  if (code == 0) return ::testing::AssertionSuccess();
  for (const ChildExitReason& r : reasons)
    if (r.code == code) return ::testing::AssertionFailure() << r.why << " (exit code " << code << ")";
  return ::testing::AssertionFailure() << "the child failed with exit code " << code;
}

}  // namespace lwtest
