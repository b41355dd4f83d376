#include "platform/posix/MemoryReserve.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/ChildExit.h"
#include "platform/posix/ThreadLimit.h"

namespace {

bool CanMap(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  ::munmap(p, bytes);
  return true;
}

// What is held back while memory lasts is there once it has run out: given
// back, a block the process's limit refused fits (in a child process whose
// address space is full).
TEST(MemoryReserve, GivenBackItMakesRoomWhereNoneWasLeft) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!plat::HoldMemoryReserve(size_t{16} << 20) || plat::MemoryReserveBytes() != (size_t{16} << 20)) ::_exit(2);
    if (!lwtest::LimitAddressSpace()) ::_exit(3);
    const size_t block = size_t{8} << 20;
    if (CanMap(block)) ::_exit(4);
    if (!plat::ReleaseMemoryReserve() || plat::MemoryReserveBytes() != 0) ::_exit(5);
    if (!CanMap(block)) ::_exit(6);
    // Nothing is held any more: a second release gives nothing back.
    ::_exit(plat::ReleaseMemoryReserve() ? 7 : 0);
  }
  EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "the memory was not held back"},
                                           {3, "the limit could not be set"},
                                           {4, "the limit left room"},
                                           {5, "giving it back failed"},
                                           {6, "what was given back made no room"},
                                           {7, "a second release gave something back"}}));
}

}  // namespace
