/*
 * Keeps what each adapter can do in three nested levels: a list of devices, two mode lists per
 * device (HAL and REF), and the texture formats and multisample types of each mode.
 * CDeviceInfoList::Enumerate builds the entries, and a dialog then walks them by index or looks
 * one up by adapter. Most per-device queries take a type that selects the HAL or the REF half of
 * the data. Pointers handed out by the lookups point into the lists, so they last only as long as
 * the entry they came from.
 */
#pragma once
// Device capabilities: the adapters, device types, display modes, texture
// formats and multisample types the program can use, enumerated once for
// the start-up and settings dialogs; and the names of these settings.
#include <list>
#include <vector>

#include "platform/gfx/Device.h"

using D3DFORMAT = plat::gfx::Format;

const char16_t* DeviceTypeName(u32 type);
const char16_t* FormatBitDepthName(D3DFORMAT format);
const char16_t* PoolName(u32 pool);
const char16_t* ScreenModeName(u32 screen);
const char16_t* TextureFilterName(u32 setting);
const char16_t* TextureFilterNameJ(u32 setting);
const char16_t* AntiAliasName(u32 type);
// 0 X8R8G8B8, 1 R5G6B5, 2 X1R5G5B5, -1 others: the preference of full-screen formats.
i32 ScreenModeIndex(D3DFORMAT format);
// The capability bits and the anisotropy limit come in as arguments, so one test can serve both
// the HAL and the REF values that a device entry stores.
bool CanUseTextureFilter(u32 setting, u32 filterCaps, u32 maxAnisotropy);
using CapsCheck = bool (*)(const plat::gfx::Caps* caps, u32 user);
// Has the signature of CapsCheck, so it can be passed to Enumerate where no device is to be
// refused.
bool AcceptAllCaps(const plat::gfx::Caps* caps, u32 user);

// One display mode of a device, described by its format and by full screen or windowed. No size is
// kept here; the best size belongs to the whole device entry.
class CDeviceModeInfo {
 public:
  virtual ~CDeviceModeInfo() = default;
  void Set(D3DFORMAT format, bool fullScreen);
  D3DFORMAT GetFormat() const { return format_; }
  bool IsFullScreen() const { return fullScreen_; }
  i32 AddTextureFormat(D3DFORMAT f);
  i32 AddMultisampleType(u32 t);
  u32 GetTextureFormatCount() const { return static_cast<u32>(textureFormats_.size()); }
  u32 GetMultisampleTypeCount() const { return static_cast<u32>(multisampleTypes_.size()); }
  D3DFORMAT GetTextureFormatAt(u32 index) const;
  u32 GetMultisampleTypeAt(u32 index) const;
  i32 FindTextureFormat(D3DFORMAT f) const;
  i32 FindMultisampleType(u32 t) const;

 private:
  D3DFORMAT format_ = 0;
  bool fullScreen_ = false;
  std::vector<D3DFORMAT> textureFormats_;
  std::vector<u32> multisampleTypes_;
};

// Copying an entry copies its mode lists too, so a mode pointer taken from the original does not
// refer to the copy.
class CDeviceInfo {
 public:
  CDeviceInfo() = default;
  CDeviceInfo(const CDeviceInfo&) = default;
  CDeviceInfo& operator=(const CDeviceInfo&) = default;
  virtual ~CDeviceInfo() = default;

  u32 GetAdapterOrdinal() const { return adapter_; }
  const plat::gfx::AdapterIdentifier* GetAdapterIdentifier() const { return &identifier_; }
  void SetAdapter(u32 ordinal, const plat::gfx::AdapterIdentifier* identifier);
  bool IsHalUsable() const { return halUsable_; }
  bool IsRefUsable() const { return refUsable_; }
  bool HasHardwareTnL() const { return hardwareTnL_; }
  void SetHalUsable(bool v) { halUsable_ = v; }
  void SetRefUsable(bool v) { refUsable_ = v; }
  void SetHardwareTnL(bool v) { hardwareTnL_ = v; }
  bool IsPixelShaderOk(u32 type) const;
  bool IsVertexShaderOk(u32 type) const;
  bool IsMipmapOk(u32 type) const;
  void SetPixelShaderOk(u32 type, bool v);
  void SetVertexShaderOk(u32 type, bool v);
  void SetMipmapOk(u32 type, bool v);
  void SetHalTextureFilterCaps(u32 caps, u32 maxAnisotropy);
  void SetRefTextureFilterCaps(u32 caps, u32 maxAnisotropy);
  bool CanUseHalTextureFilter(u32 setting) const;
  bool CanUseRefTextureFilter(u32 setting) const;
  i32 AddMode(u32 type, D3DFORMAT format, bool fullScreen);
  i32 FindMode(u32 type, D3DFORMAT format, bool fullScreen) const;
  u32 GetModeCount(u32 type) const;
  // The modes sit in a std::list, so a pointer returned here stays valid while further modes are
  // added.
  CDeviceModeInfo* GetModeAt(u32 type, u32 index);
  std::list<CDeviceModeInfo>* GetModeList(u32 type);
  D3DFORMAT GetDisplayFormat(u32 type) const;
  bool HasFullScreenMode(u32 type) const;
  bool HasWindowedMode(u32 type) const;
  bool UpdateBestSize(u32 requiredWidth, u32 requiredHeight, u32 width, u32 height);
  u32 GetBestWidth() const { return bestWidth_; }
  u32 GetBestHeight() const { return bestHeight_; }
  D3DFORMAT GetDesktopFormat() const { return desktopFormat_; }
  void SetDesktopFormat(D3DFORMAT f) { desktopFormat_ = f; }

 private:
  friend class CDeviceInfoList;
  const std::list<CDeviceModeInfo>* Modes(u32 type) const;
  std::list<CDeviceModeInfo> halModes_, refModes_;
  // All bits set stands for no adapter yet, since 0 is the ordinal of a real adapter.
  u32 adapter_ = 0xFFFFFFFFu;
  plat::gfx::AdapterIdentifier identifier_{};
  bool halUsable_ = false, hardwareTnL_ = false, refUsable_ = false;
  D3DFORMAT desktopFormat_ = 0;
  u32 halFilterCaps_ = 0, halMaxAnisotropy_ = 0, refFilterCaps_ = 0, refMaxAnisotropy_ = 0;
  bool halPixelShaderOk_ = false, halVertexShaderOk_ = false, refPixelShaderOk_ = false, refVertexShaderOk_ = false;
  bool halMipmapOk_ = false, refMipmapOk_ = false;
  // Both stay 0 until a size has been accepted.
  u32 bestWidth_ = 0, bestHeight_ = 0;
};

class CDeviceInfoList {
 public:
  virtual ~CDeviceInfoList() = default;
  HRESULT Enumerate(plat::gfx::System* d3d, u32 width, u32 height, u32 pixelShaderVersion, u32 vertexShaderVersion,
                    CapsCheck check, u32 user);
  u32 GetCount() const { return static_cast<u32>(entries_.size()); }
  CDeviceInfo* GetAt(u32 index);
  CDeviceInfo* FindByAdapter(u32 adapter);
  CDeviceInfo* FindByDeviceIdentifier(const u8 identifier[16]);
  // Destroys the entries, so each pointer got earlier from GetAt or the Find methods is dead
  // afterwards.
  void Clear() { entries_.clear(); }

 private:
  void EnumerateModes(plat::gfx::System* d3d, u32 adapter, u32 width, u32 height, CDeviceInfo* entry);
  std::list<CDeviceInfo> entries_;
};

// The program's device list, built by the start-up dialog.
CDeviceInfoList& TheDeviceInfoList();
