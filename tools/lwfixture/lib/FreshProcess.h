#pragma once
// A test that must not see what other tests left in its process (the heap's
// free chunks, threads) runs again, alone, in a fresh process of the same
// test binary.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lwfix {

// Starts this binary with `--gtest_filter=<test>` and the variable `var` set
// to 1 (the fresh process's sign that it is the one to check), without the
// test framework's variables of this run (sharding, report files); answers
// its exit code, or -1 when it could not start or did not exit.
inline int RunTestAlone(const std::string& test, const char* var) {
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + test;
  std::vector<char*> argv = {exe.data(), filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GTEST_", 6) != 0) env.emplace_back(*e);
  env.push_back(std::string(var) + "=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the running test goes on here: true in the fresh process (where
// `var` is set); elsewhere runs the test alone there, checks that it
// passed, and answers false, and the test returns.
inline bool RunningAlone(const char* var) {
  if (std::getenv(var)) return true;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  EXPECT_EQ(RunTestAlone(std::string(test->test_suite_name()) + "." + test->name(), var), 0)
      << "the fresh process's failures are in its output above";
  return false;
}

}  // namespace lwfix
