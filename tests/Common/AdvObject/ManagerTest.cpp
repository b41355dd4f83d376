/*
 * Checks the object manager together with the objects, tasks and modules it hands out. The first
 * two tests need no scene: one builds a bare manager, the other calls the priority function
 * directly. The rest run on the scene fixture, whose manager already has its controller, graphics
 * and test module factory. They follow an object from creation through its module lists, property
 * setters and anchor sums to the base texture that ApplyImage builds, and they check what a
 * refused call leaves unchanged.
 */
#include "Common/AdvObject/Manager.h"

#include <gtest/gtest.h>

#include "Common/AdvObject/AdvObjectFixture.h"
#include "Common/TraceCapture.h"

namespace advtest {
namespace {

// Without controller and graphics, Initialize succeeds yet leaves the manager unbound, and an
// unbound manager answers creation calls with null instead of failing harder.
TEST(AdvObjectManager, UnboundUntilInitializedWithGraphics) {
  CManager m;
  EXPECT_FALSE(m.IsBound());
  EXPECT_EQ(m.Initialize(1280, 720, nullptr, nullptr, 10), hr::Ok);
  EXPECT_FALSE(m.IsBound());
  EXPECT_EQ(m.CreateObject(1, 0, 0, nullptr), nullptr);
  EXPECT_EQ(m.CreatePresetSet(1), nullptr);
}

// Bits 0x30 of the flags choose the band: 0x30 with order 5 gives 0xFE000000 + 5. The 0x35 row
// shows that the lower flag bits have no influence.
TEST(AdvObjectManager, DrawPriorityAddsTheBandBase) {
  struct {
    u32 flags, order, priority;
  } cases[] = {{0x00, 5, 5},
               {0x10, 5, 0x4000005},
               {0x20, 0x1FFFFFF, 0x6FFFFFF},
               {0x30, 5, 0xFE000005u},
               {0x35, 0, 0xFE000000u}};
  for (auto c : cases) EXPECT_EQ(GetAdvObjectDrawPriority(c.flags, c.order), c.priority);
}

using ManagerScene = Scene;

// Each call spoils one argument. A missing controller is an error here because graphics are given;
// only leaving out both is accepted.
TEST_F(ManagerScene, RefusesBadSetUp) {
  CManager m;
  EXPECT_EQ(m.Initialize(0, 720, &controller, &TheGraphics(), 10), hr::InvalidArg);
  EXPECT_EQ(m.Initialize(1280, 720, nullptr, &TheGraphics(), 10), hr::InvalidArg);
  EXPECT_EQ(m.Initialize(1280, 720, &controller, &TheGraphics(), 0), hr::InvalidArg);
  EXPECT_FALSE(m.IsBound());
}

TEST_F(ManagerScene, CreatesObjectsWithTasksAndReusesOnlyOnRequest) {
  // The order loses its 0x1000000 bit, so 0x1000005 is kept as 5 and the band 0x10 makes it
  // 0x4000005.
  CObject* o = manager.CreateObject(7, 0x1000005, 0x10 | 0x400 | 0x3, u"bg-7");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetDisplayFlags(), 0x10u | 0x400u | kDisplayVisible);  // alignment bits dropped
  EXPECT_EQ(o->GetDrawOrder(), 5u);
  ASSERT_NE(o->GetTask(), nullptr);
  EXPECT_EQ(o->GetTask()->DrawPriority(), 0x4000005u);
  EXPECT_EQ(o->GetTask()->MovePriority(), 10u);
  EXPECT_EQ(std::u16string(o->GetTask()->GetName()), u"AdvObject-7[\"bg-7\"]");
  EXPECT_TRUE(o->GetTask()->IsVisible());
  EXPECT_EQ(manager.CreateObject(7, 1, 0, u"again"), nullptr);
  // Flag 0x200 asks for reuse: the existing object comes back with the new band and order but
  // keeps its old name. Without it, an id in use gives null, as above.
  CObject* same = manager.CreateObject(7, 9, 0x200 | 0x30, u"ignored");
  EXPECT_EQ(same, o);
  EXPECT_EQ(o->GetName(), u"bg-7");
  EXPECT_EQ(o->GetTask()->DrawPriority(), 0xFE000009u);
  EXPECT_EQ(manager.FindObject(7), o);
  EXPECT_EQ(manager.CreateObject(8, 0, 0, nullptr)->GetName(), u"unknown");
  // The end of the range is exclusive, so 8 to 8 is empty and 8 to 9 covers just object 8.
  EXPECT_FALSE(manager.DeleteObjectsInRange(8, 8));
  EXPECT_TRUE(manager.DeleteObjectsInRange(8, 9));
  EXPECT_EQ(manager.FindObject(8), nullptr);
  EXPECT_TRUE(manager.DeleteObject(7));
  EXPECT_FALSE(manager.DeleteObject(7));
  EXPECT_TRUE(manager.Objects().empty());
}

// The object goes away with its task, so after the frames it is looked up by id and the old
// pointer is not touched.
TEST_F(ManagerScene, EndedTaskDeletesItsObject) {
  CObject* o = manager.CreateObject(3, 0, 0, nullptr);
  ASSERT_TRUE(o->EndTask());
  Frame();
  Frame();
  EXPECT_EQ(manager.FindObject(3), nullptr);
}

TEST_F(ManagerScene, FactoriesAndUnknownTypes) {
  EXPECT_EQ(manager.RegisterModuleFactory(5, nullptr), hr::InvalidArg);
  // The fixture's factory already holds this type, and a second registration is refused.
  EXPECT_EQ(manager.RegisterModuleFactory(TestModule::kType, &MakeTestModule), hr::Fail);
  lwtest::TraceCapture trace;
  EXPECT_EQ(manager.CreateModule(100), nullptr);
  EXPECT_TRUE(trace.Has(u"指定されたモジュールは登録されていません。: Type=100"));
  CModule* m = manager.CreateModule(TestModule::kType);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetFactory(), &MakeTestModule);
  int before = TestModule::live;
  m->Destroy();
  EXPECT_EQ(TestModule::live, before - 1);
}

