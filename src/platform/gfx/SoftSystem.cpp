// The software system object: one adapter with a HAL device, the desktop
// mode, 1280x720, and what the device can do.
#include <cstring>

#include "platform/gfx/Device.h"

namespace plat::gfx {

namespace {
// The formats a display mode can have.
bool IsDisplayFormat(Format f) { return f == fmt::X8R8G8B8 || f == fmt::R5G6B5 || f == fmt::X1R5G5B5; }
}  // namespace

// Answers what callers ask before they create a device, then creates it. Only adapter 0 exists,
// and only the HAL type is accepted where a type is asked for. What can vary comes from options_:
// the desktop mode, the extra multisample types, and the options handed on to each device.
class SoftSystem final : public System {
 public:
  explicit SoftSystem(const SoftOptions& o) : options_(o) {}

  u32 GetAdapterCount() override { return 1; }

  HRESULT GetAdapterIdentifier(u32 adapter, u32, AdapterIdentifier* out) override {
    if (adapter != 0 || !out) return gerr::InvalidCall;
    *out = AdapterIdentifier{};
    std::strcpy(out->driver, "lanternwake-soft");
    std::strcpy(out->description, "lanternwake software device");
    std::strcpy(out->deviceName, "\\\\.\\DISPLAY1");
    static constexpr u8 kId[16] = {0x6c, 0x77, 0x73, 0x6f, 0x66, 0x74, 0x00, 0x01,
                                   0x8a, 0x21, 0x4e, 0x3b, 0x90, 0x17, 0x5d, 0xc2};
    std::memcpy(out->deviceIdentifier, kId, 16);
    return hr::Ok;
  }

  HRESULT GetAdapterDisplayMode(u32 adapter, DisplayMode* out) override {
    if (adapter != 0 || !out) return gerr::InvalidCall;
    *out = DisplayMode{options_.desktopWidth, options_.desktopHeight, 60, options_.desktopFormat};
    return hr::Ok;
  }

  // The list holds 1280x720 and the desktop mode, counted once when they are the same. A format
  // other than the desktop's has no modes.
  u32 GetAdapterModeCount(u32 adapter, Format f) override {
    if (adapter != 0 || f != options_.desktopFormat) return 0;
    return options_.desktopWidth == 1280 && options_.desktopHeight == 720 ? 1 : 2;
  }

  HRESULT EnumAdapterModes(u32 adapter, Format f, u32 mode, DisplayMode* out) override {
    // The count also covers the format check, since a wrong format counts 0 and refuses every
    // index. With a 1920x1080 desktop, mode 0 is 1280x720, mode 1 is 1920x1080 and mode 2 is
    // refused.
    if (adapter != 0 || !out || mode >= GetAdapterModeCount(adapter, f)) return gerr::InvalidCall;
    *out = mode == 0 ? DisplayMode{1280, 720, 60, f} : DisplayMode{options_.desktopWidth, options_.desktopHeight, 60, f};
    return hr::Ok;
  }

  // The unnamed display format has no influence on the answer. Textures are limited to three
  // formats, plain surfaces take any colour format, and D16 passes only when the usage asks for a
  // depth stencil, whatever the resource type.
  HRESULT CheckDeviceFormat(u32 adapter, DeviceType type, Format, u32 usageFlags, ResourceType rtype,
                            Format f) override {
    if (adapter != 0 || type != DeviceType::Hal) return gerr::NotAvailable;
    if (rtype == ResourceType::Texture && (f == fmt::A8R8G8B8 || f == fmt::A4R4G4B4 || f == fmt::X8R8G8B8)) return hr::Ok;
    if (rtype == ResourceType::Surface && IsColorFormat(f)) return hr::Ok;
    if ((usageFlags & usage::DepthStencil) && f == fmt::D16) return hr::Ok;
    return gerr::NotAvailable;
  }

  HRESULT CheckDeviceFormatConversion(u32 adapter, DeviceType type, Format src, Format dst) override {
    if (adapter != 0 || type != DeviceType::Hal) return gerr::NotAvailable;
    return IsColorFormat(src) && IsColorFormat(dst) ? hr::Ok : gerr::NotAvailable;
  }

  HRESULT CheckDeviceMultiSampleType(u32 adapter, DeviceType type, Format, bool, u32 msType, u32* quality) override {
    if (adapter != 0 || type != DeviceType::Hal) return gerr::NotAvailable;
    // Filled in before the type is judged, so a refused type also reports a quality of 1. The
    // pointer may be null.
    if (quality) *quality = 1;
    if (msType == 0) return hr::Ok;
    // Beyond type 0, only the types listed in the options are reported. CreateDevice still refuses
    // any of them for the back buffer.
    for (u32 t : options_.extraMultisampleTypes)
      if (t == msType) return hr::Ok;
    return gerr::NotAvailable;
  }

