// The draw-task tree: pass order and flags, a failing node stopping its
// pass, names and child roots, the name map's cursors, messages, owned and
// unowned children released, and the small containers.
#include "Game/drawsystem/TaskBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Text.h"

namespace {

// Callbacks on the nodes append a letter and the node's name to one shared log, and the tree tests
// compare the whole log to prove which nodes ran and in what order. Node builds a child with these
// callbacks attached, and the fixture empties the log and makes a fresh root before each test.
// Within a test the log is cleared between steps, since entries otherwise pile up. The map and
// list tests at the end work on the containers directly, without tree or log.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

std::string Name(CTaskBuffer* n) { return plat::Utf16ToUtf8(n->GetName()); }

// The name decides the result: one that begins with "fail" answers -1, which stops the move pass,
// others 0.
void LogMove(i32* result, CTaskBuffer* n) {
  Log().push_back("m:" + Name(n));
  *result = Name(n).rfind("fail", 0) == 0 ? -1 : 0;
}
void LogDraw(i32* result, CTaskBuffer* n) {
  Log().push_back("d:" + Name(n));
  *result = 0;
}
// Logging before the nested Release puts a parent's entry ahead of those of its children, which
// that release takes along.
void LogRelease(i32* result, CTaskBuffer* n) {
  Log().push_back("r:" + Name(n));
  n->Release();  // a nested release does not run the callback again
  *result = 0;
}

// A node that logs its passes and release, owned by its parent.
CTaskBuffer* Node(CTaskBuffer* parent, const char16_t* name, i32 priority, u32 flags = taskbuf::Move | taskbuf::Draw) {
  // One priority serves both passes, and the name goes in as an argument of "%s", so a percent
  // sign in it stays text.
  CTaskBuffer* n = CreateTaskBufferChild(parent, priority, priority, u"%s", name);
  EXPECT_NE(n, nullptr);
  n->flags |= flags;
  n->moveCallback = &LogMove;
  n->drawCallback = &LogDraw;
  n->releaseCallback = &LogRelease;
  return n;
}

class TaskBufferTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    root_ = Node(nullptr, u"root", 0);
  }
  void TearDown() override {
    // One test has already released the root itself, so Release must bear a second call.
    root_->Release();
    delete root_;
  }
  CTaskBuffer* root_ = nullptr;
};