// Slot, apply key and update key are the first and the last two numbers of each call. Apply keys
// 20, 10, 10 put b before c, as added; update keys 2, 2, 1 put c first, then a and b.
TEST_F(ManagerScene, ModuleListsKeepTheirOrders) {
  CObject* o = manager.CreateObject(1, 0, 0, nullptr);
  TestModule* a = AddTestModule(o, 5, TestModule::kType, {1}, 20, 2);
  TestModule* b = AddTestModule(o, 1, TestModule::kType, {2}, 10, 2);
  TestModule* c = AddTestModule(o, 3, TestModule::kType, {3}, 10, 1);
  EXPECT_EQ(o->ModulesBySlot(), (std::vector<CModule*>{b, c, a}));
  EXPECT_EQ(o->ModulesByApply(), (std::vector<CModule*>{b, c, a}));
  EXPECT_EQ(o->ModulesByUpdate(), (std::vector<CModule*>{c, a, b}));  // equal keys keep their order
  CModule* extra = manager.CreateModule(TestModule::kType);
  EXPECT_EQ(o->AddModule(5, extra), nullptr);  // slot used
  // A refused module still belongs to the caller, who has to destroy it.
  extra->Destroy();
  EXPECT_EQ(o->AddModule(9, a), nullptr);                                          // already in
  EXPECT_EQ(o->AddModule(9, nullptr), nullptr);
  // A module without a factory is taken out but not deleted.
  TestModule loose(TestModule::kType);
  ASSERT_EQ(o->AddModule(7, &loose), &loose);
  EXPECT_TRUE(o->DeleteModule(&loose));
  EXPECT_EQ(loose.GetOwner(), nullptr);
  EXPECT_FALSE(o->DeleteModule(&loose));
  EXPECT_TRUE(o->DeleteModuleBySlot(3));
  EXPECT_FALSE(o->DeleteModuleBySlot(3));
  EXPECT_EQ(o->GetModuleCount(), 2u);
}

// The first module ends during its only update and leaves the list while that list is being worked
// through. The second must still get its 16 and contribute its offset of 4.
TEST_F(ManagerScene, FinishedModuleIsGoneBeforeTheDrawAndTheNextStillRuns) {
  CObject* o = manager.CreateObject(1, 0, 0, nullptr);
  TestModule* first = AddTestModule(o, 1, TestModule::kType, {}, 0, 1);
  TestModule* second = AddTestModule(o, 2, TestModule::kType, {}, 0, 2);
  first->finishAfter = 1;
  second->moveBy = 4;
  ASSERT_EQ(o->Update(16), 1);
  EXPECT_EQ(o->FindModule(1), nullptr);
  EXPECT_EQ(second->updates, (std::vector<u32>{16}));
  EXPECT_TRUE(o->GetRuntimeFlags() & kRtChanged);  // the contribution changed
  Point off;
  o->GetModuleOffset(&off);
  EXPECT_EQ(off.x, 4);
}

// While attached, the filter's attribute keeps CollectDirty from asking for its area, even though
// it would answer "whole". Taking it out changes the entire picture, so the removal itself marks
// everything.
TEST_F(ManagerScene, RemovingAFilterMarksTheWholeImage) {
  CObject* o = manager.CreateObject(1, 0, 0, nullptr);
  ASSERT_TRUE(o->SetSize(64, 32));
  o->ResetDirty();
  TestModule* filter = AddTestModule(o, 1, TestModule::kType, {});
  filter->attributes = kModuleAttrNoDirtyRect;
  filter->dirtyAnswer = kDirtyRectWhole;
  o->CollectDirty();
  EXPECT_FALSE(o->GetDirtyArea().IsWhole());  // not asked while running
  EXPECT_TRUE(o->RemoveModule(filter));
  EXPECT_TRUE(o->GetDirtyArea().IsWhole());
  EXPECT_TRUE(o->IsDirty());
  // RemoveModule only detaches, which leaves the module for the test to destroy.
  filter->Destroy();
}

