#pragma once
// Types and constants of the software graphics device.
//
// The device is a state machine shaped like the one the game's drawing code
// was written for: formats, pools, surfaces, textures, render/stage/sampler
// states, transformed and pre-transformed triangles. Numbers that leave the
// program (result codes in traces, format numbers stored in the settings,
// pool and usage numbers printed in traces, multisample types) keep the
// values the original platform gave them. Everything else is ours.
#include <cstdint>

#include "platform/base/Types.h"

namespace plat::gfx {

// Result codes of the device (values as traced and shown to the player).
namespace gerr {
constexpr HRESULT OutOfVideoMemory = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT WrongTextureFormat = static_cast<HRESULT>(0x88760818u);
constexpr HRESULT DeviceLost = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT DeviceNotReset = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT NotAvailable = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT InvalidCall = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT BadFormat = static_cast<HRESULT>(0x8007000Du);  // invalid data: size or format mismatch
constexpr HRESULT Pending = static_cast<HRESULT>(0x8000000Au);
}  // namespace gerr

// The symbolic name of a code the device returns ("D3DERR_DEVICELOST" style
// names, as the trace log prints them), or nullptr for codes it does not own.
const char16_t* ResultName(HRESULT hr);

// Pixel formats; the numbers are stored in the settings record.
using Format = u32;
namespace fmt {
constexpr Format Unknown = 0;
constexpr Format R8G8B8 = 20;
constexpr Format A8R8G8B8 = 21;
constexpr Format X8R8G8B8 = 22;
constexpr Format R5G6B5 = 23;
constexpr Format X1R5G5B5 = 24;
constexpr Format A1R5G5B5 = 25;
constexpr Format A4R4G4B4 = 26;
constexpr Format X4R4G4B4 = 30;
constexpr Format D16 = 80;
}  // namespace fmt

using Pool = u32;
namespace pool {
constexpr Pool Default = 0;
constexpr Pool Managed = 1;
constexpr Pool SystemMem = 2;
constexpr Pool Scratch = 3;
}  // namespace pool

namespace usage {
constexpr u32 RenderTarget = 0x1;
constexpr u32 DepthStencil = 0x2;
constexpr u32 AutoGenMipMap = 0x400;
}  // namespace usage

namespace lockflag {
constexpr u32 ReadOnly = 0x10;
constexpr u32 NoSysLock = 0x800;
}  // namespace lockflag

namespace clearflag {
constexpr u32 Target = 0x1;
constexpr u32 ZBuffer = 0x2;
constexpr u32 Stencil = 0x4;
}  // namespace clearflag

enum class DeviceType : u32 { Hal = 1, Ref = 2, Sw = 3 };
enum class ResourceType : u32 { Surface = 1, Volume = 2, Texture = 3 };

namespace createflag {
constexpr u32 Multithreaded = 0x4;
constexpr u32 SoftwareVertexProcessing = 0x20;
constexpr u32 HardwareVertexProcessing = 0x40;
constexpr u32 MixedVertexProcessing = 0x80;
}  // namespace createflag

namespace present {
constexpr u32 IntervalDefault = 0;
constexpr u32 IntervalOne = 1;
constexpr u32 IntervalImmediate = 0x80000000u;
constexpr u32 SwapDiscard = 1;
constexpr u32 FlagLockableBackBuffer = 0x1;
}  // namespace present

// Texture filters (sampler values and StretchRect filters).
namespace filter {
constexpr u32 None = 0;
constexpr u32 Point = 1;
constexpr u32 Linear = 2;
constexpr u32 Anisotropic = 3;
}  // namespace filter

// Capability bits read by the enumeration and the device wrapper.
namespace caps {
constexpr u32 DevHwTransformAndLight = 0x10000;
constexpr u32 Dev2CanStretchRectFromTextures = 0x10;
constexpr u32 RasterMipMapLodBias = 0x2000;
// Texture sides must be powers of two (the software device takes any side).
constexpr u32 TexturePow2 = 0x2;
constexpr u32 TextureMipMap = 0x4000;
constexpr u32 FilterMinPoint = 0x100;
constexpr u32 FilterMinLinear = 0x200;
constexpr u32 FilterMinAnisotropic = 0x400;
constexpr u32 FilterMagPoint = 0x01000000;
constexpr u32 FilterMagLinear = 0x02000000;
constexpr u32 PrimitiveMiscBlendOp = 0x800;
}  // namespace caps

// Flexible vertex format bits.
namespace fvf {
constexpr u32 Xyz = 0x002;
constexpr u32 XyzRhw = 0x004;
constexpr u32 PositionMask = 0x00E;
constexpr u32 Diffuse = 0x040;
constexpr u32 Specular = 0x080;
constexpr u32 TexCountMask = 0xF00;
constexpr u32 TexCountShift = 8;
constexpr u32 Tex1 = 0x100;
constexpr u32 Tex2 = 0x200;
}  // namespace fvf

enum class PrimitiveType : u32 { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };

// Render states. The identifiers are ours; the values set through them
// (blend factors, compare functions, ...) use the constants below.
enum class RS : u16 {
  ZEnable, FillMode, ShadeMode, ZWriteEnable, AlphaTestEnable, SrcBlend, DestBlend, CullMode, ZFunc, AlphaRef,
  AlphaFunc, DitherEnable, AlphaBlendEnable, FogEnable, SpecularEnable, Lighting, Clipping, ColorVertex,
  Ambient, MultisampleAntialias, BlendOp, Wrap0, TextureFactor, SeparateAlphaBlendEnable, ScissorTestEnable,
  ColorWriteEnable, Count
};
enum class TSS : u16 { ColorOp, ColorArg1, ColorArg2, AlphaOp, AlphaArg1, AlphaArg2, TexCoordIndex, TextureTransformFlags, Count };
enum class SS : u16 { AddressU, AddressV, AddressW, BorderColor, MagFilter, MinFilter, MipFilter, MipMapLodBias, MaxMipLevel, MaxAnisotropy, Count };
enum class TS : u16 { View, Projection, World, Texture0, Texture1, Texture2, Texture3, Count };

constexpr u32 kMaxStages = 4;  // texture stages and samplers

namespace blend {
constexpr u32 Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6, DestAlpha = 7,
              InvDestAlpha = 8, DestColor = 9, InvDestColor = 10;
}
namespace blendop {
constexpr u32 Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5;
}
namespace cmp {
constexpr u32 Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8;
}
namespace cull {
constexpr u32 None = 1, Cw = 2, Ccw = 3;
}
namespace shade {
constexpr u32 Flat = 1, Gouraud = 2;
}
namespace zb {
constexpr u32 False = 0, True = 1;
}
// Texture-stage operations and arguments.
namespace top {
constexpr u32 Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5, Modulate4x = 6, Add = 7,
              AddSigned = 8, Subtract = 10, BlendDiffuseAlpha = 12, BlendTextureAlpha = 13, BlendFactorAlpha = 14,
              BlendCurrentAlpha = 16;
}
namespace ta {
constexpr u32 Diffuse = 0, Current = 1, Texture = 2, TFactor = 3, Specular = 4, Temp = 5, SelectMask = 0xF,
              Complement = 0x10, AlphaReplicate = 0x20;
}
namespace address {
constexpr u32 Wrap = 1, Mirror = 2, Clamp = 3, Border = 4;
}

enum class StateBlockType : u32 { All = 1, PixelState = 2, VertexState = 3 };

struct SurfaceDesc {
  Format format = fmt::Unknown;
  ResourceType type = ResourceType::Surface;
  u32 usage = 0;
  Pool pool = pool::Default;
  u32 multiSampleType = 0;
  u32 multiSampleQuality = 0;
  u32 width = 0, height = 0;
};

struct LockedRect {
  i32 pitch = 0;
  void* bits = nullptr;
};

struct Viewport {
  u32 x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

// Opaque handle of the window layer (an SDL window, or nothing headless).
using WindowRef = void*;

struct PresentParams {
  u32 backBufferWidth = 0, backBufferHeight = 0;
  Format backBufferFormat = fmt::Unknown;
  u32 backBufferCount = 0;
  u32 multiSampleType = 0, multiSampleQuality = 0;
  u32 swapEffect = present::SwapDiscard;
  WindowRef deviceWindow = nullptr;
  bool windowed = true;
  bool enableAutoDepthStencil = false;
  Format autoDepthStencilFormat = fmt::Unknown;
  u32 flags = 0;
  u32 fullScreenRefreshRateInHz = 0;
  u32 presentationInterval = present::IntervalDefault;
};

struct DisplayMode {
  u32 width = 0, height = 0, refreshRate = 0;
  Format format = fmt::Unknown;
};

struct AdapterIdentifier {
  char driver[512] = {};
  char description[512] = {};
  char deviceName[32] = {};
  u32 driverVersionLow = 0, driverVersionHigh = 0;
  u32 vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
  u8 deviceIdentifier[16] = {};
  u32 whqlLevel = 0;
};

struct Caps {
  DeviceType deviceType = DeviceType::Hal;
  u32 adapterOrdinal = 0;
  u32 devCaps = 0, devCaps2 = 0;
  u32 rasterCaps = 0;
  u32 textureCaps = 0;
  u32 textureFilterCaps = 0;
  u32 maxTextureWidth = 0, maxTextureHeight = 0;
  u32 maxAnisotropy = 0;
  u32 maxSimultaneousTextures = 0;
  u32 vertexShaderVersion = 0, pixelShaderVersion = 0;
  u32 primitiveMiscCaps = 0;
  u32 maxStreams = 0, maxStreamStride = 0;
  u32 numSimultaneousRTs = 0;
  u32 maxTextureBlendStages = 0;
};

}  // namespace plat::gfx
