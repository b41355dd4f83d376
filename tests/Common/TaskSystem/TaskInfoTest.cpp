/*
 * Checks task nodes on their own, without a controller: how children are ordered and cycles
 * refused, which messages a change of state sends, how broadcasts travel, and how procedures are
 * run, queued and released. Nodes belong to the fixture, are linked with AddChild and are then
 * judged by their links, their flags and the shared event log. A log entry reads receiver,
 * message, parameter, so parent:5:t means that parent got message 5 about t. Failures that a node
 * reports are read from the captured trace or the fatal error state.
 */
#include "Common/TaskSystem/TaskInfo.h"

#include <gtest/gtest.h>

#include "Common/TaskSystem/TaskFixture.h"

namespace {

using lwtest::Events;
using lwtest::EventsOf;
using lwtest::Names;

// Plain nodes with the logging message procedure; no controller involved.
class TaskNode : public ::testing::Test {
 protected:
  void SetUp() override {
    Events().clear();
    ResetFatalErrorState();
  }
  // The fatal error state is global and one of the tests sets it on purpose, so it must not leak
  // into the next test.
  void TearDown() override { ResetFatalErrorState(); }
  CTaskInfo* Node(const char16_t* name, u32 move = 0) {
    // The vector holds owning pointers, so when it grows the nodes themselves stay put and the raw
    // pointers handed out earlier remain valid.
    auto& t = nodes.emplace_back(std::make_unique<CTaskInfo>());
    t->SetName(name);
    t->SetMovePriority(move);
    t->SetMessageProc(&lwtest::TestMessageProc);
    return t.get();
  }
  static Names ChildNames(const CTaskInfo* t) {
    Names out;
    for (CTaskInfo* c = t->FirstChild(); c; c = t->NextChild(c)) out.push_back(lwtest::NameOf(c));
    return out;
  }
  // Destroyed children first, so no node outlives the ring it sits in.
  std::vector<std::unique_ptr<CTaskInfo>> nodes;
  lwtest::TraceCapture trace;
};

// five-a and five-b share priority 5 and keep the order in which they were added. 0xFFFFFFFF comes
// last because priorities compare as unsigned; as a signed number it would be -1 and land before
// zero.
TEST_F(TaskNode, ChildrenSortByMovePriorityKeepingInsertionOrder) {
  CTaskInfo* p = Node(u"P");
  const struct {
    const char16_t* name;
    u32 prio;
  } kids[] = {{u"five-a", 5}, {u"three", 3}, {u"five-b", 5}, {u"one", 1}, {u"big", 0xFFFFFFFFu}, {u"zero", 0}};
  for (const auto& k : kids) ASSERT_TRUE(p->AddChild(Node(k.name, k.prio)));
  EXPECT_EQ(ChildNames(p), (Names{"zero", "one", "three", "five-a", "five-b", "big"}));
}

TEST_F(TaskNode, AddChildRefusesCyclesAndSecondParents) {
  CTaskInfo* grand = Node(u"grand");
  CTaskInfo* parent = Node(u"parent");
  CTaskInfo* child = Node(u"child");
  CTaskInfo* other = Node(u"other");
  ASSERT_TRUE(grand->AddChild(parent));
  ASSERT_TRUE(parent->AddChild(child));
  struct Case {
    const char* what;
    CTaskInfo* to;
    CTaskInfo* added;
  };
  // The chain is grand, parent, child. Putting grand under child would close a loop, while putting
  // child under grand would close none but would give child a second parent. After each refusal
  // the chain is checked again, so a half-done link would show up.
  const Case cases[] = {
      {"null", parent, nullptr},
      {"itself", parent, parent},
      {"has a parent", other, child},
      {"its own parent", child, parent},
      {"its grandparent", child, grand},
      {"a grandchild", grand, child},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.to->AddChild(c.added)) << c.what;
    EXPECT_EQ(ChildNames(grand), Names{"parent"}) << c.what;
    EXPECT_EQ(ChildNames(parent), Names{"child"}) << c.what;
    EXPECT_EQ(child->Parent(), parent) << c.what;
  }
  // The second argument chooses the depth: true searches the whole subtree, false the direct
  // children alone. The child sits two levels below grand, so the answers differ.
  EXPECT_TRUE(grand->HasDescendant(child, true));
  EXPECT_FALSE(grand->HasDescendant(child, false));
  EXPECT_TRUE(child->IsAncestor(grand));
  EXPECT_FALSE(grand->IsAncestor(child));
  EXPECT_FALSE(other->RemoveChild(child));
  EXPECT_TRUE(grand->RemoveChild(child));  // anywhere in the subtree
  EXPECT_EQ(child->Parent(), nullptr);
  EXPECT_EQ(ChildNames(parent), Names{});
}