TEST_F(TaskBufferTree, PassesRunParentsFirstThenChildrenByPriority) {
  Node(root_, u"c3", 3);
  CTaskBuffer* minus = Node(root_, u"cminus", -1);
  Node(root_, u"c3b", 3);
  Node(root_, u"c0", 0);
  Node(minus, u"g", 5);
  // Node only adds flags, so Move has to be taken away here in case the creation set it.
  Node(root_, u"nomove", 1, taskbuf::Draw)->flags &= ~taskbuf::Move;
  EXPECT_EQ(root_->RunMovePass(), 0);
  // A child's whole branch runs before the next sibling, so "g" with priority 5 precedes "c0" with
  // 0. Equal priorities keep the order of insertion: "c3", then "c3b".
  EXPECT_EQ(Log(), (std::vector<std::string>{"m:root", "m:cminus", "m:g", "m:c0", "m:c3", "m:c3b"}));
  Log().clear();
  EXPECT_EQ(root_->RunDrawPass(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"d:root", "d:cminus", "d:g", "d:c0", "d:nomove", "d:c3", "d:c3b"}));
  // A root without flags does nothing in either pass.
  Log().clear();
  // The children still have their flags, so the empty log shows that a root without flags also
  // holds back everything below it.
  root_->flags &= ~(taskbuf::Move | taskbuf::Draw);
  EXPECT_EQ(root_->RunMovePass(), 0);
  EXPECT_EQ(root_->RunDrawPass(), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(TaskBufferTree, AFailingNodeStopsThePass) {
  Node(root_, u"a", 0);
  CTaskBuffer* fail = Node(root_, u"fail", 1);
  Node(fail, u"under", 0);
  Node(root_, u"later", 2);
  EXPECT_EQ(root_->RunMovePass(), -1);
  // Neither the failing node's own child nor its later sibling runs, and the -1 reaches the caller
  // of the root's pass.
  EXPECT_EQ(Log(), (std::vector<std::string>{"m:root", "m:a", "m:fail"}));
}

TEST_F(TaskBufferTree, NamesAndChildRoots) {
  const std::u16string seventy(70, u'n');
  CTaskBuffer* longName = CreateTaskBufferChild(root_, 0, 0, u"%s", seventy.c_str());
  ASSERT_NE(longName, nullptr);
  // A name keeps 64 characters, so the last 6 of the 70 are cut.
  EXPECT_EQ(std::u16string(longName->GetName()), seventy.substr(0, 64));
  ASSERT_NE(root_->ChildRoot(), nullptr);
  EXPECT_EQ(std::u16string(root_->ChildRoot()->GetName()), u"root : ChildTaskRoot");
  CTaskBuffer* sub = Node(longName, u"x", 0);
  // The child root's name is cut to 64 as well; here the node's name fills them all and the suffix
  // is lost.
  EXPECT_EQ(std::u16string(longName->ChildRoot()->GetName()), (seventy.substr(0, 64) + u" : ChildTaskRoot").substr(0, 64));
  (void)sub;
  char16_t buffer[4];
  EXPECT_EQ(root_->CopyName(buffer, 4), hr::Ok);
  // A buffer of 4 takes three characters and the terminator, and the shortened copy still counts
  // as success.
  EXPECT_EQ(std::u16string(buffer), u"roo");
  EXPECT_EQ(root_->SetName(nullptr), hr::InvalidArg);
  EXPECT_EQ(CreateTaskBufferChild(root_, 0, 0, nullptr), nullptr);
  // The last child removed takes the child root with it; the next child makes a new one.
  root_->RemoveChild(longName);
  EXPECT_EQ(root_->ChildRoot(), nullptr);
  EXPECT_EQ(root_->Children().Count(), 0u);
  Node(root_, u"again", 0);
  ASSERT_NE(root_->ChildRoot(), nullptr);
  EXPECT_EQ(root_->AddChild(nullptr), hr::InvalidArg);
  // A node that was its own child would send the passes round without end.
  EXPECT_EQ(root_->AddChild(root_), hr::InvalidArg);
}

TEST_F(TaskBufferTree, OwnedChildrenGoWithTheirParentUnownedOnesStay) {
  CTaskBuffer* owned = Node(root_, u"owned", 0);
  Node(owned, u"grand", 0);
  // This node lives on the stack, so the parent must not delete it. It is gone before TearDown
  // releases the root again, so the root must not keep a pointer to it either.
  CTaskBuffer unowned;
  unowned.SetName(u"free");
  ASSERT_EQ(root_->AddChild(&unowned), hr::Ok);
  CTaskBuffer* same1 = Node(root_, u"twin", 1);
  CTaskBuffer* same2 = Node(root_, u"twin", 2);
  EXPECT_EQ(root_->FindChild(u"twin"), same1);
  // Despite the plural, one call removes only the first match, so the second twin is found next.
  root_->RemoveChildren(u"twin");
  EXPECT_EQ(root_->FindChild(u"twin"), same2);
  // A child released on its own leaves its parent's lists and map.
  same2->Release();
  delete same2;
  EXPECT_EQ(root_->FindChild(u"twin"), nullptr);
  Log().clear();
  root_->Release();
  EXPECT_EQ(Log(), (std::vector<std::string>{"r:root", "r:owned", "r:grand"}));
  EXPECT_EQ(root_->ChildRoot(), nullptr);
  EXPECT_EQ(unowned.parent, nullptr);  // it can go later without reaching back
  Log().clear();
  EXPECT_EQ(root_->RunMovePass(), 0);
  // Release empties the tree but leaves the root its flags and move callback, so a pass still runs
  // on the root alone.
  EXPECT_EQ(Log(), (std::vector<std::string>{"m:root"}));
}

TEST_F(TaskBufferTree, DetachedChildrenAreOnlyForgotten) {
  CTaskBuffer* a = Node(root_, u"a", 0);
  root_->DetachChildren(nullptr);
  EXPECT_EQ(root_->Children().Count(), 0u);
  EXPECT_EQ(root_->ChildRoot(), nullptr);
  EXPECT_EQ(a->parent, root_);  // left as it was
  // Detaching left the parent pointer set; it is cleared by hand so that the release does not
  // reach back to a parent that has forgotten the node. Nobody owns the node now, so the test
  // deletes it.
  a->parent = nullptr;
  a->Release();
  delete a;
}

i32 Answer(CTaskBuffer* n, i32 message, i32 a, intptr_t, i32) {
  Log().push_back(Name(n) + ":" + std::to_string(message) + ":" + std::to_string(a));
  // 7 stands for an answer that is not negative: sending goes on past it, while -5 ends it.
  return Name(n) == "neg" ? -5 : 7;
}

TEST_F(TaskBufferTree, MessagesReachChildrenAndParents) {
  CTaskBuffer* a = Node(root_, u"a", 0);
  CTaskBuffer* neg = Node(root_, u"neg", 1);
  CTaskBuffer* b = Node(root_, u"b", 2);
  CTaskBuffer* ga = Node(a, u"ga", 0);
  for (CTaskBuffer* n : {root_, a, neg, b, ga}) n->messageHandler = &Answer;
  // "a" answers 7 and the sending goes on; "neg" answers -5, which is returned, and "b" hears
  // nothing. "ga" is a grandchild and is left out.
  EXPECT_EQ(root_->SendToChildren(3, 1, 0, 0), -5);
  EXPECT_EQ(Log(), (std::vector<std::string>{"a:3:1", "neg:3:1"}));
  Log().clear();
  EXPECT_EQ(root_->SendToChildrenAndGrandchildren(4, 2, 0, 0), -5);
  // Each child is followed by its own children before the next child gets the message.
  EXPECT_EQ(Log(), (std::vector<std::string>{"a:4:2", "ga:4:2", "neg:4:2"}));
  Log().clear();
  // The parent answered 7, yet the sender gets 0: answers that are not negative are not passed
  // back.
  EXPECT_EQ(ga->SendToParent(5, 0, 0, 0), 0);
  EXPECT_EQ(ga->SendToParentAndGrandparent(6, 0, 0, 0), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"a:5:0", "a:6:0", "root:6:0"}));
  EXPECT_EQ(neg->SendToSelf(1, 0, 0, 0), -5);
  neg->messageHandler = nullptr;
  EXPECT_EQ(neg->SendToSelf(1, 0, 0, 0), 0);
  Log().clear();
  // LogDraw stands in because LogRelease would release the node. The callback runs once and is
  // then cleared.
  b->releaseCallback = &LogDraw;
  EXPECT_EQ(b->RunReleaseCallback(), 0);
  EXPECT_EQ(b->releaseCallback, nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"d:b"}));
}

