/*
 * Checks the functions that create, replace and delete background and animation objects, and the
 * mapping of banks, layers and alignments to ids and flags. The object tests call such a function
 * on the fixture's manager, then look the object up by its number and inspect its name, band, size
 * or modules. Refusals are checked by result code, and where a message matters by the error
 * captured in a trace. The id test needs no manager and runs without the fixture.
 */
#include <gtest/gtest.h>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Module/FilterModules.h"
#include "Common/AdvObject/Module/PictAnimModule.h"
#include "Common/AdvObject/ModuleFixture.h"
#include "Common/TraceCapture.h"
#include "Lib/app/JobWait.h"
#include "platform/base/Text.h"

namespace advtest {
namespace {

using BgObjects = ModuleScene;

// The slots 0 and 11 lie just outside the range 1 to 10, and mode 3 just above the last valid
// mode.
TEST_F(BgObjects, RefusedArgumentsChangeNothing) {
  // Each refusal says what it refuses.
  struct Case {
    CManager* m;
    u32 slot, mode;
    const char16_t* told;
  } cases[] = {{nullptr, 1, 0, u"bg 1 : no object manager was given"},
               {&manager, 0, 0, u"bg 0 : a background slot is 1 to 10"},
               {&manager, 11, 0, u"bg 11 : a background slot is 1 to 10"},
               {&manager, 1, 3, u"bg 1 : mode 3 is not 0 to 2"}};
  for (const Case& c : cases) {
    // A fresh capture for each case, so the count of 1 covers this call alone.
    lwtest::TraceCapture trace;
    EXPECT_EQ(CreateBgObject(c.m, c.slot, 0, 0, c.mode, 0), hr::InvalidArg);
    EXPECT_EQ(trace.Count(kTraceError, c.told), 1u) << plat::Utf16ToUtf8(c.told);
  }
  EXPECT_TRUE(manager.Objects().empty());
  EXPECT_FALSE(DeleteBgObject(&manager, 11));
  EXPECT_FALSE(DeleteAllBgObjects(nullptr));
}

TEST_F(BgObjects, ColourLayersAreAlwaysNewCanvasesKeepTheirObject) {
  ASSERT_EQ(CreateBgObject(&manager, 2, 0, 0, kBgColor, 0x00FF00), hr::Ok);
  CObject* first = manager.FindObject(2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), u"bg-2");
  EXPECT_EQ(first->GetDisplayFlags() & kBandMask, kBandBackground);
  auto* filter = dynamic_cast<CModule_Filter_Color*>(first->FindModule(0));
  ASSERT_NE(filter, nullptr);
  // The last argument is the colour in this mode; 0x00FF00 has only its middle byte set, which
  // must arrive in rgbx[1].
  EXPECT_EQ(filter->Params().rgbx[1], 0xFF);
  EXPECT_EQ(filter->Params().opacity, 255);
  // The move marks the old object. Finding x at 0 after the second call proves a replacement,
  // which comparing pointers could not, as a new object may get the old address. The pointer first
  // must not be used after that call.
  first->SetPosition(7, 7);
  ASSERT_EQ(CreateBgObject(&manager, 2, 0, 0, kBgColor, 0x0000FF), hr::Ok);
  EXPECT_EQ(manager.Objects().size(), 1u);
  Point p;
  manager.FindObject(2)->GetPosition(&p);
  EXPECT_EQ(p.x, 0) << "a colour layer is a new object";

  // For a canvas the last argument packs the size, height in the upper 16 bits and width in the
  // lower: 720 * 65536 + 1280 gives 1280 by 720.
  ASSERT_EQ(CreateBgObject(&manager, 3, kLayerFront, 5, kBgCanvas, 720u * 65536 + 1280), hr::Ok);
  CObject* canvas = manager.FindObject(3);
  Point size;
  canvas->GetSize(&size);
  EXPECT_EQ(size.x, 1280);
  EXPECT_EQ(size.y, 720);
  EXPECT_EQ(canvas->GetDisplayFlags() & kBandMask, kBandFront);
  CTaskInfo* canvasTask = canvas->GetTask();
  // Asks for another layer and for 50 by 100, yet the object and its task must stay the same, so
  // pointers held to them remain good.
  ASSERT_EQ(CreateBgObject(&manager, 3, 0, 0, kBgCanvas, 100 * 65536 + 50), hr::Ok);
  EXPECT_EQ(manager.FindObject(3), canvas);
  EXPECT_EQ(canvas->GetTask(), canvasTask);
  // Slots 2 and 3 are both filled here, so one call has to remove a colour layer and a canvas.
  EXPECT_TRUE(DeleteAllBgObjects(&manager));
  EXPECT_TRUE(manager.Objects().empty());
}

TEST_F(BgObjects, AnimationObjectsGoToTheFrontBandAndAnswerAboutTheirFrames) {
  WriteFrames("an", 0, 2);
  ASSERT_EQ(CreateAnimationObject(&manager, 200, 0, 0, u"an", 0, 2, 100, true, false, false), hr::Ok);
  CObject* o = manager.FindObject(200);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetName(), u"animation-200");
  EXPECT_EQ(o->GetDisplayFlags() & kBandMask, kBandFront);
  auto* anim = dynamic_cast<CModule_Animation_PictAnim*>(o->FindModule(kAnimationSlot));
  ASSERT_NE(anim, nullptr);
  // Of the three booleans passed above only the first is true, and it must set the loop flag and
  // no other.
  EXPECT_EQ(anim->Params().flags, kPictAnimLoop);
  // Loading is not finished when the create call returns, so the object is updated until it is.
  // Update(0) lets no time pass for the animation meanwhile.
  EXPECT_TRUE(lwtest::FramesUntilLoaded(
      "the animation's frames", [&] { return IsAnimationObjectLoading(&manager, 200); }, [o] { (void)o->Update(0); }));
  EXPECT_EQ(SetAnimationObjectPlaying(&manager, 200, true), hr::Ok);
  EXPECT_TRUE(anim->IsRunning());
  // Number 0 is refused as invalid, whereas 999 below, a valid number with no object behind it, is
  // quietly accepted.
  EXPECT_EQ(SetAnimationObjectPlaying(&manager, 0, true), hr::InvalidArg);

