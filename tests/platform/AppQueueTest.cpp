#include "platform/posix/AppQueue.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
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

// Whether the thread is asleep in the kernel (a wait, a lock), read from
// its state in /proc.
bool Asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string all;
  std::getline(stat, all);
  const size_t name = all.rfind(')');
  return name != std::string::npos && name + 2 < all.size() && all[name + 2] == 'S';
}

// A window that detaches itself while another thread's post is waking it
// must not go before that wake is over: SetWakeHook waits for it.
TEST(AppQueue, SettingTheHookWaitsForAWakeUnderWay) {
  plat::AppQueue q;
  struct Woken {
    std::atomic<bool> inside{false}, release{false}, detached{false}, detachedWhileInside{false};
  } w;
  q.SetWakeHook(
      [](void* c) {
        auto& w = *static_cast<Woken*>(c);
        w.inside = true;
        while (!w.release) std::this_thread::yield();
        w.detachedWhileInside = w.detached.load();
      },
      &w);
  std::thread poster([&] { q.Post(plat::appmsg::kJobDone); });
  while (!w.inside) std::this_thread::yield();
  std::atomic<pid_t> tid{0};
  std::thread detacher([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    q.SetWakeHook(nullptr, nullptr);
    w.detached = true;
  });
  while (tid == 0) std::this_thread::yield();
  // Either the detach came back at once, or it sleeps waiting for the wake.
  while (!w.detached && !Asleep(tid)) std::this_thread::yield();
  EXPECT_FALSE(w.detached.load());
  w.release = true;
  poster.join();
  detacher.join();
  EXPECT_FALSE(w.detachedWhileInside.load());
  EXPECT_TRUE(w.detached.load());
  // Detached: a post wakes nobody.
  w.inside = false;
  q.Post(plat::appmsg::kJobDone);
  EXPECT_FALSE(w.inside.load());
}

}  // namespace
