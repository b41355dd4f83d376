// Enumeration of adapters, device types and modes, and the setting names.
#include "Common/DirectGraphics/DeviceInfo.h"

#include <algorithm>
#include <cstring>

#include "Lib/app/Trace.h"

namespace g = plat::gfx;

namespace {
// These numbers are cast to g::DeviceType for the queries and also select the HAL or REF half of a
// CDeviceInfo, so they must match that enumeration.
constexpr u32 kHal = 1, kRef = 2;
}

const char16_t* DeviceTypeName(u32 type) {
  switch (type) {
    case 1: return u"HAL";
    case 2: return u"REF";
    case 3: return u"SW";
    default: return u"unknown";
  }
}

const char16_t* FormatBitDepthName(D3DFORMAT f) {
  switch (f) {
    case g::fmt::R8G8B8: return u"24 bit";
    case g::fmt::A8R8G8B8:
    case g::fmt::X8R8G8B8: return u"32 bit";
    case g::fmt::R5G6B5:
    case g::fmt::X1R5G5B5:
    case g::fmt::A4R4G4B4: return u"16 bit";
    default: return u"unknown";
  }
}

const char16_t* PoolName(u32 pool) {
  switch (pool) {
    case 0: return u"Default";
    case 1: return u"Managed";
    case 2: return u"SystemMem";
    case 3: return u"Scratch";
    default: return u"unknown";
  }
}

// The setting is 0 for a window, otherwise the display format itself.
const char16_t* ScreenModeName(u32 screen) {
  switch (screen) {
    case 0: return u"Windowed";
    case g::fmt::X8R8G8B8: return u"Full screen 32 bit (X8R8G8B8)";
    case g::fmt::R5G6B5: return u"Full screen 16 bit (R5G6B5)";
    case g::fmt::X1R5G5B5: return u"Full screen 16 bit (X1R5G5B5)";
    default: return u"unknown";
  }
}

// The setting numbers are those CanUseTextureFilter tests; from 2 on, setting n stands for
// anisotropy 2^(n-1).
const char16_t* TextureFilterName(u32 setting) {
  static const char16_t* const kNames[] = {u"Point", u"Linear", u"Anisotropic x2", u"Anisotropic x4",
                                           u"Anisotropic x8", u"Anisotropic x16", u"Anisotropic x32"};
  return setting < 7 ? kNames[setting] : u"unknown";
}

// Indexed by the same setting as TextureFilterName, so the two tables must stay in the same order.
const char16_t* TextureFilterNameJ(u32 setting) {
  static const char16_t* const kNames[] = {u"なし", u"バイリニア", u"異方性 x2", u"異方性 x4",
                                           u"異方性 x8", u"異方性 x16", u"異方性 x32"};
  return setting < 7 ? kNames[setting] : u"unknown";
}

// Indexed directly by multisample type. Type 1 has no sample count to show, and
// AddMultisampleTypes never offers it.
const char16_t* AntiAliasName(u32 type) {
  static const char16_t* const kNames[] = {u"なし", u"Unknown", u"x2",  u"x3",  u"x4",  u"x5",  u"x6",  u"x7",  u"x8",
                                           u"x9",   u"x10",     u"x11", u"x12", u"x13", u"x14", u"x15", u"x16"};
  return type <= 16 ? kNames[type] : u"Unknown";
}

// Doubles as a ranking: GetDisplayFormat prefers the lowest index, so reordering these changes
// which format it picks.
i32 ScreenModeIndex(D3DFORMAT f) {
  switch (f) {
    case g::fmt::X8R8G8B8: return 0;
    case g::fmt::R5G6B5: return 1;
    case g::fmt::X1R5G5B5: return 2;
    default: return -1;
  }
}

// Tells whether a device with these filter caps can do a filter setting. Point and linear need the
// cap for both magnification and minification.
bool CanUseTextureFilter(u32 setting, u32 caps, u32 maxAnisotropy) {
  if (setting == 0) return (caps & g::caps::FilterMagPoint) && (caps & g::caps::FilterMinPoint);
  if (setting == 1) return (caps & g::caps::FilterMagLinear) && (caps & g::caps::FilterMinLinear);
  if (setting <= 6) {
    // Setting 4 needs 1 << 3 = 8, that is anisotropy x8. Magnification only has to be linear here.
    const u32 need = 1u << (setting - 1);
    return (caps & g::caps::FilterMagLinear) && (caps & g::caps::FilterMinAnisotropic) && maxAnisotropy >= need;
  }
  return false;
}

