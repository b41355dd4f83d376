/*
 * Checks how the adapter list is built from a fake graphics system: which modes are kept for each
 * device type, what size is offered when none matches, and how settings are named. Each
 * enumeration test sets the fake's modes first, then runs Enumerate and queries the resulting
 * device info. Changing the fake after Enumerate would not be covered by these checks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/DirectGraphics/DeviceInfo.h"
#include "Common/DirectGraphics/FakeGfxSystem.h"
#include "Lib/app/Trace.h"

namespace {

namespace g = plat::gfx;
using gfxtest::FakeSystem;

TEST(DeviceInfo, DesktopAndExactFullScreenModesPerDeviceType) {
  FakeSystem fs;
  fs.modes = {{1280, 720, 60, g::fmt::X8R8G8B8}, {1920, 1080, 60, g::fmt::X8R8G8B8}, {1280, 720, 60, g::fmt::R5G6B5},
              {1024, 768, 60, g::fmt::R5G6B5}};
  CDeviceInfoList list;
  // Static so that the lambda can count without capturing it, and reset on the next line because
  // the value outlives a run of the test.
  static u32 checked;
  checked = 0;
  // The callback is asked once per device type and accepts only the hardware one, which is why the
  // reference type is reported as not usable below.
  ASSERT_EQ(list.Enumerate(&fs, 1280, 720, 0xFFFF0200u, 0xFFFE0200u,
                           [](const g::Caps* c, u32 user) { return ++checked, user == 5 && c->deviceType == g::DeviceType::Hal; }, 5),
            hr::Ok);
  EXPECT_EQ(checked, 2u);
  ASSERT_EQ(list.GetCount(), 1u);
  CDeviceInfo* info = list.FindByAdapter(0);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->IsHalUsable());
  EXPECT_FALSE(info->IsRefUsable());
  EXPECT_TRUE(info->HasHardwareTnL());
  EXPECT_TRUE(info->IsPixelShaderOk(1));
  EXPECT_FALSE(info->IsVertexShaderOk(1));
  EXPECT_FALSE(info->IsPixelShaderOk(3));  // not a device type
  for (u32 type : {1u, 2u}) {
    // The desktop mode for windowed use comes first, then the two full screen modes of exactly
    // 1280x720; 1920x1080 and 1024x768 are left out. The refused reference type has its modes too.
    ASSERT_EQ(info->GetModeCount(type), 3u);
    EXPECT_EQ(info->FindMode(type, g::fmt::X8R8G8B8, false), 0);
    EXPECT_EQ(info->FindMode(type, g::fmt::X8R8G8B8, true), 2);
    EXPECT_EQ(info->FindMode(type, g::fmt::R5G6B5, true), 1);
    EXPECT_EQ(info->GetDisplayFormat(type), g::fmt::X8R8G8B8);
    CDeviceModeInfo* m = info->GetModeAt(type, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetTextureFormatCount(), 2u);
    EXPECT_EQ(m->GetTextureFormatAt(0), g::fmt::A4R4G4B4);
    ASSERT_EQ(m->GetMultisampleTypeCount(), 2u);
    EXPECT_EQ(m->GetMultisampleTypeAt(1), 4u);
  }
  EXPECT_TRUE(info->CanUseHalTextureFilter(5));
  EXPECT_FALSE(info->CanUseHalTextureFilter(6));
  // The remaining fifteen bytes are zero.
  u8 id[16] = {0x42};
  EXPECT_EQ(list.FindByDeviceIdentifier(id), info);
  EXPECT_EQ(list.GetAt(1), nullptr);
}

TEST(DeviceInfo, BestSizeWithoutAnExactMode) {
  FakeSystem fs;
  // None is 1280x720. The two modes of height 768 cover it, and 1280 is the closer width; 1024x600
  // is too small. The wider one is listed first, so a later, better fit has to replace it.
  fs.modes = {{1360, 768, 60, g::fmt::X8R8G8B8}, {1280, 768, 60, g::fmt::X8R8G8B8}, {1024, 600, 60, g::fmt::X8R8G8B8}};
  CDeviceInfoList list;
  list.Enumerate(&fs, 1280, 720, 0, 0, nullptr, 0);
  ASSERT_EQ(list.GetCount(), 1u);
  CDeviceInfo* info = list.GetAt(0);
  EXPECT_FALSE(info->HasFullScreenMode(1));
  EXPECT_TRUE(info->HasWindowedMode(1));
  EXPECT_EQ(info->GetBestWidth(), 1280u);
  EXPECT_EQ(info->GetBestHeight(), 768u);
  CDeviceInfo other;
  // The first pair is the wanted size, the second the candidate. A candidate is taken only if it
  // improves on the one held, so 1360x768 is refused after 1280x768.
  EXPECT_TRUE(other.UpdateBestSize(1280, 720, 1280, 768));
  EXPECT_FALSE(other.UpdateBestSize(1280, 720, 1360, 768));
}

TEST(DeviceInfo, FailedConversionChecksDropTheMode) {
  FakeSystem fs;
  fs.desktop = g::fmt::R5G6B5;
  // Makes the fake refuse a 16-bit format conversion; the X1R5G5B5 mode is then missing although
  // its size matches, and the desktop format stays.
  fs.refusedConversion16 = true;
  fs.modes = {{1280, 720, 60, g::fmt::R5G6B5}, {1280, 720, 60, g::fmt::X1R5G5B5}};
  CDeviceInfoList list;
  list.Enumerate(&fs, 1280, 720, 0, 0, nullptr, 0);
  CDeviceInfo* info = list.GetAt(0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FindMode(1, g::fmt::X1R5G5B5, true), -1);
  EXPECT_EQ(info->GetDisplayFormat(1), g::fmt::R5G6B5);
}

TEST(DeviceInfo, NamesOfSettings) {
  struct Case {
    const char16_t* got;
    const char16_t* want;
  };
  const Case cases[] = {
      {DeviceTypeName(1), u"HAL"},         {DeviceTypeName(9), u"unknown"},     {FormatBitDepthName(25), u"unknown"},
      {FormatBitDepthName(26), u"16 bit"}, {FormatBitDepthName(20), u"24 bit"}, {PoolName(2), u"SystemMem"},
      {ScreenModeName(23), u"Full screen 16 bit (R5G6B5)"}, {TextureFilterName(7), u"unknown"},
      {TextureFilterNameJ(1), u"バイリニア"}, {AntiAliasName(0), u"なし"}, {AntiAliasName(1), u"Unknown"},
      {AntiAliasName(16), u"x16"},
  };
  // Compared as strings, since comparing the pointers would compare addresses.
  for (const Case& c : cases) EXPECT_EQ(std::u16string(c.got), std::u16string(c.want));
  EXPECT_EQ(ScreenModeIndex(g::fmt::X1R5G5B5), 2);
  EXPECT_EQ(ScreenModeIndex(g::fmt::A8R8G8B8), -1);
  // The capability bits are the same in both calls; only the last argument, 16 or 32, decides.
  EXPECT_FALSE(CanUseTextureFilter(6, g::caps::FilterMagLinear | g::caps::FilterMinAnisotropic, 16));
  EXPECT_TRUE(CanUseTextureFilter(6, g::caps::FilterMagLinear | g::caps::FilterMinAnisotropic, 32));
}

}  // namespace