TEST(TaskNameMap, CursorsAndRanges) {
  TTaskNameMap<CTaskBuffer> map;
  CTaskBuffer n[6];
  // Names sort by character code and equal names stay in insertion order, so the entries stand as
  // "B" n[4], "a" n[1], "b" n[0], n[2], n[3].
  ASSERT_EQ(map.Insert(u"b", &n[0]), hr::Ok);
  ASSERT_EQ(map.Insert(u"a", &n[1]), hr::Ok);
  ASSERT_EQ(map.Insert(u"b", &n[2]), hr::Ok);
  ASSERT_EQ(map.Insert(u"b", &n[3]), hr::Ok);
  ASSERT_EQ(map.Insert(u"B", &n[4]), hr::Ok);
  EXPECT_EQ(map.Count(), 5u);
  EXPECT_EQ(map.CountOf(u"b"), 3u);
  EXPECT_EQ(map.Find(u"b"), &n[0]);
  EXPECT_EQ(map.FindNth(u"b", 1), &n[2]);
  EXPECT_EQ(map.FindNth(u"a", 1), nullptr);
  EXPECT_EQ(map.Current(), &n[0]);  // FindNth left the cursor
  EXPECT_EQ(map.FindFirst(u"b"), &n[0]);
  EXPECT_EQ(map.NextInRange(), &n[2]);
  EXPECT_EQ(map.NextInRange(), &n[3]);
  // The range ends with the last entry of the same name.
  EXPECT_EQ(map.NextInRange(), nullptr);
  EXPECT_EQ(map.GetAt(0), &n[4]);  // "B" sorts first
  EXPECT_EQ(std::u16string(map.CurrentName()), u"B");
  EXPECT_EQ(map.Next(), &n[1]);
  EXPECT_EQ(map.GetAt(5), nullptr);
  map.Erase(u"zzz");
  EXPECT_EQ(map.Count(), 5u);
  // Erasing at the cursor moves it on; erasing under the cursor leaves no cursor on a gone entry.
  EXPECT_EQ(map.Find(u"a"), &n[1]);
  // The answer is the entry the cursor moved on to, the first "b", not the erased "a".
  EXPECT_EQ(map.EraseCurrent(), &n[0]);
  map.Erase(u"b");
  EXPECT_EQ(map.Current(), nullptr);
  EXPECT_EQ(std::u16string(map.CurrentName()), u"");
  // Of 5 entries one went at the cursor and three with the name "b", which leaves "B".
  EXPECT_EQ(map.Count(), 1u);
  std::unique_ptr<const char16_t*[]> names;
  std::unique_ptr<void*[]> values;
  u32 count = 0;
  ASSERT_EQ(map.GetNames(&names, &count), hr::Ok);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(names[0]), u"B");
  ASSERT_EQ(map.GetValues(&values, &count), hr::Ok);
  EXPECT_EQ(values[0], &n[4]);
  map.Clear();
  // An empty map is no failure: the count is 0 and the array from the call before is replaced by
  // null.
  ASSERT_EQ(map.GetValues(&values, &count), hr::Ok);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(map.EraseCurrent(), nullptr);
}