// The check Enumerate uses when the caller passes none.
bool AcceptAllCaps(const g::Caps*, u32) { return true; }

// ---- CDeviceModeInfo ----

void CDeviceModeInfo::Set(D3DFORMAT format, bool fullScreen) {
  format_ = format;
  fullScreen_ = fullScreen;
}

// Keeps the list free of duplicates: a known format returns its old index. New ones go to the end,
// so indices handed out earlier stay valid.
i32 CDeviceModeInfo::AddTextureFormat(D3DFORMAT f) {
  const i32 i = FindTextureFormat(f);
  if (i >= 0) return i;
  textureFormats_.push_back(f);
  return static_cast<i32>(textureFormats_.size() - 1);
}

// Works like AddTextureFormat; repeated enumeration of the same mode therefore adds nothing.
i32 CDeviceModeInfo::AddMultisampleType(u32 t) {
  const i32 i = FindMultisampleType(t);
  if (i >= 0) return i;
  multisampleTypes_.push_back(t);
  return static_cast<i32>(multisampleTypes_.size() - 1);
}

D3DFORMAT CDeviceModeInfo::GetTextureFormatAt(u32 index) const {
  if (index >= textureFormats_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return textureFormats_[index];
}

// The 0 returned for a bad index is also a type the list can hold, so check the index beforehand
// instead of testing the result.
u32 CDeviceModeInfo::GetMultisampleTypeAt(u32 index) const {
  if (index >= multisampleTypes_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return multisampleTypes_[index];
}

i32 CDeviceModeInfo::FindTextureFormat(D3DFORMAT f) const {
  auto it = std::find(textureFormats_.begin(), textureFormats_.end(), f);
  return it == textureFormats_.end() ? -1 : static_cast<i32>(it - textureFormats_.begin());
}

i32 CDeviceModeInfo::FindMultisampleType(u32 t) const {
  auto it = std::find(multisampleTypes_.begin(), multisampleTypes_.end(), t);
  return it == multisampleTypes_.end() ? -1 : static_cast<i32>(it - multisampleTypes_.begin());
}

// ---- CDeviceInfo ----

void CDeviceInfo::SetAdapter(u32 ordinal, const g::AdapterIdentifier* identifier) {
  adapter_ = ordinal;
  // Without an identifier the one already stored is kept.
  if (identifier) identifier_ = *identifier;
}

// Picks the list for HAL or REF. Any other type is logged and gives null, which the callers turn
// into -1, 0, false or null.
const std::list<CDeviceModeInfo>* CDeviceInfo::Modes(u32 type) const {
  if (type == kHal) return &halModes_;
  if (type == kRef) return &refModes_;
  TraceLog(LW_HERE, kTraceError, u"error");
  return nullptr;
}

// Dropping const is allowed because this is reached only through a non-const object; it saves a
// second copy of the selection.
std::list<CDeviceModeInfo>* CDeviceInfo::GetModeList(u32 type) { return const_cast<std::list<CDeviceModeInfo>*>(Modes(type)); }

bool CDeviceInfo::IsPixelShaderOk(u32 type) const {
  if (type == kHal) return halPixelShaderOk_;
  if (type == kRef) return refPixelShaderOk_;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

bool CDeviceInfo::IsVertexShaderOk(u32 type) const {
  if (type == kHal) return halVertexShaderOk_;
  if (type == kRef) return refVertexShaderOk_;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

bool CDeviceInfo::IsMipmapOk(u32 type) const {
  if (type == kHal) return halMipmapOk_;
  if (type == kRef) return refMipmapOk_;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

void CDeviceInfo::SetPixelShaderOk(u32 type, bool v) {
  if (type == kHal) halPixelShaderOk_ = v;
  else if (type == kRef) refPixelShaderOk_ = v;
  else TraceLog(LW_HERE, kTraceError, u"error");
}

void CDeviceInfo::SetVertexShaderOk(u32 type, bool v) {
  if (type == kHal) halVertexShaderOk_ = v;
  else if (type == kRef) refVertexShaderOk_ = v;
  else TraceLog(LW_HERE, kTraceError, u"error");
}

void CDeviceInfo::SetMipmapOk(u32 type, bool v) {
  if (type == kHal) halMipmapOk_ = v;
  else if (type == kRef) refMipmapOk_ = v;
  else TraceLog(LW_HERE, kTraceError, u"error");
}

void CDeviceInfo::SetHalTextureFilterCaps(u32 caps, u32 maxAnisotropy) {
  halFilterCaps_ = caps;
  halMaxAnisotropy_ = maxAnisotropy;
}

void CDeviceInfo::SetRefTextureFilterCaps(u32 caps, u32 maxAnisotropy) {
  refFilterCaps_ = caps;
  refMaxAnisotropy_ = maxAnisotropy;
}

// Filter caps are kept per device type, so the same setting may be usable on HAL and not on REF.
bool CDeviceInfo::CanUseHalTextureFilter(u32 setting) const {
  return CanUseTextureFilter(setting, halFilterCaps_, halMaxAnisotropy_);
}

bool CDeviceInfo::CanUseRefTextureFilter(u32 setting) const {
  return CanUseTextureFilter(setting, refFilterCaps_, refMaxAnisotropy_);
}

// Position of the mode in its type's list, or -1. Format and the full-screen flag form the key
// together, so one format can appear twice, once windowed and once full screen.
i32 CDeviceInfo::FindMode(u32 type, D3DFORMAT format, bool fullScreen) const {
  const auto* modes = Modes(type);
  if (!modes) return -1;
  i32 i = 0;
  for (const auto& m : *modes) {
    if (m.GetFormat() == format && m.IsFullScreen() == fullScreen) return i;
    ++i;
  }
  return -1;
}

// Returns the existing position for a known pair, so modes that differ only in size or refresh
// rate share one entry.
i32 CDeviceInfo::AddMode(u32 type, D3DFORMAT format, bool fullScreen) {
  auto* modes = GetModeList(type);
  if (!modes) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  const i32 found = FindMode(type, format, fullScreen);
  if (found >= 0) return found;
  modes->emplace_back();
  modes->back().Set(format, fullScreen);
  return static_cast<i32>(modes->size() - 1);
}

u32 CDeviceInfo::GetModeCount(u32 type) const {
  const auto* modes = Modes(type);
  return modes ? static_cast<u32>(modes->size()) : 0;
}

CDeviceModeInfo* CDeviceInfo::GetModeAt(u32 type, u32 index) {
  auto* modes = GetModeList(type);
  if (!modes || index >= modes->size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto it = modes->begin();
  // The list is walked from the start. Its nodes do not move, so the returned pointer survives
  // later AddMode calls.
  std::advance(it, index);
  return &*it;
}

// Best ranked format among the type's modes, windowed and full screen alike; 0 when there are none
// or none has a rank.
D3DFORMAT CDeviceInfo::GetDisplayFormat(u32 type) const {
  const auto* modes = Modes(type);
  if (!modes) return 0;
  D3DFORMAT best = 0;
  // Larger than any index ScreenModeIndex returns, so the first ranked format is always taken.
  i32 bestIndex = 99;
  for (const auto& m : *modes) {
    const i32 i = ScreenModeIndex(m.GetFormat());
    if (i >= 0 && i < bestIndex) {
      bestIndex = i;
      best = m.GetFormat();
    }
  }
  return best;
}

bool CDeviceInfo::HasFullScreenMode(u32 type) const {
  const auto* modes = Modes(type);
  if (!modes) return false;
  for (const auto& m : *modes)
    if (m.IsFullScreen()) return true;
  return false;
}

bool CDeviceInfo::HasWindowedMode(u32 type) const {
  const auto* modes = Modes(type);
  if (!modes) return false;
  for (const auto& m : *modes)
    if (!m.IsFullScreen()) return true;
  return false;
}

// Keeps the size that exceeds the requested rw x rh by little; returns true when w x h was taken.
// Sizes too small on either side are refused.
bool CDeviceInfo::UpdateBestSize(u32 rw, u32 rh, u32 w, u32 h) {
  if (w < rw || h < rh) return false;
  // The kept size must cover the request, or the unsigned subtractions below would wrap. The last
  // test covers a request of 0 x 0 while nothing is kept yet.
  if (bestWidth_ >= rw && bestHeight_ >= rh && (bestWidth_ | bestHeight_) != 0) {
    const u32 nx = w - rw, ny = h - rh, kx = bestWidth_ - rw, ky = bestHeight_ - rh;
    // Surpluses are compared smaller with smaller and larger with larger. For 640x480, a kept
    // 800x600 has 120 and 160 and beats 1024x768 with 288 and 384. If the new size is better in
    // just one of the two it replaces the old, so the order of calls can matter.
    if (std::min(kx, ky) <= std::min(nx, ny) && std::max(kx, ky) <= std::max(nx, ny)) return false;
  }
  bestWidth_ = w;
  bestHeight_ = h;
  return true;
}

// ---- CDeviceInfoList ----

CDeviceInfoList& TheDeviceInfoList() {
  // Built on the first call and shared by all callers.
  static CDeviceInfoList list;
  return list;
}

// The pointer is good until the next Enumerate, which clears the list.
CDeviceInfo* CDeviceInfoList::GetAt(u32 index) {
  if (index >= entries_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto it = entries_.begin();
  std::advance(it, index);
  return &*it;
}

// Searches by adapter ordinal, which need not equal the list index: Enumerate skips unusable
// adapters, so adapter 1 may be entry 0.
CDeviceInfo* CDeviceInfoList::FindByAdapter(u32 adapter) {
  for (auto& e : entries_)
    if (e.GetAdapterOrdinal() == adapter) return &e;
  return nullptr;
}

// Compares all 16 bytes; the first match wins. No match, or a null identifier, gives null.
CDeviceInfo* CDeviceInfoList::FindByDeviceIdentifier(const u8 identifier[16]) {
  if (!identifier) return nullptr;
  for (auto& e : entries_)
    if (std::memcmp(e.identifier_.deviceIdentifier, identifier, 16) == 0) return &e;
  return nullptr;
}

namespace {

void AddTextureFormats(g::System* d3d, u32 adapter, u32 type, D3DFORMAT adapterFormat, CDeviceModeInfo* mode) {
  for (D3DFORMAT f : {g::fmt::A4R4G4B4, g::fmt::A8R8G8B8}) {
    const auto dt = static_cast<g::DeviceType>(type);
    // A format is listed only if it works both as a plain texture and as a render target texture.
    if (Succeeded(d3d->CheckDeviceFormat(adapter, dt, adapterFormat, 0, g::ResourceType::Texture, f)) &&
        Succeeded(d3d->CheckDeviceFormat(adapter, dt, adapterFormat, g::usage::RenderTarget, g::ResourceType::Texture, f)))
      mode->AddTextureFormat(f);
  }
}

// Lists a multisample type only if both the colour format and the D16 depth format support it,
// windowed and full screen, whichever kind of mode is being filled.
void AddMultisampleTypes(g::System* d3d, u32 adapter, u32 type, D3DFORMAT format, CDeviceModeInfo* mode) {
  const auto dt = static_cast<g::DeviceType>(type);
  for (u32 t = 0; t <= 16; ++t) {
    if (t == 1) continue;
    bool ok = true;
    for (bool windowed : {true, false}) {
      // Once one check has failed, `ok` short-circuits the remaining queries for this type.
      ok = ok && Succeeded(d3d->CheckDeviceMultiSampleType(adapter, dt, format, windowed, t, nullptr)) &&
           Succeeded(d3d->CheckDeviceMultiSampleType(adapter, dt, g::fmt::D16, windowed, t, nullptr));
    }
    if (ok) mode->AddMultisampleType(t);
  }
}

}  // namespace

// Fills the entry's mode lists for one adapter. desktopFormat_ must already be set, since it is
// the first format asked for.
void CDeviceInfoList::EnumerateModes(g::System* d3d, u32 adapter, u32 width, u32 height, CDeviceInfo* entry) {
  // Position 0 stands for windowed use, the other three for full screen. A desktop format of
  // X8R8G8B8 is therefore visited twice and can yield one windowed and one full-screen entry.
  const D3DFORMAT formats[4] = {entry->desktopFormat_, g::fmt::X1R5G5B5, g::fmt::R5G6B5, g::fmt::X8R8G8B8};
  for (u32 index = 0; index < 4; ++index) {
    const D3DFORMAT f = formats[index];
    const u32 count = d3d->GetAdapterModeCount(adapter, f);
    for (u32 n = 0; n < count; ++n) {
      g::DisplayMode mode;
      if (d3d->EnumAdapterModes(adapter, f, n, &mode) != hr::Ok) continue;
      // Full-screen modes must have exactly the requested size; in the desktop format every size
      // passes, which gives UpdateBestSize its choice.
      if (index != 0 && (mode.width != width || mode.height != height)) continue;
      // Asked for HAL only, but a failure drops the mode for both device types.
      if (Failed(d3d->CheckDeviceFormatConversion(adapter, g::DeviceType::Hal, f, f))) {
        TraceLog(LW_HERE, kTraceInfo, u"adapter=%u, fomrt=%u(%s) : StretchRect not available.\n", adapter, index,
                 FormatBitDepthName(mode.format));
        continue;
      }
      entry->UpdateBestSize(width, height, mode.width, mode.height);
      // The same format comes round again for each matching size and refresh rate; AddMode then
      // returns the existing entry and the two helpers add no duplicates.
      for (u32 type : {kHal, kRef}) {
        const i32 at = entry->AddMode(type, mode.format, index != 0);
        CDeviceModeInfo* m = at >= 0 ? entry->GetModeAt(type, static_cast<u32>(at)) : nullptr;
        if (!m) {
          TraceLog(LW_HERE, kTraceError, u"error");
          continue;
        }
        AddTextureFormats(d3d, adapter, type, mode.format, m);
        AddMultisampleTypes(d3d, adapter, type, mode.format, m);
      }
    }
  }
}

// Rebuilds the list from scratch, so pointers from earlier lookups become invalid. A null d3d
// leaves the list empty and still returns Ok, as does a run in which no adapter qualifies.
HRESULT CDeviceInfoList::Enumerate(g::System* d3d, u32 width, u32 height, u32 psVersion, u32 vsVersion,
                                   CapsCheck check, u32 user) {
  if (!check) check = AcceptAllCaps;
  entries_.clear();
  if (!d3d) return hr::Ok;
  const u32 adapters = d3d->GetAdapterCount();
  for (u32 a = 0; a < adapters; ++a) {
    CDeviceInfo info;
    g::AdapterIdentifier id;
    if (Failed(d3d->GetAdapterIdentifier(a, 0, &id))) {
      TraceLog(LW_HERE, kTraceError, u"error");
      continue;
    }
    g::DisplayMode desktop;
    d3d->GetAdapterDisplayMode(a, &desktop);
    // Has to come before EnumerateModes, which reads it.
    info.desktopFormat_ = desktop.format;
    EnumerateModes(d3d, a, width, height, &info);
    info.SetAdapter(a, &id);
    for (u32 type : {kHal, kRef}) {
      g::Caps caps;
      // If the caps cannot be read, this type's flags and filter caps keep the values `info`
      // started with; the other type is still tried.
      if (d3d->GetDeviceCaps(a, static_cast<g::DeviceType>(type), &caps) != hr::Ok) continue;
      const bool usable = check(&caps, user);
      if (type == kHal) {
        info.halUsable_ = usable;
        info.SetHalTextureFilterCaps(caps.textureFilterCaps, caps.maxAnisotropy);
        info.hardwareTnL_ = (caps.devCaps & g::caps::DevHwTransformAndLight) != 0;
      } else {
        info.refUsable_ = usable;
        info.SetRefTextureFilterCaps(caps.textureFilterCaps, caps.maxAnisotropy);
      }
      // Shader versions carry the major number above the minor one, so a plain comparison orders
      // them correctly.
      info.SetPixelShaderOk(type, caps.pixelShaderVersion >= psVersion);
      info.SetVertexShaderOk(type, caps.vertexShaderVersion >= vsVersion);
      info.SetMipmapOk(type, (caps.textureCaps & g::caps::TextureMipMap) != 0);
    }
    // One usable device type is enough, and the modes of both were collected before the caps were
    // checked. An entry can thus list modes for a type whose usable flag is false.
    if (info.halUsable_ || info.refUsable_) entries_.push_back(info);
  }
  return hr::Ok;
}
