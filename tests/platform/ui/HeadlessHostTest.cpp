#include "platform/ui/HeadlessHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/Keyboard.h"
#include "platform/posix/Thread.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace plat::ui;

DialogTemplate Question() {
  DialogTemplate t;
  t.resourceId = 700;
  t.caption = u"質問";
  t.du = {120, 60};
  t.rows = {
      {30, CtlKind::Check, u"覚える(&R)", {4, 4, 100, 14}, 0},
      {40, CtlKind::Combo, u"", {4, 18, 100, 30}, 0},
      {1, CtlKind::Button, u"OK", {20, 40, 60, 54}, ctl::Default},
      {2, CtlKind::Button, u"キャンセル", {64, 40, 116, 54}, 0},
  };
  return t;
}

// Ends with 100 + the combo's selection on OK (10 more with the check), 2 on Cancel.
intptr_t QuestionProc(Dialog& d, const Msg& m) {
  if (m.kind == MsgKind::Init) {
    d.Item(40).Combo().Add(u"x");
    d.Item(40).Combo().Add(u"y");
    d.SetTimer(1, 500);
  }
  if (m.kind == MsgKind::Timer) d.Item(30).SetText(u"時間切れ");
  if (m.kind == MsgKind::Command && m.id == 1)
    d.End(100 + d.Item(40).Combo().Selection() + (d.Item(30).Checked() ? 10 : 0));
  if (m.kind == MsgKind::Command && m.id == 2) d.End(2);
  return 0;
}

TEST(HeadlessHost, ScriptedClicksKeysSelectionAndTimersDriveADialog) {
  HeadlessHost host;
  host.Select(40, 1).Click(30).Wait(499).Key(plat::vk::kReturn);
  EXPECT_EQ(host.RunModal(Question(), QuestionProc), 111);
  ASSERT_EQ(host.Dialogs().size(), 1u);
  EXPECT_EQ(host.Dialogs()[0].resourceId, 700);
  EXPECT_EQ(host.Dialogs()[0].caption, u"質問");
  EXPECT_FALSE(host.Dialogs()[0].unattended);

  // The timer fires on the virtual clock only.
  std::u16string seen;
  host.Wait(500).Key(plat::vk::kEscape);
  auto peek = [&](Dialog& d, const Msg& m) -> intptr_t {
    if (m.kind == MsgKind::Destroy) seen = d.Item(30).Text();
    return QuestionProc(d, m);
  };
  EXPECT_EQ(host.RunModal(Question(), peek), 2);
  EXPECT_EQ(seen, u"時間切れ");
}

TEST(HeadlessHost, AnUnscriptedDialogTakesItsDefaultButtonAndIsRecordedSo) {
  HeadlessHost host;
  // OK is the default: 100 + the combo's selection (none).
  EXPECT_EQ(host.RunModal(Question(), QuestionProc), 99);
  ASSERT_EQ(host.Dialogs().size(), 1u);
  EXPECT_TRUE(host.Dialogs()[0].unattended);
  // Without a default button (no flag, no OK) it is closed as with Esc.
  DialogTemplate noDefault = Question();
  noDefault.rows.erase(noDefault.rows.begin() + 2);
  EXPECT_EQ(host.RunModal(noDefault, QuestionProc), 2);
  // A procedure that ignores every button still ends: nobody would ever close it.
  EXPECT_EQ(host.RunModal(Question(), [](Dialog&, const Msg&) -> intptr_t { return 0; }), answer::Cancel);
  EXPECT_EQ(host.Dialogs().size(), 3u);
}

TEST(HeadlessHost, BoxesTakeTheScriptedAnswerElseTheDefaultButNeverASilentYes) {
  HeadlessHost host;
  struct Case {
    u32 type;
    bool scripted;
    int answer;
  } cases[] = {
      {box::YesNo | box::IconQuestion, false, box::IdNo},
      {box::YesNo | box::DefButton2, false, box::IdNo},
      {box::YesNoCancel, false, box::IdCancel},
      {box::OkCancel | box::DefButton2, false, box::IdCancel},
      {box::AbortRetryIgnore | box::DefButton2, false, box::IdRetry},
      {box::Ok, false, box::IdOk},
      {box::YesNo, true, box::IdYes},
  };
  for (const Case& c : cases) {
    host.ClearRecords();
    if (c.scripted) host.Answer(box::IdYes);
    EXPECT_EQ(host.ShowMessageBox(nullptr, u"本当に？\n二行目", u"題", c.type), c.answer) << c.type;
    ASSERT_EQ(host.Boxes().size(), 1u);
    const auto& r = host.Boxes()[0];
    EXPECT_EQ(r.text, u"本当に？\n二行目");
    EXPECT_EQ(r.caption, u"題");
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.answer, c.answer);
    EXPECT_EQ(r.unattended, !c.scripted);
  }
}

