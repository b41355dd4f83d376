#include <gtest/gtest.h>

#include <vector>

#include "Common/DirectGraphics/DeviceInfo.h"
#include "Lib/app/Trace.h"

namespace {

namespace g = plat::gfx;

// A scripted platform: one adapter, a desktop format and a list of modes.
class FakeSystem : public g::System {
 public:
  g::Format desktop = g::fmt::X8R8G8B8;
  std::vector<g::DisplayMode> modes;
  bool refCaps = true;
  bool refusedConversion16 = false;

  u32 GetAdapterCount() override { return 1; }
  HRESULT GetAdapterIdentifier(u32, u32, g::AdapterIdentifier* out) override {
    *out = {};
    out->deviceIdentifier[0] = 0x42;
    return hr::Ok;
  }
  HRESULT GetAdapterDisplayMode(u32, g::DisplayMode* out) override {
    *out = {1920, 1080, 60, desktop};
    return hr::Ok;
  }
  std::vector<g::DisplayMode> Of(g::Format f) {
    std::vector<g::DisplayMode> r;
    for (const auto& m : modes)
      if (m.format == f) r.push_back(m);
    return r;
  }
  u32 GetAdapterModeCount(u32, g::Format f) override { return static_cast<u32>(Of(f).size()); }
  HRESULT EnumAdapterModes(u32, g::Format f, u32 i, g::DisplayMode* out) override {
    auto v = Of(f);
    if (i >= v.size()) return g::gerr::InvalidCall;
    *out = v[i];
    return hr::Ok;
  }
  HRESULT CheckDeviceFormat(u32, g::DeviceType, g::Format, u32, g::ResourceType, g::Format f) override {
    return f == g::fmt::A8R8G8B8 || f == g::fmt::A4R4G4B4 ? hr::Ok : g::gerr::NotAvailable;
  }
  HRESULT CheckDeviceFormatConversion(u32, g::DeviceType, g::Format s, g::Format) override {
    return refusedConversion16 && s == g::fmt::X1R5G5B5 ? g::gerr::NotAvailable : hr::Ok;
  }
  HRESULT CheckDeviceMultiSampleType(u32, g::DeviceType, g::Format, bool windowed, u32 t, u32*) override {
    if (t == 0 || t == 4) return hr::Ok;
    return t == 2 && windowed ? hr::Ok : g::gerr::NotAvailable;  // 2 only windowed: unusable
  }
  HRESULT GetDeviceCaps(u32, g::DeviceType type, g::Caps* out) override {
    if (type == g::DeviceType::Ref && !refCaps) return g::gerr::NotAvailable;
    *out = {};
    out->deviceType = type;
    out->devCaps = type == g::DeviceType::Hal ? g::caps::DevHwTransformAndLight : 0;
    out->textureFilterCaps = g::caps::FilterMagLinear | g::caps::FilterMinAnisotropic;
    out->maxAnisotropy = 16;
    out->pixelShaderVersion = 0xFFFF0200u;
    out->vertexShaderVersion = 0xFFFE0101u;
    out->textureCaps = g::caps::TextureMipMap;
    return hr::Ok;
  }
  HRESULT CreateDevice(u32, g::DeviceType, g::WindowRef, u32, g::PresentParams*, g::Device**) override {
    return g::gerr::NotAvailable;
  }
};

TEST(DeviceInfo, DesktopAndExactFullScreenModesPerDeviceType) {
  FakeSystem fs;
  fs.modes = {{1280, 720, 60, g::fmt::X8R8G8B8}, {1920, 1080, 60, g::fmt::X8R8G8B8}, {1280, 720, 60, g::fmt::R5G6B5},
              {1024, 768, 60, g::fmt::R5G6B5}};
  CDeviceInfoList list;
  static u32 checked;
  checked = 0;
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
  u8 id[16] = {0x42};
  EXPECT_EQ(list.FindByDeviceIdentifier(id), info);
  EXPECT_EQ(list.GetAt(1), nullptr);
}

TEST(DeviceInfo, BestSizeWithoutAnExactMode) {
  FakeSystem fs;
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
  EXPECT_TRUE(other.UpdateBestSize(1280, 720, 1280, 768));
  EXPECT_FALSE(other.UpdateBestSize(1280, 720, 1360, 768));
}

TEST(DeviceInfo, FailedConversionChecksDropTheMode) {
  FakeSystem fs;
  fs.desktop = g::fmt::R5G6B5;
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
  for (const Case& c : cases) EXPECT_EQ(std::u16string(c.got), std::u16string(c.want));
  EXPECT_EQ(ScreenModeIndex(g::fmt::X1R5G5B5), 2);
  EXPECT_EQ(ScreenModeIndex(g::fmt::A8R8G8B8), -1);
  EXPECT_FALSE(CanUseTextureFilter(6, g::caps::FilterMagLinear | g::caps::FilterMinAnisotropic, 16));
  EXPECT_TRUE(CanUseTextureFilter(6, g::caps::FilterMagLinear | g::caps::FilterMinAnisotropic, 32));
}

}  // namespace