// Opacity is clamped to 0 to 255, whereas blend mode, size and module opacity refuse values out of
// range and return false.
TEST_F(ManagerScene, PropertyRules) {
  CObject* o = manager.CreateObject(1, 0, 0, nullptr);
  o->SetOpacity(-5);
  EXPECT_EQ(o->GetOpacity(), 0);
  o->SetOpacity(300);
  EXPECT_EQ(o->GetOpacity(), 255);
  EXPECT_TRUE(o->SetBlendMode(20));
  EXPECT_FALSE(o->SetBlendMode(21));
  EXPECT_EQ(o->GetBlendMode(), 20);
  // The right edge 5 lies left of 10, so clipping stays off although the rectangle is stored as
  // given.
  o->SetClipRect(10, 10, 5, 20);
  EXPECT_FALSE(o->IsClipOn());
  EXPECT_EQ(o->GetClipRect(), (Rect{10, 10, 5, 20}));
  o->SetClipRect(0, 0, 5, 5);
  EXPECT_TRUE(o->IsClipOn());
  o->SetClipRect(nullptr);
  EXPECT_FALSE(o->IsClipOn());
  EXPECT_FALSE(o->SetSize(-1, 4));
  EXPECT_FALSE(o->SetPosition(nullptr));
  EXPECT_FALSE(o->SetModuleOpacity(257));
  EXPECT_TRUE(o->SetModuleOpacity(-256));
  o->ResetDirty();
  EXPECT_FALSE(o->SetImageOption(0));
  EXPECT_FALSE(o->IsDirty());
  EXPECT_TRUE(o->SetImageOption(4));
  EXPECT_TRUE(o->IsDirty());
  EXPECT_STREQ(reinterpret_cast<const char*>(GetHorzAlignName(2)), reinterpret_cast<const char*>(u"right"));
}

TEST_F(ManagerScene, AlignmentAndAnchor) {
  CObject* o = manager.CreateObject(1, 0, 0, nullptr);
  // The odd width shows the rounding: half of 101 is taken as 50.
  ASSERT_TRUE(o->SetSize(101, 40));
  struct {
    u32 align;
    Point anchor;
  } cases[] = {{kAlignLeft | kAlignTop, {0, 0}},
               {kAlignCenterH | kAlignCenterV, {50, 20}},
               {kAlignRight | kAlignBottom, {101, 40}},
               {kAlignCustomH | kAlignCustomV, {-3, 9}}};
  o->SetOrigin(-3, 9);
  for (auto c : cases) {
    o->SetAlign(c.align);
    EXPECT_EQ(o->GetAlignOffset(), c.anchor);
  }
  o->SetAnchorOffset(2, 3);
  o->SetModuleAnchorOffset(10, 0);
  o->SetAlign(kAlignCenterH);
  // The parts add up: x is 50 + 2 + 10 = 62, and y is 0 + 3 + 0 = 3.
  EXPECT_EQ(o->GetAnchor(), (Point{62, 3}));
}

TEST_F(ManagerScene, ImageBanksAndTheEmptyCanvas) {
  CObject* o = manager.CreateObject(1, 0, 0, nullptr);
  ASSERT_TRUE(o->SetSize(300, 200));
  o->SetImage(0, false);
  ASSERT_EQ(o->ApplyImage(), hr::Ok);
  Size size;
  CTexture* base = o->GetBaseTexture(&size);
  ASSERT_NE(base, nullptr);
  // An empty canvas gets a square texture with a power of two as its side, 512 for 300x200, while
  // the reported size stays that of the object.
  EXPECT_EQ(base->Size(), 512u);
  EXPECT_EQ(size, (Size{300, 200}));
  EXPECT_TRUE(o->GetRuntimeFlags() & kRtComposeWhole);
  o->SetImage(3 * kImageBankUnit, false);
  EXPECT_EQ(o->ApplyImage(), hr::NotImpl);
  o->SetImage(7 * kImageBankUnit, false);
  EXPECT_EQ(o->ApplyImage(), hr::InvalidArg);
  o->SetImage(kNoImage, false);
  EXPECT_EQ(o->ApplyImage(), hr::Ok);
  EXPECT_FALSE(o->HasBaseTexture());
  CObject* empty = manager.CreateObject(2, 0, 0, nullptr);
  empty->SetImage(6 * kImageBankUnit, false);
  ASSERT_EQ(empty->ApplyImage(), hr::Ok);
  // This object never had a size set, and still gets a valid texture of side 1.
  EXPECT_EQ(empty->GetBaseTexture(nullptr)->Size(), 1u);
}

}  // namespace
}  // namespace advtest