TEST(HeadlessHost, BoxKeysFollowTheBoxesRules) {
  HeadlessHost host;
  struct Case {
    u32 type;
    u32 key, mods;
    int answer;
  } cases[] = {
      {box::YesNo | box::DefButton2, plat::vk::kReturn, 0, box::IdNo},  // Enter presses the default button
      {box::YesNo, 'Y', mod::Alt, box::IdYes},                          // mnemonics
      {box::OkCancel, plat::vk::kEscape, 0, box::IdCancel},
      {box::Ok, plat::vk::kEscape, 0, box::IdOk},
  };
  for (const Case& c : cases) {
    host.Key(c.key, c.mods);
    EXPECT_EQ(host.ShowMessageBox(nullptr, u"t", u"c", c.type), c.answer) << c.type;
  }
  // Esc does not leave a Yes/No box; the box then goes unattended to No.
  host.ClearRecords();
  host.Key(plat::vk::kEscape);
  EXPECT_EQ(host.ShowMessageBox(nullptr, u"t", u"c", box::YesNo), box::IdNo);
  EXPECT_TRUE(host.Boxes()[0].unattended);
}

TEST(HeadlessHost, ActionsWithATargetWaitForTheirDialog) {
  HeadlessHost host;
  // The OK is meant for the question; the box in between takes its default.
  host.Click(1, 700);
  auto proc = [&host](Dialog& d, const Msg& m) -> intptr_t {
    if (m.kind == MsgKind::Init) host.ShowMessageBox(&d, u"途中", u"c", box::YesNo);
    return QuestionProc(d, m);
  };
  EXPECT_EQ(host.RunModal(Question(), proc), 100 - 1);
  ASSERT_EQ(host.Boxes().size(), 1u);
  EXPECT_EQ(host.Boxes()[0].answer, box::IdNo);
}

class MainThreadBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMainThreadId(plat::CurrentThreadId());
    SetCurrentHost(&host_);
  }
  void TearDown() override {
    SetCurrentHost(nullptr);
    plat::SetMainThreadId(0);
  }
  HeadlessHost host_;
};

TEST_F(MainThreadBoxes, AWorkersBoxIsAnsweredThroughTheMainThread) {
  host_.Answer(box::IdYes);
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = MessageBoxOnHost(nullptr, u"worker", u"c", box::YesNo); });
  // The worker waits until the main thread serves it.
  while (PendingMainThreadRequests() == 0) std::this_thread::yield();
  EXPECT_EQ(answer.load(), 0);
  host_.Pump();
  worker.join();
  EXPECT_EQ(answer.load(), box::IdYes);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].thread, plat::CurrentThreadId());
  // On the main thread the box runs at once.
  EXPECT_EQ(MessageBoxOnHost(nullptr, u"main", u"c", box::YesNo), box::IdNo);
}

TEST_F(MainThreadBoxes, AModalLoopServesWorkerBoxesInsteadOfWaitingForThem) {
  std::atomic<int> answer{0};
  std::thread worker;
  // The modal dialog waits for the worker, whose box only the dialog's own loop can show.
  auto proc = [&](Dialog& d, const Msg& m) -> intptr_t {
    if (m.kind == MsgKind::Init) {
      d.SetTimer(1, 10);
      worker = std::thread([&] { answer = MessageBoxOnHost(nullptr, u"while modal", u"c", box::OkCancel); });
      while (PendingMainThreadRequests() == 0) std::this_thread::yield();
    }
    if (m.kind == MsgKind::Timer) {
      worker.join();
      d.End(answer.load());
    }
    return 0;
  };
  host_.Answer(box::IdCancel).Wait(10);
  EXPECT_EQ(host_.RunModal(Question(), proc), box::IdCancel);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, u"while modal");
}

}  // namespace
