// A whole-game run keeps its frames and the background worker's jobs in one
// order whatever the machine does: a job queued in a frame has ended by the
// next frame, however long it runs in real time, and the worker keeps the
// main thread's share of the processor while the frame waits for it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "Lib/app/ThreadWorker.h"
#include "e2e/GameRun.h"
#include "e2e/Scripts.h"

namespace e2e {
namespace {

// A load that takes far longer than a frame of the harness: a busy machine.
HRESULT SlowLoad(IThreadJobHandlerInterface *, u32 ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return hr::Ok;
}

TEST(FrameOrder, AJobQueuedInAFrameHasEndedByTheNextHoweverLongItRuns) {
  Install install;
  static u32 job = kNoThreadJob; // in the game's process
  std::vector<Step> script = {
      WaitLogo([] {
        if (getpriority(PRIO_PROCESS, g_ThreadWorker.GetThreadId()) != getpriority(PRIO_PROCESS, 0))
          FailRun("the worker runs at a lower share than the main thread");
        auto *load = new CThreadJob_ForGeneral;
        load->Set(&SlowLoad, 300, u"slow load");
        if (Failed(AddThreadJob(&job, load, 1000)))
          FailRun("the slow load was not queued");
      }),
      WaitFrames(1, [] {
        if (const HRESULT h = QueryThreadJob(job).Code(); h != hr::Ok)
          FailRun("the slow load answered " + std::to_string(h) + " in the next frame");
        PressKey(plat::vk::kReturn);
      }),
  };
  Append(script, QuitFromTheTitle());
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  ASSERT_GE(o.stepFrames.size(), 2u);
  EXPECT_EQ(o.stepFrames[1], o.stepFrames[0] + 1);
}

} // namespace
} // namespace e2e