TEST_F(TaskNode, StateOperationsSetFlagsAndTellTheirNeighbours) {
  CTaskInfo* parent = Node(u"parent");
  CTaskInfo* t = Node(u"t");
  CTaskInfo* kid = Node(u"kid");
  parent->AddChild(t);
  t->AddChild(kid);

  t->Show();
  EXPECT_EQ(t->Flags(), TASK_FLAG_ACTIVE | TASK_FLAG_VISIBLE);
  // Showing an inactive node also activates it. The node hears of its visibility (2), its child of
  // the activity (6) and its parent about the node (5).
  EXPECT_EQ(EventsOf("msg"), (Names{"t:2:1", "kid:6:1", "parent:5:t"}));

  Events().clear();
  t->Hide();
  EXPECT_EQ(t->Flags(), TASK_FLAG_ACTIVE);  // still active
  // The child gets no message 6 this time, because the node stays active while hidden.
  EXPECT_EQ(EventsOf("msg"), (Names{"t:2:0", "parent:5:t"}));

  Events().clear();
  // All these flags are set so that the 0 below proves that End wipes persistent, frozen and new
  // along with active.
  t->SetFlags(TASK_FLAG_ACTIVE | TASK_FLAG_PERSISTENT | TASK_FLAG_FROZEN | TASK_FLAG_NEW);
  t->End();
  EXPECT_EQ(t->Flags(), 0u);
  EXPECT_EQ(EventsOf("msg"), (Names{"t:1:0", "kid:6:0", "parent:4:t"}));

  t->Show();  // an ended task comes back
  EXPECT_TRUE(IsTaskActive(t));
  EXPECT_FALSE(IsTaskActive(nullptr));
}

int FailingOnB(CTaskInfo* task, u32 message, uintptr_t parameter) {
  // Logged before failing, so that the log shows B was reached.
  lwtest::TestMessageProc(task, message, parameter);
  return lwtest::NameOf(task) == "B" ? -5 : 0;
}

TEST_F(TaskNode, BroadcastToTreeGoesChildrenFirstAndStopsAtAFailure) {
  CTaskInfo* a = Node(u"A");
  CTaskInfo* b = Node(u"B");
  CTaskInfo* c = Node(u"C");
  // Priority 1 puts D behind B, whose priority is 0, which fixes the order of the visits.
  CTaskInfo* d = Node(u"D", 1);
  a->AddChild(b);
  b->AddChild(c);
  a->AddChild(d);
  EXPECT_EQ(a->BroadcastToTree(7, 0), 0);
  // C comes before its parent B, then D. The starting node A gets nothing itself.
  EXPECT_EQ(EventsOf("msg"), (Names{"C:7:0", "B:7:0", "D:7:0"}));

  Events().clear();
  b->SetMessageProc(&FailingOnB);
  EXPECT_EQ(a->BroadcastToTree(7, 0), -5);
  EXPECT_EQ(EventsOf("msg"), (Names{"C:7:0", "B:7:0"}));
  // The trace shows the result as 32 bits in hex, where -5 is 0xfffffffb.
  EXPECT_EQ(trace.Count(u"error : hr=0xfffffffb"), 1u);

  Events().clear();
  // B still answers -5 here, yet D is reached: this broadcast goes on past a failure. It also
  // leaves out the grandchild C.
  a->BroadcastToChildren(9, 1);
  EXPECT_EQ(EventsOf("msg"), (Names{"B:9:1", "D:9:1"}));
}

TaskResult StepOne(CTaskInfo*) { return 11; }
TaskResult StepTwo(CTaskInfo*) { return 22; }
bool DeviceFalse(CTaskInfo*) { return false; }
int Answer7(CTaskInfo*, u32, uintptr_t) { return 7; }
// The release procedure is a plain function and can capture nothing, so its count has to be global
// and is reset before use.
int g_releases = 0;
TaskResult CountRelease(CTaskInfo*) {
  ++g_releases;
  return TASK_CONTINUE;
}

