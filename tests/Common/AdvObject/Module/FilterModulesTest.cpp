/*
 * Runs filter, null and preset modules on headless scene objects and checks the pixels,
 * descriptions and saved bytes they yield. A pixel check gives an object a module, calls
 * ApplyImage so that there is a canvas, then updates, composes and reads the first canvas pixel
 * back. The preset tests add one step: their module holds only a key, and the manager's set under
 * that key supplies the modules that paint.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/AdvObject/Module/FilterModules.h"
#include "Common/AdvObject/Module/NullModule.h"
#include "Common/AdvObject/Module/PresetModule.h"
#include "Common/AdvObject/ModuleFixture.h"

namespace advtest {
namespace {

namespace g = plat::gfx;

class Filters : public ModuleScene {
 protected:
  // The first canvas pixel after a composition, as A8R8G8B8.
  static u32 CanvasPixel(CObject* o) {
    const CDividedTexture::Tile& tile = o->GetCanvas()->TileAt(0);
    return tile.system.DeviceTexture()->Level(0)->Pixels().Read(0, 0);
  }
  // Compose follows an update that must report 1. The checks here are EXPECTs because googletest's
  // ASSERT macros cannot be used in a function that returns a value.
  CObject* Composed(CObject* o) {
    EXPECT_EQ(o->Update(16), 1);
    o->Compose();
    return o;
  }
  CModule_Filter_Color* ColorFilter(CObject* o, u16 opacity, u32 rgb) {
    auto* f = AddModule<CModule_Filter_Color>(o, 0, kModuleFilterColor);
    ColorFilterParams p;
    p.opacity = opacity;
    // Red sits in the lowest byte of rgb, the reverse of the A8R8G8B8 pixel: 0x0000FF at opacity
    // 255 reads back as 0xFFFF0000.
    p.rgbx[0] = rgb & 0xFF, p.rgbx[1] = (rgb >> 8) & 0xFF, p.rgbx[2] = (rgb >> 16) & 0xFF;
    EXPECT_TRUE(f->SetParams(&p, sizeof(p)));
    return f;
  }
};

TEST_F(Filters, ColourFilterFillsTheCanvasWithItsColourAndOpacityLowByte) {
  struct Case {
    u16 opacity;
    u32 rgb;
    // Opacity is 16 bits wide but only its low byte becomes alpha, so 256 (0x100) gives alpha 0
    // while the blue is still written.
    u32 pixel;
  } cases[] = {{255, 0x0000FF, 0xFFFF0000u}, {128, 0x00FF00, 0x8000FF00u}, {256, 0xFF0000, 0x000000FFu}};
  u32 id = 1;
  for (const Case& c : cases) {
    CObject* o = MakeObject(id++);
    ColorFilter(o, c.opacity, c.rgb);
    ASSERT_EQ(o->ApplyImage(), hr::Ok);
    EXPECT_EQ(CanvasPixel(Composed(o)), c.pixel) << c.opacity;
  }
}

TEST_F(Filters, DescriptionsAndSavedBytes) {
  CObject* o = MakeObject(1);
  auto* f = ColorFilter(o, 200, 0x030201);
  char16_t text[kModuleDescribeUnits];
  ASSERT_TRUE(f->Describe(text));
  EXPECT_EQ(std::u16string(text), u"Opacity=200, Blend=Normal, R=1, G=2, B=3");
  EXPECT_FALSE(f->Describe(nullptr));
  EXPECT_EQ(f->GetParamSize(), 7u);
  // One byte less than the 7 that GetParamSize reports is refused.
  EXPECT_FALSE(f->SetParams(&text, 6));

  CModule_Filter_Brightness b;
  BrightnessFilterParams bp;
  bp.opacity = 7, bp.brightness = -12;
  ASSERT_TRUE(b.SetParams(&bp, sizeof(bp)));
  ASSERT_TRUE(b.Describe(text));
  EXPECT_EQ(std::u16string(text), u"Opacity=7, Blend=Normal, Brightness=-12");
  u8 bytes[5];
  u8* c = bytes;
  u32 n = 5;
  ASSERT_EQ(b.WriteParams(&c, &n, nullptr), hr::Ok);
  u8 built[5];
  i16 brightness = -12;
  MakeBrightnessFilterParams(built, &brightness, 7, 0, nullptr);
  EXPECT_EQ(0, std::memcmp(bytes, built, 5));
  // Starts at a wrong value so that the 3 can only come from the call, which accepts null for its
  // other pointers.
  u32 count = 9;
  MakeColorFilterParams(nullptr, nullptr, 0, 0, &count);
  EXPECT_EQ(count, 3u);
  // Short buffers are refused.
  n = 4;
  // WriteParams takes the cursor and the remaining size by address, so both are set anew before
  // the second call.
  c = bytes;
  EXPECT_EQ(b.WriteParams(&c, &n, nullptr), hr::Fail);
}

// CreateModule is no way to get these two, which is why the brightness test above builds its
// module on the stack.
TEST_F(Filters, NegativeAndBrightnessHaveNoFactoryRow) {
  EXPECT_EQ(manager.FindModuleFactory(kModuleFilterNegative), nullptr);
  EXPECT_EQ(manager.FindModuleFactory(kModuleFilterBrightness), nullptr);
  EXPECT_NE(manager.FindModuleFactory(kModuleFilterColor), nullptr);
}

TEST_F(Filters, NullModuleSavesAnEmptyRecord) {
  CObject* o = MakeObject(1);
  auto* m = AddModule<CModule_Null>(o, 3, kModuleNull);
  EXPECT_EQ(m->GetRecordSize(), kModuleRecordFixedSize);
  std::vector<u8> state;
  ASSERT_EQ(manager.Serialize(&state), hr::Ok);
  manager.DeleteAllObjects();
  ASSERT_EQ(manager.Deserialize(&state), hr::Ok);
  ASSERT_NE(manager.FindObject(1), nullptr);
  EXPECT_NE(dynamic_cast<CModule_Null*>(manager.FindObject(1)->FindModule(3)), nullptr);
}

TEST_F(Filters, PresetWithoutItsSetAppliesNothingAndSaysSo) {
  CObject* o = MakeObject(1);
  auto* p = AddModule<CModule_Preset>(o, 1, kModulePreset);
  // No set is created under this key, yet Start succeeds; the miss shows only in the empty dirty
  // rect and the description.
  const u32 key = 77;
  ASSERT_TRUE(p->SetParams(&key, 4));
  ASSERT_EQ(p->Start(), hr::Ok);
  Rect r;
  EXPECT_EQ(p->GetDirtyRect(&r), kDirtyRectNone);
  EXPECT_EQ(p->GetAttributes(), kModuleAttrNoDirtyRect);
  char16_t text[kModuleDescribeUnits];
  ASSERT_TRUE(p->Describe(text));
  EXPECT_EQ(std::u16string(text), u"Preset=77(not found)");
}

TEST_F(Filters, PresetPaintsThroughItsSetAndNoticesChangesAndDeletion) {
  CPresetModuleSet* set = manager.CreatePresetSet(5);
  ASSERT_NE(set, nullptr);
  auto* colour = static_cast<CModule_Filter_Color*>(manager.CreateModule(kModuleFilterColor));
  ColorFilterParams cp;
  cp.opacity = 255, cp.rgbx[1] = 0xFF;
  colour->SetParams(&cp, sizeof(cp));
  ASSERT_EQ(set->AddModule(1, colour), colour);
  CObject* a = MakeObject(1);
  CObject* b = MakeObject(2);
  // Both objects draw through the one set, whose only module is an opaque green filter, hence
  // 0xFF00FF00 for each.
  for (CObject* o : {a, b}) {
    auto* p = AddModule<CModule_Preset>(o, 1, kModulePreset);
    const u32 key = 5;
    p->SetParams(&key, 4);
    ASSERT_EQ(p->Start(), hr::Ok);
    ASSERT_EQ(o->ApplyImage(), hr::Ok);
    EXPECT_EQ(CanvasPixel(Composed(o)), 0xFF00FF00u);
    EXPECT_EQ(p->GetAttributes(), kModuleAttrNoDirtyRect);
  }
  // Deleting the set marks each user once.
  ASSERT_TRUE(manager.DeletePresetSet(5));
  (void)a->Update(16);
  // The first update after the deletion notices it; once that change is composed, the next update
  // must find nothing new.
  EXPECT_TRUE(a->IsDirty());
  a->Compose();
  (void)a->Update(16);
  EXPECT_FALSE(a->IsDirty());
}

}  // namespace
}  // namespace advtest
