#include "platform/posix/AppQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(AppQueue, PostedMessagesComeOutInOrderFromAnyThread) {
  plat::AppQueue q;
  EXPECT_FALSE(q.Peek(nullptr));
  EXPECT_FALSE(q.WaitFor(0));
  std::thread t([&] {
    for (int i = 0; i < 100; ++i) q.Post(plat::appmsg::kJobDone, 0, i);
  });
  t.join();
  ASSERT_EQ(q.Pending(), 100u);
  for (int i = 0; i < 100; ++i) {
    plat::AppMessage m;
    ASSERT_TRUE(q.Peek(&m));
    EXPECT_EQ(m.message, plat::appmsg::kJobDone);
    EXPECT_EQ(m.lParam, i);
  }
  EXPECT_FALSE(q.Peek(nullptr));
}

TEST(AppQueue, APostEndsTheWaitAndCallsTheWakeHook) {
  plat::AppQueue q;
  std::atomic<int> hooks{0};  // this test's own: it runs again with --gtest_repeat
  q.SetWakeHook([](void* c) { ++*static_cast<std::atomic<int>*>(c); }, &hooks);
  std::thread t([&] { q.Post(plat::appmsg::kDestroy); });
  EXPECT_TRUE(q.WaitFor(plat::AppQueue::kInfinite));
  t.join();
  EXPECT_EQ(hooks.load(), 1);
  EXPECT_EQ(q.Pending(), 1u);  // waiting does not take the message
  q.Clear();
  EXPECT_EQ(q.Pending(), 0u);
  EXPECT_EQ(&plat::ProgramQueue(), &plat::ProgramQueue());
}

}  // namespace
