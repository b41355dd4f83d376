#pragma once
// A scripted graphics system for the device enumeration and the start-up
// dialog: one adapter, a desktop format, a list of display modes, and knobs
// for what the devices can do.
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"

namespace gfxtest {

namespace g = plat::gfx;

// A scripted platform: one adapter, a desktop format and a list of modes.
class FakeSystem : public g::System {
 public:
  g::Format desktop = g::fmt::X8R8G8B8;
  std::vector<g::DisplayMode> modes;
  bool refCaps = true;
  bool refusedConversion16 = false;
  bool textureFormatsUsable = true;
  // Changes the caps either device type answers with (null: none).
  std::function<void(g::Caps*)> tweakCaps;
  // The answer of CheckDeviceType (null: success).
  std::function<HRESULT(g::DeviceType, g::Format display, g::Format back, bool windowed)> deviceTypeCheck;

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
    return textureFormatsUsable && (f == g::fmt::A8R8G8B8 || f == g::fmt::A4R4G4B4) ? hr::Ok : g::gerr::NotAvailable;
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
    if (tweakCaps) tweakCaps(out);
    return hr::Ok;
  }
  HRESULT CheckDeviceType(u32, g::DeviceType type, g::Format display, g::Format back, bool windowed) override {
    return deviceTypeCheck ? deviceTypeCheck(type, display, back, windowed) : hr::Ok;
  }
  HRESULT CreateDevice(u32, g::DeviceType, g::WindowRef, u32, g::PresentParams*, g::Device**) override {
    return g::gerr::NotAvailable;
  }
};

}  // namespace gfxtest