  // An object without an animation module is left alone.
  ASSERT_EQ(CreateBgObject(&manager, 1, 0, 0, kBgCanvas, 10 * 65536 + 10), hr::Ok);
  EXPECT_EQ(SetAnimationObjectPlaying(&manager, 1, true), hr::Ok);
  EXPECT_EQ(SetAnimationObjectPlaying(&manager, 999, true), hr::Ok);
  EXPECT_FALSE(IsAnimationObjectLoading(&manager, 1));
}

TEST_F(BgObjects, AnimationPrefixesThatASaveWouldCutAreRefused) {
  std::u16string longest(63, u'a'), tooLong(64, u'a');
  // Only the accepted prefix gets a picture; the longer one must be refused for its length, before
  // any picture matters.
  WriteFrames(std::string(63, 'a'), 1, 1);
  EXPECT_EQ(CreateAnimationObject(&manager, 5, 0, 0, longest.c_str(), 1, 1, 50, false, false, true), hr::Ok);
  // Starts after the accepted call, so only the refusal of object 6 is counted.
  lwtest::TraceCapture trace;
  EXPECT_EQ(CreateAnimationObject(&manager, 6, 0, 0, tooLong.c_str(), 1, 1, 50, false, false, true), hr::InvalidArg);
  EXPECT_EQ(trace.Count(kTraceError, u"animation 6 : its picture prefix is longer than the 63 characters a save keeps"),
            1u);
  EXPECT_EQ(manager.FindObject(6), nullptr);
  // A null prefix is refused with the same code as one that is too long.
  EXPECT_EQ(CreateAnimationObject(&manager, 6, 0, 0, nullptr, 1, 1, 50, false, false, true), hr::InvalidArg);
}

// Bank 0 passes the number through, bank 2 adds 10 (1 becomes 11) and bank 4 adds 120 (10 becomes
// 130). Bank 5 is past the last one and yields kNoObjectId, no range and no layer flag.
TEST(AdvObjectIds, BanksLayersAndAlignment) {
  EXPECT_EQ(MakeAdvObjectId(0, 77), 77u);
  EXPECT_EQ(MakeAdvObjectId(2, 1), 11u);
  EXPECT_EQ(MakeAdvObjectId(4, 10), 130u);
  EXPECT_EQ(MakeAdvObjectId(5, 1), kNoObjectId);
  u32 lo = 0, hi = 0;
  ASSERT_TRUE(GetAdvObjectIdRange(3, &lo, &hi));
  EXPECT_EQ(lo, 111u);
  EXPECT_EQ(hi, 121u);
  EXPECT_FALSE(GetAdvObjectIdRange(5, &lo, &hi));
  EXPECT_EQ(std::u16string(GetAdvObjectBankName(9)), u"unknown");
  EXPECT_EQ(GetAdvObjectLayerFlag(0, kLayerFront), kBandFront);
  EXPECT_EQ(GetAdvObjectLayerFlag(5, 1), 0u);
  EXPECT_EQ(GetAdvObjectLayerPriority(4, 1), kBandOffsetTopmost);
  EXPECT_EQ(GetAdvObjectLayerPriority(0, 2), kBandOffsetMiddle);
  EXPECT_EQ(GetAdvObjectLayerPriority(1, 0), 0u);
  EXPECT_EQ(GetAdvObjectLayerKind(kBandTopmost), kLayerTopMost);
  EXPECT_EQ(GetAdvObjectLayerKind(0x40), kLayerBg);
  // Vertical and horizontal flags are combined with OR, so one comparison checks both: index 2 is
  // the bottom, index 1 the horizontal centre.
  EXPECT_EQ(GetVertAlignFlag(2) | GetHorzAlignFlag(1), kAlignBottom | kAlignCenterH);
  // Index 3 is past the last alignment: no flag here, and the name "invalid" below.
  EXPECT_EQ(GetHorzAlignFlag(3), 0u);
  EXPECT_EQ(std::u16string(GetVertAlignIndexName(3)), u"invalid");
}

}  // namespace
}  // namespace advtest
