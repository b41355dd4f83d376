#include "Lib/app/Result.h"

#include <gtest/gtest.h>

#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/posix/Thread.h"

namespace {

const DataFault kFault{u"/data/gd.arc (TitleParts.wag)", DataFaultKind::Broken};

// A Result holds one code: answered as another code it keeps what it failed
// on, answered as a success it is a plain success, and what a success is
// made with is not kept for a later failure to bring back.
TEST(Result, OneCodeAndNoSuccessCarriesAFault) {
  const Result withFault(kHrBrokenData, kFault);
  const Result refused{plat::ThreadRefusal::ThreadLimit};
  const struct {
    const char* name;
    Result result;
    HRESULT code;
    bool fault;
    bool threadLimit;
  } cases[] = {
      {"a failure with its file", withFault, kHrBrokenData, true, false},
      {"answered with another failure's code", withFault.As(hr::HandleEof), hr::HandleEof, true, false},
      {"answered as a success", withFault.As(hr::Ok), hr::Ok, false, false},
      {"answered as a success, then as a failure", withFault.As(hr::Ok).As(hr::Fail), hr::Fail, false, false},
      {"answered as S_FALSE", withFault.As(hr::False), hr::False, false, false},
      {"a success made with a fault", Result(hr::Ok, kFault), hr::Ok, false, false},
      {"a thread refused by a limit", refused, hr::Fail, false, true},
      {"a refused thread answered with another code", refused.As(hr::Abort), hr::Abort, false, true},
      {"a refused thread answered as a success", refused.As(hr::Ok).As(hr::Fail), hr::Fail, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.Code(), c.code);
    ASSERT_EQ(c.result.Fault() != nullptr, c.fault) << testing::PrintToString(c.result);
    if (c.fault) {
      EXPECT_EQ(c.result.Fault()->file, kFault.file);
    }
    EXPECT_EQ(c.result.RefusedForThreadLimit(), c.threadLimit);
  }
}

// Whether a failure is a want of memory is decided on the failure alone: its
// one code (the heap's, the device's texture memory), or a thread refused
// the memory for its stack; a success is none.
TEST(Result, OutOfMemoryIsTheFailuresOwnCode) {
  const struct {
    const char* name;
    Result result;
    bool memory;
  } cases[] = {
      {"E_OUTOFMEMORY", hr::OutOfMemory, true},
      {"not enough memory", hr::FromWin32(win32err::NotEnoughMemory), true},
      {"out of texture memory", plat::gfx::gerr::OutOfVideoMemory, true},
      {"memory with its file", Result(hr::OutOfMemory, kFault), true},
      {"memory answered as broken data", Result(hr::OutOfMemory, kFault).As(kHrBrokenData), false},
      {"broken data answered as memory", Result(kHrBrokenData, kFault).As(hr::OutOfMemory), true},
      {"a thread refused its stack", Result(plat::ThreadRefusal::Memory), true},
      {"a thread refused by a limit", Result(plat::ThreadRefusal::ThreadLimit), false},
      {"a thread refused its stack, answered as a success", Result(plat::ThreadRefusal::Memory).As(hr::Ok), false},
      {"E_FAIL", hr::Fail, false},
      {"a success", hr::Ok, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutOfMemory(c.result), c.memory);
  }
}

}  // namespace