TEST_F(TaskNode, ProceduresDefaultsAndQueues) {
  EXPECT_EQ(std::u16string(CTaskInfo().GetName()), u"");
  CTaskInfo* unnamed = Node(u"soon unnamed");
  unnamed->SetName(nullptr);
  EXPECT_EQ(std::u16string(unnamed->GetName()), u"");
  CTaskInfo* t = Node(u"t");

  t->SetMainProc(&StepOne, &StepTwo);
  EXPECT_EQ(t->RunMain(), 11);
  // Null for the second argument leaves the queued step in place. The next run finds no current
  // procedure, takes StepTwo from the queue and answers 22, after which the queue is empty.
  t->SetMainProc(nullptr, nullptr);  // the queued step takes over
  EXPECT_EQ(t->RunMain(), 22);
  EXPECT_EQ(t->QueuedMainProc(), nullptr);
  t->SetDrawProc(&StepTwo, nullptr);
  EXPECT_EQ(t->RunDraw(), 22);

  t->SetMessageProc(&Answer7);
  EXPECT_EQ(t->SendMessage(1, 0), 7);
  t->SetMessageProc(nullptr);
  EXPECT_EQ(t->SendMessage(1, 0), 0);
  t->SetDeviceLostProc(&DeviceFalse);
  EXPECT_FALSE(t->CallDeviceLost());
  t->SetDeviceLostProc(nullptr);
  // Without a procedure the device calls answer true, so a task that does not care about the
  // device does not hold anything up.
  EXPECT_TRUE(t->CallDeviceLost());
  EXPECT_TRUE(t->CallDeviceReset());

  g_releases = 0;
  t->SetReleaseProc(&CountRelease);
  t->Release();
  t->Release();  // the second call only traces
  EXPECT_EQ(g_releases, 1);
  // A missing release procedure leaves a trace but no fatal error, unlike a missing main or draw
  // procedure.
  EXPECT_EQ(trace.Count(u"null ptr : Name=\"t\", MvPrio=0, DrPrio=0"), 1u);
  EXPECT_FALSE(HasFatalError());
}

TEST_F(TaskNode, MissingMainOrDrawProcedureIsFatal) {
  CTaskInfo* t = Node(u"lost", 3);
  t->SetDrawPriority(4);
  EXPECT_EQ(t->RunDraw(), TASK_ERROR);
  EXPECT_EQ(trace.Count(u"null ptr : Name=\"lost\", MvPrio=3, DrPrio=4"), 1u);
  EXPECT_EQ(GetFatalError().number, exiterr::General);
  EXPECT_EQ(GetFatalError().code, static_cast<u32>(hr::Fail));
  EXPECT_EQ(t->RunMain(), TASK_ERROR);
}

TEST_F(TaskNode, ReleaseTellsTheParentFirst) {
  CTaskInfo* parent = Node(u"parent");
  CTaskInfo* t = Node(u"t");
  parent->AddChild(t);
  t->SetReleaseProc(&TaskReleaseNothing);
  // A made-up address that must not be followed. The release procedure does nothing with it and
  // the node clears its own pointer, while the logging procedure, which would look into the work,
  // runs for the parent alone.
  t->SetWork(reinterpret_cast<ITaskWork*>(0x10));
  t->Release();
  EXPECT_EQ(EventsOf("msg"), Names{"parent:3:t"});
  EXPECT_EQ(t->Work(), nullptr);
}

TEST_F(TaskNode, TypedAllocatorChecksTheWorksClass) {
  CTaskWorkAlloc<lwtest::TestWork> alloc;
  // New hands back a raw pointer, and the unique_ptr frees the work at the end of the test.
  std::unique_ptr<ITaskWork> mine(alloc.New("here", 1));
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(alloc.IsKindOf(mine.get()));
  lwtest::OtherWork other;
  EXPECT_FALSE(alloc.IsKindOf(&other));
  EXPECT_EQ(trace.Count(u"error : hr=0x80040204"), 1u);
  EXPECT_FALSE(alloc.IsKindOf(nullptr));
  EXPECT_EQ(trace.Count(u"error : hr=0x80004003 [E_POINTER]"), 1u);
}

TEST_F(TaskNode, DestroyingANodeClearsItsCell) {
  CTaskInfo* cell = nullptr;
  auto* t = new CTaskInfo();
  cell = t;
  // The node remembers the address of the pointer, not its value, so the variable has to live at
  // least as long as the node.
  t->SetCell(&cell, 0);
  delete t;
  EXPECT_EQ(cell, nullptr);
}

}  // namespace