  HRESULT GetDeviceCaps(u32 adapter, DeviceType type, Caps* out) override {
    if (!out) return gerr::InvalidCall;
    if (adapter != 0 || type != DeviceType::Hal) return gerr::NotAvailable;
    // Built in a local and copied out at the end. Fields not set below keep the defaults of Caps.
    Caps c;
    c.deviceType = DeviceType::Hal;
    c.adapterOrdinal = 0;
    c.devCaps = caps::DevHwTransformAndLight;
    c.devCaps2 = caps::Dev2CanStretchRectFromTextures;
    c.rasterCaps = caps::RasterMipMapLodBias;
    c.textureCaps = caps::TextureMipMap;
    c.textureFilterCaps = caps::FilterMinPoint | caps::FilterMinLinear | caps::FilterMinAnisotropic |
                          caps::FilterMagPoint | caps::FilterMagLinear;
    c.maxTextureWidth = c.maxTextureHeight = kMaxSurfaceSide;
    c.maxAnisotropy = 16;
    // The same constant sizes the stage array of a Pipeline and is reported again as
    // maxTextureBlendStages, so the limits promised here follow the rasteriser's storage.
    c.maxSimultaneousTextures = kMaxStages;
    c.vertexShaderVersion = 0xFFFE0200u;
    c.pixelShaderVersion = 0xFFFF0200u;
    // Blend operations beyond Add, one vertex stream (drawn from caller
    // memory, any stride up to 255 bytes), one render target at a time.
    c.primitiveMiscCaps = caps::PrimitiveMiscBlendOp;
    c.maxStreams = 1;
    c.maxStreamStride = 255;
    c.numSimultaneousRTs = 1;
    c.maxTextureBlendStages = kMaxStages;
    *out = c;
    return hr::Ok;
  }

  // In a window the two formats may differ: an X8R8G8B8 display with an R5G6B5 back buffer passes,
  // but the same pair is refused for full screen.
  HRESULT CheckDeviceType(u32 adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                          bool windowed) override {
    if (adapter != 0 || type != DeviceType::Hal) return gerr::NotAvailable;
    if (!IsDisplayFormat(displayFormat)) return gerr::NotAvailable;
    // Full screen shows the back buffer as the display mode: the two agree.
    if (!windowed && backBufferFormat != displayFormat) return gerr::NotAvailable;
    return hr::Ok;
  }

  // Once the pointers are checked, out is set to null, so every later failure leaves the caller
  // with a null device rather than an old value.
  HRESULT CreateDevice(u32 adapter, DeviceType type, WindowRef focus, u32 behaviour, PresentParams* params,
                       Device** out) override {
    if (!out || !params) return gerr::InvalidCall;
    *out = nullptr;
    if (adapter != 0) return gerr::InvalidCall;
    if (type != DeviceType::Hal) return gerr::NotAvailable;
    // Exactly one vertex processing flag must be set. None leaves 0 and two leave a combined
    // value, and neither equals any single flag. Other behaviour bits are masked out of this test
    // and go on to Initialise.
    const u32 vp = behaviour & (createflag::SoftwareVertexProcessing | createflag::HardwareVertexProcessing |
                                createflag::MixedVertexProcessing);
    if (vp != createflag::SoftwareVertexProcessing && vp != createflag::HardwareVertexProcessing &&
        vp != createflag::MixedVertexProcessing)
      return gerr::InvalidCall;
    if (params->multiSampleType != 0) return gerr::InvalidCall;  // the back buffer is never multisampled here
    // The Ref owns the new device while it is being set up, so a failed Initialise gives it up on
    // return. On success, Detach hands that one reference to the caller without counting it down.
    Ref<Device> d = Ref<Device>::Adopt(new Device(this, options_));
    const HRESULT h = d->Initialise(adapter, type, focus, behaviour, params);
    if (Failed(h)) return h;
    *out = d.Detach();
    return hr::Ok;
  }

 private:
  SoftOptions options_;
};

Ref<System> CreateSoftSystem(const SoftOptions& options) { return Ref<System>::Adopt(new SoftSystem(options)); }

// Names just the six failures listed. Any other code, success included, gives null, so the caller
// needs a fallback text.
const char16_t* ResultName(HRESULT h) {
  // The cast lets the code be compared with labels above 0x7FFFFFFF, which a signed 32-bit value
  // cannot hold.
  switch (static_cast<u32>(h)) {
    case 0x8876017Cu: return u"D3DERR_OUTOFVIDEOMEMORY";
    case 0x88760818u: return u"D3DERR_WRONGTEXTUREFORMAT";
    case 0x88760868u: return u"D3DERR_DEVICELOST";
    case 0x88760869u: return u"D3DERR_DEVICENOTRESET";
    case 0x8876086Au: return u"D3DERR_NOTAVAILABLE";
    case 0x8876086Cu: return u"D3DERR_INVALIDCALL";
    default: return nullptr;
  }
}

}  // namespace plat::gfx
