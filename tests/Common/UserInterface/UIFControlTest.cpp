/*
 * Plays pointer, key, wheel and pad input against a control and checks which notices come out, in
 * what order, and which item holds the focus afterwards. Input goes from the driver to the
 * control, and the answers of the items gather in a shared log that TakeLog hands over and
 * empties. That is why a set-up that moves the pointer takes the log once before the real input
 * starts. Later tests call the control directly for its locks, vetoed focus changes, refused
 * creations and pointer searches. The panel lies at (100, 100), so a screen position is the
 * position in the panel plus 100 both ways.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Common/TraceCapture.h"
#include "Common/UserInterface/UiFixture.h"

namespace uitest {
namespace {

using Strings = std::vector<std::string>;
namespace vk = plat::vk;

// Three buttons down the panel's left side: 10 at (100, 100), 11 at
// (100, 150), 12 at (100, 200), each 100 x 40; 10 begins the group.
class ItemEvents : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    b10 = AddButton(10, 0, 0, ItemFocusable | ItemGroupStop);
    b11 = AddButton(11, 0, 50);
    b12 = AddButton(12, 0, 100);
    driver.Move(10, 10);  // nowhere
    // Throws away whatever building the buttons and parking the pointer logged, so an expected
    // list starts at the first input of its own sequence.
    TakeLog();
  }

 public:
  // Public because the lambdas in kSequences are not members of the fixture and reach the buttons
  // from outside, as t.b11 does.
  CItem *b10 = nullptr, *b11 = nullptr, *b12 = nullptr;
};

// One row of the table: play drives the input, expected is the complete log it must leave, and
// focusAfter is compared with the text of IdOf, which gives "none" when no item has the focus.
struct Sequence {
  const char* name;
  std::function<void(ItemEvents&, UiDriver&)> play;
  Strings expected;
  const char* focusAfter;  // id of the focused item afterwards
};

// Entries read code@item. Focus gained by the pointer logs 8 then 2, focus gained by a key or the
// pad logs 8 then 3, and losing it logs 9 then 7. Rows do not build on each other, since the
// runner sets the screen up again for each.
const Sequence kSequences[] = {
    {"hover then leave", [](ItemEvents&, UiDriver& d) { d.Move(120, 110), d.Move(50, 50); },
     {"8@10", "2@10", "9@10", "7@10"}, "none"},
    {"hover from one button to the next", [](ItemEvents&, UiDriver& d) { d.Move(120, 110), d.Move(120, 160); },
     {"8@10", "2@10", "9@10", "7@10", "8@11", "2@11"}, "11"},
    {"click released inside", [](ItemEvents&, UiDriver& d) { d.Click(120, 110); },
     {"8@10", "2@10", "4@10", "11@10"}, "10"},
    {"right click does nothing without the right-button option",
     [](ItemEvents&, UiDriver& d) { d.Click(120, 110, vk::kRButton); }, {"8@10", "2@10"}, "10"},
    {"click released outside: pressed, left, focus lost, no click",
     [](ItemEvents&, UiDriver& d) {
       // Leaving with the button held logs only 6. The focus goes with 9 and 7 at the release, as
       // the next row shows: dragged back before the release, the button never logs them.
       d.MoveTo(120, 110), d.Press(vk::kLButton);
       d.Move(50, 50);
       d.Release(vk::kLButton);
     },
     {"8@10", "2@10", "4@10", "6@10", "9@10", "7@10"}, "none"},
    {"dragged off and back: pressed again, then clicked",
     [](ItemEvents&, UiDriver& d) {
       // The second 4 comes without a new 8 and 2, because button 10 kept the focus while the
       // pointer was off it.
       d.MoveTo(120, 110), d.Press(vk::kLButton);
       d.Move(50, 50), d.Move(130, 115);
       d.Release(vk::kLButton);
     },
     {"8@10", "2@10", "4@10", "6@10", "4@10", "11@10"}, "10"},
    {"captured: pressing over one button and dragging over another keeps the focus",
     [](ItemEvents&, UiDriver& d) {
       // (120, 160) lies on button 11, yet 11 logs nothing: the press belongs to button 10 until
       // the release, and the row ends there with no item focused.
       d.MoveTo(120, 110), d.Press(vk::kLButton);
       d.Move(120, 160);
       d.Release(vk::kLButton);
     },
     {"8@10", "2@10", "4@10", "6@10", "9@10", "7@10"}, "none"},
    {"held click repeats (400 ms, then 200 ms)",
     [](ItemEvents&, UiDriver& d) {
       d.MoveTo(120, 110), d.Press(vk::kLButton);
       // A frame is 16 ms. Frame 25 is exactly 400 ms; the next repeat is due at 600 ms, which
       // falls between frame 37 (592) and frame 38 (608). A third would come after the 640 ms, so
       // 5 is logged twice before the click.
       d.Frames(40);  // 640 ms held: repeats at 400 and 608 ms
       d.Release(vk::kLButton);
     },
     {"8@10", "2@10", "4@10", "5@10", "5@10", "11@10"}, "10"},
    {"wheel goes to the focused item", [](ItemEvents&, UiDriver& d) { d.Move(120, 110), d.Scroll(-2); },
     {"8@10", "2@10", "wheel@10:-2,3"}, "10"},
    {"wheel goes to the root when nothing has the focus", [](ItemEvents&, UiDriver& d) { d.Scroll(1); },
     {"wheel@root:1,3"}, "none"},
    {"down key from nothing enters the group at its first stop", [](ItemEvents&, UiDriver& d) { d.Key(vk::kDown); },
     {"8@10", "3@10"}, "10"},
    {"up key from nothing goes to the last usable button", [](ItemEvents&, UiDriver& d) { d.Key(vk::kUp); },
     {"8@12", "3@12"}, "12"},
    {"keys move and wrap", [](ItemEvents&, UiDriver& d) { d.Key(vk::kDown), d.Key(vk::kDown), d.Key(vk::kUp), d.Key(vk::kUp); },
     {"8@10", "3@10", "9@10", "7@10", "8@11", "3@11", "9@11", "7@11", "8@10", "3@10", "9@10", "7@10", "8@12",
      "3@12"},
     "12"},
    {"decide and cancel keys on the focused button", [](ItemEvents&, UiDriver& d) { d.Key(vk::kDown), d.Key(vk::kReturn), d.Key(vk::kEscape); },
     {"8@10", "3@10", "12@10", "16@10"}, "10"},
    {"pad stick and buttons", [](ItemEvents&, UiDriver& d) {
       // The stick behaves like the arrow keys: the first move enters at button 10, and Right
       // leads to the same neighbour as Down would, button 11.
       d.Pad(PadInput::Down), d.Pad(PadInput::Right), d.Pad(PadInput::Decide), d.Pad(PadInput::Cancel);
     },
     {"8@10", "3@10", "9@10", "7@10", "8@11", "3@11", "12@11", "16@11"}, "11"},
    {"held key repeats the move", [](ItemEvents&, UiDriver& d) {
       d.Press(vk::kDown);
       // 25 frames of 16 ms just reach the first repeat, so one press makes two moves: into button
       // 10, then on to button 11.
       d.Frames(25);  // the first repeat after 400 ms
       d.Release(vk::kDown);
     },
     {"8@10", "3@10", "9@10", "7@10", "8@11", "3@11"}, "11"},
    {"disabled button: not hovered, skipped by keys, not clicked",
     [](ItemEvents& t, UiDriver& d) {
       // The move and the click at (120, 160) hit the disabled button and log nothing. The first
       // Down then enters at 10 and the second passes over 11 to 12.
       t.b11->Enable(false);
       d.Move(120, 160), d.Click(120, 160), d.Key(vk::kDown), d.Key(vk::kDown);
     },
     {"8@10", "3@10", "9@10", "7@10", "8@12", "3@12"}, "12"},
    {"locked input: nothing answers until unlocked",
     [](ItemEvents& t, UiDriver& d) {
       // Input given under the lock is dropped, not stored. After the unlock the single Down
       // enters the group as if nothing had happened, and the 3 in the log shows that the key, not
       // the pointer resting on button 10, gave the focus.
       t.control.LockInput(nullptr);
       d.Move(120, 110), d.Click(120, 110), d.Key(vk::kDown), d.Pad(PadInput::Down);
       t.control.UnlockInput(nullptr);
       d.Key(vk::kDown);
     },
     {"8@10", "3@10"}, "10"},
    {"cancel answered by the parent drops the focus",
     [](ItemEvents&, UiDriver& d) {
       // The answer 1 makes the difference: without it the same Escape leaves the focus on button
       // 10, as in the row of the decide and cancel keys.
       PanelAnswers()[notice::Cancelled] = 1;
       d.Key(vk::kDown), d.Key(vk::kEscape);
     },
     {"8@10", "3@10", "16@10", "9@10", "7@10"}, "none"},
};

TEST_F(ItemEvents, InputSequencesGiveTheirEventsInOrder) {
  for (const Sequence& s : kSequences) {
    SCOPED_TRACE(s.name);
    // GoogleTest has already run SetUp before this body and runs TearDown after it, so both must
    // bear being called twice in a row.
    SetUp();
    s.play(*this, driver);
    // EXPECT and not ASSERT: a failing row must still reach its TearDown and let the rows after it
    // play.
    EXPECT_EQ(TakeLog(), s.expected);
    EXPECT_EQ(IdOf(control.GetFocusedItem()), s.focusAfter);
    TearDown();
  }
}

// A plain button keeps the press until the release, but here the focus and the press move along:
// 20 loses the focus without a 6, 21 logs its own 4, and the release clicks 21.
TEST_F(ItemEvents, HoldPressButtonsFollowTheSweepingPointer) {
  ButtonCreateData hold{1, 0};
  CItem* h1 = AddButton(20, 300, 0, ItemFocusable, &hold);
  CItem* h2 = AddButton(21, 300, 50, ItemFocusable, &hold);
  ASSERT_TRUE(h1 && h2);
  // Button 20 is at (100 + 300, 100) and button 21 is 50 lower, so x = 420 with y = 110 and then
  // 160 lies 20 and 10 pixels inside each.
  driver.MoveTo(420, 110);
  driver.Press(plat::vk::kLButton);
  driver.Move(420, 160);
  driver.Release(plat::vk::kLButton);
  EXPECT_EQ(TakeLog(), (Strings{"8@20", "2@20", "4@20", "9@20", "7@20", "8@21", "2@21", "4@21", "11@21"}));
}

TEST_F(ItemEvents, RightButtonOptionClicksLikeTheLeft) {
  // The second field lets the right button click. The log equals that of a left click, while the
  // default buttons of the table stop at 8 and 2.
  ButtonCreateData right{0, 1};
  AddButton(20, 300, 0, ItemFocusable, &right);
  driver.Click(420, 110, plat::vk::kRButton);
  EXPECT_EQ(TakeLog(), (Strings{"8@20", "2@20", "4@20", "11@20"}));
}

TEST_F(ItemEvents, ReleasedOutsideLeavesNothingFocusedUntilThePointerIsReevaluated) {
  driver.MoveTo(120, 110);
  driver.Press(plat::vk::kLButton);
  driver.Move(400, 380);  // inside the panel, off every button
  driver.Release(plat::vk::kLButton);
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  driver.Frame();  // the release asked for a re-evaluation: nothing is under the pointer
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  // The pointer stands still over button 11 after a programmatic move of the
  // button: nothing changes until the control is invalidated.
  b11->SetPosition(300, 280);
  // The button's corner is now at (100 + 300, 100 + 280), exactly the pointer's (400, 380). Frames
  // alone do not look under a pointer that stands still.
  driver.Frames(3);
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  // Only asks for the pointer to be looked at again; the focus changes in the frame that follows.
  control.Invalidate();
  driver.Frame();
  EXPECT_EQ(control.GetFocusedItem(), b11);
}

// ---- the control ------------------------------------------------------------------------

TEST_F(UiTest, LockCountersAndFocusGroups) {
  // An item answers only while its focus group equals the lock count. This one is made at count 0
  // and so gets group 0.
  CItem* low = AddButton(10, 0, 0);
  driver.Move(120, 110);
  ASSERT_EQ(control.GetFocusedItem(), low);
  // A screen over it: the lock clears the focus; its items are made in group 1.
  EXPECT_TRUE(control.LockInput(nullptr));
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  EXPECT_EQ(control.GetLockCount(false), 1);
  ItemLayout l;
  // Without a parent the position counts from the screen, so this item lies right over the first
  // button and the same pointer position could hit both.
  l.id = 2, l.flags = ItemFocusable, l.x = 100, l.y = 100, l.width = 50, l.height = 50;
  CItem* top = nullptr;
  ASSERT_EQ(control.CreateItem(&top, nullptr, u"Button", &l, nullptr), hr::Ok);
  EXPECT_EQ(top->GetFocusGroup(), 1);
  EXPECT_FALSE(low->IsOperable());
  driver.Move(121, 111);  // a lock alone does not re-evaluate the pointer
  EXPECT_EQ(control.GetFocusedItem(), top);
  // Back at count 0 the roles swap: group 0 answers again, group 1 does not, and the focus of the
  // upper item is cleared.
  EXPECT_TRUE(control.UnlockInput(nullptr));
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  EXPECT_TRUE(low->IsOperable());
  EXPECT_FALSE(top->IsOperable());
  // Group -1 answers at every count; underflow is refused.
  top->SetFocusGroup(-1);
  EXPECT_TRUE(top->IsOperable());
  lwtest::TraceCapture trace;
  EXPECT_FALSE(control.UnlockInput(nullptr));
  EXPECT_EQ(control.GetLockCount(false), 0);
  EXPECT_TRUE(trace.Has(u"error"));
  // Forces a negative count to show that a lock is refused from there too.
  control.SetLockCount(-1, false);
  EXPECT_FALSE(control.LockInput(nullptr));
  control.SetLockCount(7, true);  // keyed requests do nothing
  EXPECT_EQ(control.GetLockCount(true), 0);
  // The keyed call above did not touch the general count, which is still -1; it goes back to 0
  // before the fixture tears down.
  control.SetLockCount(0, false);
}

TEST_F(UiTest, LockKeyLayerAnswersAboveEverything) {
  CItem* plain = AddButton(10, 0, 0);
  LockKey key = nullptr;
  // Creating the key is enough to shut out ordinary items, before any LockInput with it. Only one
  // key can exist at a time, so a second request gets kHrPending.
  ASSERT_EQ(control.CreateLockKey(&key), hr::Ok);
  LockKey second = nullptr;
  EXPECT_EQ(control.CreateLockKey(&second), kHrPending);
  EXPECT_FALSE(plain->IsOperable());
  ItemLayout l;
  l.id = 3, l.flags = ItemFocusable, l.x = 100, l.y = 100, l.width = 50, l.height = 50, l.keyed = 1;
  CItem* question = nullptr;
  ASSERT_EQ(control.CreateItem(&question, nullptr, u"Button", &l, nullptr), hr::Ok);
  // A keyed item is measured against the keyed count, not the general one, so its group is taken
  // from there.
  question->SetFocusGroup(control.GetLockCount(true));
  EXPECT_TRUE(question->IsOperable());
  // The address of the layout serves as a non-null value that is not the key.
  EXPECT_FALSE(control.LockInput(&l));  // a foreign key
  EXPECT_TRUE(control.LockInput(key));
  EXPECT_FALSE(question->IsOperable());
  EXPECT_TRUE(control.UnlockInput(key));
  // Null and a wrong key are refused with different results, and neither gives the key up.
  // Releasing the right one ends the keyed layer: ordinary items answer again and the keyed item
  // stops.
  EXPECT_EQ(control.ReleaseLockKey(nullptr), hr::False);
  EXPECT_TRUE(control.HasLockKey());
  EXPECT_EQ(control.ReleaseLockKey(&l), hr::InvalidArg);
  EXPECT_EQ(control.ReleaseLockKey(key), hr::Ok);
  EXPECT_TRUE(plain->IsOperable());
  EXPECT_FALSE(question->IsOperable());
}

// The quit question's keyed lock takes the focus from the button of the
// screen under it; once the question is gone (its lock lowered and its key
// released) that button has the focus again, unless it went away.
TEST_F(UiTest, TheFocusTheKeyedLockTookComesBackWhenTheKeyGoes) {
  CItem* lit = AddButton(10, 0, 0);
  CItem* other = AddButton(11, 100, 0);
  // Runs one full life of the question: key, lock, the caller's step while the lock holds, unlock,
  // release. The ASSERT macros need a void function, and a failure leaves only this lambda.
  const auto question = [&](const std::function<void()>& meanwhile) {
    LockKey key = nullptr;
    ASSERT_EQ(control.CreateLockKey(&key), hr::Ok);
    ASSERT_TRUE(control.LockInput(key));
    EXPECT_EQ(control.GetFocusedItem(), nullptr);
    meanwhile();
    ASSERT_TRUE(control.UnlockInput(key));
    ASSERT_EQ(control.ReleaseLockKey(key), hr::Ok);
  };
  ASSERT_TRUE(control.SetFocus(lit, false));
  question([] {});
  EXPECT_EQ(control.GetFocusedItem(), lit);
  ASSERT_TRUE(control.SetFocus(other, false));
  EXPECT_EQ(control.GetFocusedItem(), other);
  // The item went away under the question: nothing has the focus after it.
  question([&] { EXPECT_TRUE(control.DestroyItem(other)); });
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  // A screen's own (general) lock gives nothing back: its screen sets its focus itself.
  ASSERT_TRUE(control.SetFocus(lit, false));
  ASSERT_TRUE(control.LockInput(nullptr));
  ASSERT_TRUE(control.UnlockInput(nullptr));
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
}

// Refuses the focus for every item whose notices reach this procedure, and passes the rest on. The
// message is tested first because param is an ItemNotice only for kMsgNotice.
i32 VetoEntering(CItem* item, u32 message, void* param, void* userData) {
  if (message == kMsgNotice && static_cast<ItemNotice*>(param)->code == notice::FocusEntering) return 1;
  return DefaultItemProc(item, message, param, userData);
}

TEST_F(UiTest, VetoedFocusChanges) {
  CItem* a = AddButton(10, 0, 0);
  CItem* b = AddButton(11, 0, 50);
  ASSERT_TRUE(control.SetFocus(a, false));
  // The old item's parent keeps the focus where it is.
  PanelAnswers()[notice::FocusLeaving] = 1;
  EXPECT_FALSE(control.SetFocus(b, false));
  EXPECT_EQ(control.GetFocusedItem(), a);
  // Without this the leaving veto would stop the second attempt before the new parent is asked.
  PanelAnswers().clear();
  // The new item's parent refuses it: nothing is focused afterwards.
  panel->SetEventProc(&VetoEntering);
  // Leaving is settled before entering, so by the time the refusal comes the old item has already
  // lost the focus.
  EXPECT_FALSE(control.SetFocus(b, false));
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
}

TEST_F(UiTest, CreationFailuresLeaveTheTreeUnchanged) {
  AddButton(10, 0, 0);
  ItemLayout l;
  l.id = 10;
  CItem* out = nullptr;
  lwtest::TraceCapture trace;
  EXPECT_EQ(control.CreateItem(&out, panel, u"Button", &l, nullptr), kHrDuplicateId);
  // The layout still carries the duplicate id 10, so kHrNotFound shows that the class is looked up
  // before the id is checked.
  EXPECT_EQ(control.CreateItem(&out, panel, u"Slider", &l, nullptr), kHrNotFound);
  EXPECT_EQ(control.CreateItem(nullptr, panel, u"Item", &l, nullptr), hr::InvalidArg);
  EXPECT_EQ(control.CreateItem(&out, panel, u"Item", nullptr, nullptr), hr::InvalidArg);
  CControl other;
  ASSERT_TRUE(other.Initialize());
  // A free id, so that the refusals below come from the foreign parent and from the radio data,
  // not from a duplicate.
  l.id = 20;
  EXPECT_EQ(control.CreateItem(&out, other.GetRootItem(), u"Item", &l, nullptr), hr::InvalidArg);
  // A radio item of one option refuses its creation.
  RadioOptionRecord one{0, 0, 0, 10, 10};
  RadioCreateData radio{0, 1, &one};
  EXPECT_EQ(control.CreateItem(&out, panel, u"Radio", &l, &radio), hr::Fail);
  EXPECT_EQ(panel->ChildCount(), 1u);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(control.DestroyItem(other.GetRootItem()));
  EXPECT_FALSE(control.DestroyItem(nullptr));
  EXPECT_TRUE(trace.Has(u"error"));
}

TEST_F(UiTest, ClassTableAndPlainItems) {
  for (const char16_t* name : {u"root", u"Item", u"Button", u"ScrollBar", u"Radio", u"Edit"})
    EXPECT_NE(FindItemClass(name), nullptr);
  EXPECT_EQ(FindItemClass(u"button"), nullptr);
  EXPECT_EQ(FindItemClass(nullptr), nullptr);
  EXPECT_EQ(FindItemClass(u"Button")->proc, &ButtonItemProc);
  CItem* plain = nullptr;
  // With the count at 1 an item from CreateItem would join group 1; this makes the -1 of a plain
  // item stand out.
  control.LockInput(nullptr);
  ASSERT_EQ(CreatePlainItem(&plain, &control, nullptr, 77, 5, 6, nullptr, &control, ItemFocusable), hr::Ok);
  EXPECT_EQ(plain->GetFocusGroup(), -1);
  EXPECT_EQ(plain->Layout().width, 1280);
  EXPECT_EQ(plain->Layout().navUp, kNavPrevSibling);
  EXPECT_EQ(plain->Layout().owner10, 5u);
  EXPECT_EQ(plain->GetUserData(), &control);
  EXPECT_EQ(plain->GetEventProc(), &DefaultItemProc);
  EXPECT_EQ(CreatePlainItem(nullptr, &control, nullptr, 78, 0, 0, nullptr, nullptr, 0), hr::InvalidArg);
  control.UnlockInput(nullptr);
  EXPECT_EQ(control.GetRootItem()->Layout().owner11, reinterpret_cast<uintptr_t>(&control));
  // Starts at 9 so that the 0 written by the query can be seen.
  u16 answer = 9;
  EXPECT_EQ(plain->SendQuery(&answer), 1);
  EXPECT_EQ(answer, 0);
}

TEST_F(UiTest, RootTakesKeysAndWheelWithOnlyTheRoot) {
  // The root outlives this call and still receives the wheel, while keys and pointer moves find no
  // item to focus.
  control.DestroyAllItems();
  driver.Key(plat::vk::kDown);
  driver.Scroll(2);
  driver.Move(300, 300);
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  EXPECT_EQ(TakeLog(), (Strings{"wheel@root:2,3"}));
}

TEST_F(UiTest, PointerFocusGoesToTheOutermostFocusableItem) {
  // A focusable container takes the pointer for its whole area.
  ItemLayout l;
  l.id = 30, l.flags = ItemFocusable, l.x = 300, l.y = 0, l.width = 200, l.height = 200;
  CItem* box = nullptr;
  ASSERT_EQ(control.CreateItem(&box, panel, u"Item", &l, nullptr), hr::Ok);
  // Covers (410, 110) to (510, 150) on the screen. The first search point lies on it and the
  // second only on the box, yet both answer the box.
  AddButton(31, 10, 10, ItemFocusable, nullptr, box);
  EXPECT_EQ(control.FindItemAt(control.GetRootItem(), 420, 120, 0), box);
  EXPECT_EQ(control.FindItemAt(control.GetRootItem(), 480, 180, 0), box);
  // A container that cannot take the focus lets its child take it.
  l.id = 40, l.flags = 0, l.y = 200;
  CItem* frame = nullptr;
  ASSERT_EQ(control.CreateItem(&frame, panel, u"Item", &l, nullptr), hr::Ok);
  // The same layout 200 lower: (420, 320) is on the inner button, (480, 380) only on the frame,
  // which cannot take the focus, so the search finds nothing.
  CItem* inner = AddButton(41, 10, 10, ItemFocusable, nullptr, frame);
  EXPECT_EQ(control.FindItemAt(control.GetRootItem(), 420, 320, 0), inner);
  EXPECT_EQ(control.FindItemAt(control.GetRootItem(), 480, 380, 0), nullptr);
  // A disabled container disables its children for the pointer too.
  frame->Enable(false);
  EXPECT_EQ(control.FindItemAt(control.GetRootItem(), 420, 320, 0), nullptr);
}

}  // namespace
}  // namespace uitest