TEST(TaskContainers, DataListAndIntMap) {
  CTaskDataList list;
  for (u32 v : {10u, 20u, 30u}) list.Add(v);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.GetAt(1), 20u);
  // GetAt(1) put the cursor on 20; erasing there answers the value that follows, 30.
  EXPECT_EQ(list.EraseCurrent(), 30u);
  EXPECT_EQ(list.Count(), 2u);
  // 0 means that there is no entry, so a stored 0 could not be told from the end of the list.
  EXPECT_EQ(list.Next(), 0u);
  EXPECT_EQ(list.GetAt(2), 0u);
  list.Clear();
  EXPECT_EQ(list.Current(), 0u);

  CTaskIntMap map;
  map.Insert(5, 50);
  map.Insert(1, 10);
  // A repeated key adds a second entry and does not replace the first; Erase(5) below removes
  // both.
  map.Insert(5, 51);
  EXPECT_EQ(map.CountOf(5), 2u);
  EXPECT_EQ(map.Peek(7), 0u);
  EXPECT_EQ(map.FindFirst(5), 50u);
  EXPECT_EQ(map.NextInRange(), 51u);
  EXPECT_EQ(map.NextInRange(), 0u);
  EXPECT_EQ(map.FindNth(5, 1), 51u);
  EXPECT_EQ(map.GetAt(0), 10u);
  map.Erase(5);
  EXPECT_EQ(map.Count(), 1u);
  std::unique_ptr<i32[]> keys;
  u32 count = 0;
  ASSERT_EQ(map.GetKeys(&keys, &count), hr::Ok);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(keys[0], 1);
}

}  // namespace
