#pragma once
// CGraphics: the program's one graphics device, with its owner lock, the
// reset list of video-memory resources, the video textures and surfaces it
// creates, device-loss recovery and screen-mode changes, and the captures of
// the back buffer into texture and surface objects.
//
// Everything that draws runs on the thread that created the device; the
// owner lock guards the object's fields against the background worker.
#include <functional>

#include "Common/DirectGraphics/OwnerLock.h"
#include "Common/DirectGraphics/VideoMemRes.h"
#include "Lib/app/LinkList.h"
#include "platform/gfx/Device.h"

class CSurface;
class CTexture;
class CVTexture;
class CSTexture;
class CVSurface;

using D3DFORMAT = plat::gfx::Format;
using COLORREF = u32;

// Program result codes of the graphics objects.
constexpr HRESULT kHrWrongThread = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT kHrNoDevice = static_cast<HRESULT>(0x80040203u);
// A requested format that stands for another: the start-up texture format
// (textures) or the back-buffer format (surfaces; textures with -1).
constexpr D3DFORMAT kFormatBackBuffer = 0xFFFFFFFFu;

// Bytes per pixel and channel masks of a format.
struct PixelFormatDesc {
  u32 bytesPerPixel = 0;
  u32 redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};
// False (and bytes 0) for formats outside the table, A1R5G5B5 included.
bool PixelFormatMasks(D3DFORMAT format, PixelFormatDesc* out);
// Sampler values of a texture-filter setting 0..6; E_INVALIDARG above.
HRESULT TextureFilterSettings(u32 setting, u32* magFilter, u32* minFilter, u32* maxAnisotropy);

struct WindowStyle {
  u32 style = 0;
  u32 exStyle = 0;
};
constexpr u32 kWsCaption = 0x00C00000;  // a title bar with its frame
constexpr u32 kWsExTopmost = 0x8;

// What the device needs of the window layer; the shell installs it. Without
// it nothing is moved and the background is solid black.
struct GraphicsWindowHooks {
  // Places and styles the window for a screen mode: mode 0 a window whose
  // client area is width x height at (x, y), mode 1 the whole screen.
  void (*applyWindowMode)(plat::gfx::WindowRef window, u32 mode, const WindowStyle& style, i32 x, i32 y, u32 width,
                          u32 height, bool show) = nullptr;
  // The window's background: a COLORREF when it is a solid colour.
  bool (*backgroundColor)(plat::gfx::WindowRef window, COLORREF* color) = nullptr;
  // The wait cursor on or off around screen-mode changes.
  void (*waitCursor)(bool on) = nullptr;
};
void SetGraphicsWindowHooks(const GraphicsWindowHooks& hooks);
const GraphicsWindowHooks& GetGraphicsWindowHooks();

using DeviceCallback = bool (*)(CGraphics* graphics, u32 user);

class CGraphics {
 public:
  // State flag bits.
  static constexpr u32 kResetting = 0x1;
  static constexpr u32 kDeviceLost = 0x2;
  static constexpr u32 kResetDone = 0x4;
  static constexpr u32 kEvictPending = 0x8;

  CGraphics();
  virtual ~CGraphics();
  CGraphics(const CGraphics&) = delete;
  CGraphics& operator=(const CGraphics&) = delete;

  // ---- the device ----
  HRESULT CreateDevice(plat::gfx::System* d3d, u32 adapter, plat::gfx::DeviceType type, plat::gfx::WindowRef window,
                       u32 behaviour, plat::gfx::PresentParams* params, D3DFORMAT windowedFormat,
                       D3DFORMAT fullScreenFormat, u32 fullScreenWidth, u32 fullScreenHeight, D3DFORMAT textureFormat,
                       u32 textureFilter, bool mipmaps, u32 multisampleType, bool windowedOnly);
  void Destroy();
  bool SetWindowStyle(u32 mode, const WindowStyle& style);
  void SetWindowPosition(i32 x, i32 y);
  void ApplyWindowMode(plat::gfx::WindowRef window, u32 mode, u32 width, u32 height, bool show);
  bool IsOwnerThread();
  HRESULT BeginScene();
  HRESULT EndScene();
  HRESULT TestCooperativeLevel();
  HRESULT Clear();
  void SetClearColor(u8 red, u8 green, u8 blue);
  void SetClearColorRef(COLORREF color);
  void SetClearColorValue(u32 argb);
  HRESULT GetClearColor(u8* red, u8* green, u8* blue);
  HRESULT GetClearColorValue(u32* argb);
  HRESULT GetClearColorRef(COLORREF* color);
  HRESULT Present(const Rect* src, const Rect* dst, plat::gfx::WindowRef window, const void* dirty, bool keepAspect);
  void RestoreDefaultStates();
  HRESULT SetSoftwareVertexProcessing(bool on);
  bool IsHardwareVertexProcessing();
  HRESULT SetMultisampleAntialias(bool on);
  HRESULT SetPointFilter(u32 stage);
  HRESULT RestoreSamplerFilters(u32 stage);
  HRESULT SetMipFilter(u32 stage, bool enable);
  bool IsMipmapDisabled() const { return !mipmaps_; }
  bool SetFullViewport();
  void SetDefaultProjection();
  bool IsVSyncEnabled();
  // `part`, when given, limits the copy to that rectangle of the screen (the
  // same rectangle of the destination); the rest of the destination keeps what
  // it held. Copies that go through the surface loader take the whole screen.
  HRESULT CaptureBackBuffer(plat::gfx::Surface* destination, const Rect* part = nullptr);
  HRESULT CaptureBackBufferD3DX(plat::gfx::Surface* destination);
  D3DFORMAT ResolveTextureFormat(D3DFORMAT f);
  D3DFORMAT ResolveSurfaceFormat(D3DFORMAT f);
  // Debug text is not drawn on this platform.
  HRESULT DrawDebugText(i32 x, i32 y, u32 textColor, u32 backColor, const char16_t* text);

  // Fields other parts read directly.
  plat::gfx::Device* GetDevice() const { return device_; }
  u32 GetStateFlags();
  void ClearResetDone();
  bool IsWindowedOnly() const { return windowedOnly_; }
  u32 GetScreenMode() const { return screenMode_; }
  const plat::gfx::PresentParams& GetPresentParams() const { return params_; }
  const plat::gfx::Caps& GetDeviceCaps() const { return caps_; }
  // Whether the device takes textures whose side is not a power of two.
  bool TakesAnySideOfTexture() const { return (caps_.textureCaps & plat::gfx::caps::TexturePow2) == 0; }
  const plat::gfx::AdapterIdentifier& GetAdapterIdentifier() const { return identifier_; }
  u32 GetMultisampleType() const { return multisampleType_; }
  u32 GetWindowedWidth() const { return windowedWidth_; }
  u32 GetWindowedHeight() const { return windowedHeight_; }
  CVSurface* GetRenderTargetSurface() const { return renderTarget_; }

  // ---- the reset list ----
  HRESULT RegisterVideoMemRes(CVideoMemRes* res);
  HRESULT UnregisterVideoMemRes(CVideoMemRes* res);
  bool IsRegisteredVideoMemRes(CVideoMemRes* res);
  void RemoveFromResetList(CVideoMemRes* res);
  void ClearResetList();
  // Whether a registered resource is one of the video textures or surfaces
  // this object made (those are released through their own lists).
  bool IsVideoObject(CVideoMemRes* res);
  void SetEvictPending(bool pending);

  // ---- video textures and surfaces, loss and recovery ----
  HRESULT CreateVideoTexture(CVTexture** out, u32 size, u32 levels, D3DFORMAT format, bool renderTarget,
                             const char16_t* name);
  HRESULT CreateVideoTextureFor(CVTexture** out, CSTexture* source, u32 levels, bool renderTarget,
                                const char16_t* name, bool uploadNow);
  bool ReleaseVideoTexture(CVTexture* texture);
  void ReleaseAllVideoTextures();
  bool HasVideoTexture(CVTexture* texture);
  HRESULT CreateVideoSurface(CVSurface** out, u32 width, u32 height, D3DFORMAT format, bool renderTarget,
                             bool lockable, const char16_t* name);
  HRESULT CreateRenderTargetSurface(CVSurface** out, u32 width, u32 height, D3DFORMAT format, const char16_t* name);
  HRESULT CreateDepthStencilSurface(CVSurface** out, u32 width, u32 height, D3DFORMAT format, const char16_t* name);
  bool ReleaseVideoSurface(CVSurface* surface);
  void ReleaseAllVideoSurfaces();
  bool HasVideoSurface(CVSurface* surface);
  HRESULT CheckDevice(bool force);
  HRESULT ChangeScreenMode(u32 mode, bool keepWindow);
  bool SetDeviceCallbacks(DeviceCallback lost, DeviceCallback reset, u32 user);
  bool ReleaseDeviceObjects();
  bool RestoreDeviceObjects();
  HRESULT ResolveMultisample();
  HRESULT ProcessPendingEvictions();

  // ---- captures into texture and surface objects ----
  HRESULT CaptureBackBufferToTexture(CTexture* texture, const Rect* part = nullptr);
  HRESULT CaptureBackBufferD3DXToTexture(CTexture* texture);
  HRESULT CaptureBackBufferToSurface(CSurface* surface);
  HRESULT CaptureBackBufferD3DXToSurface(CSurface* surface);

  OwnerLockState& LockState() { return lock_; }
  static OwnerLockClass& LockClass();

 private:
  struct NeverBefore {
    bool operator()(const void*, const void*) const { return false; }
  };
  bool BuildPresentParams(u32 mode, plat::gfx::PresentParams* params);
  void ClearToWindowBackground();
  void DisableMultisampleAntialias();
  HRESULT CreateMultisampleTarget();
  void ReleaseMultisampleTarget();
  HRESULT TakeCaptureSource(plat::gfx::Surface** out);
  HRESULT NewVideoSurface(CVSurface** out, const std::function<HRESULT(CVSurface*)>& create, u32 width, u32 height,
                          D3DFORMAT format, bool renderTarget, bool lockable, bool sampleLine, const char16_t* name);
  HRESULT FinishVideoSurface(CVSurface* s, HRESULT created, u32 width, u32 height, D3DFORMAT format, bool renderTarget,
                             bool lockable, bool sampleLine, const char16_t* name);

  OwnerLockState lock_;
  plat::gfx::WindowRef window_ = nullptr;
  u32 deviceThread_ = OwnerLockState::kNoOwner;
  plat::gfx::Device* device_ = nullptr;
  plat::gfx::PresentParams params_;
  D3DFORMAT windowedFormat_ = 0, fullScreenFormat_ = 0;
  u32 windowedWidth_ = 0, windowedHeight_ = 0, fullScreenWidth_ = 0, fullScreenHeight_ = 0;
  u32 adapter_ = 0xFFFFFFFFu;
  bool hardwareVp_ = false;
  bool mipmaps_ = false;
  bool windowedOnly_ = false;
  WindowStyle styles_[2];
  i32 windowX_ = 0, windowY_ = 0;
  u32 screenMode_ = 0;
  plat::gfx::AdapterIdentifier identifier_;
  plat::gfx::Caps caps_;
  u32 stateFlags_ = 0;
  D3DFORMAT textureFormat_ = 0;
  u32 magFilter_ = 0, minFilter_ = 0, maxAnisotropy_ = 0;
  u32 multisampleType_ = 0;
  plat::gfx::Surface* heldBackBuffer_ = nullptr;
  plat::gfx::Surface* heldDepth_ = nullptr;
  CVSurface* renderTarget_ = nullptr;
  CVSurface* depthSurface_ = nullptr;
  CLinkList<CVTexture*, CVTexture*> videoTextures_;
  CLinkList<CVSurface*, CVSurface*> videoSurfaces_;
  CLinkList<const void*, CVideoMemRes*, NeverBefore> resetList_;
  DeviceCallback lostCallback_;
  DeviceCallback resetCallback_;
  u32 callbackUser_ = 0;
  plat::gfx::StateBlock* defaultStates_ = nullptr;
  u32 clearColor_ = 0xFF000000u;
};

// The program's one graphics object.
CGraphics& TheGraphics();

// Projection helpers for the 1280x720 screen (row vectors, left-handed).
namespace xm = plat::gfx::xmath;
xm::Matrix4* ScreenTransformMatrix(xm::Matrix4* out, const xm::Matrix4& a, const xm::Matrix4& b);
xm::Vec3* ProjectToScreen(xm::Vec3* out, bool* inFront, const xm::Vec3& point, float width, float height,
                          const xm::Matrix4& view, const xm::Matrix4& projection);
xm::Matrix4* ScreenUnprojectMatrix(xm::Matrix4* out, float width, float height, const xm::Matrix4& view,
                                   const xm::Matrix4& projection);
xm::Vec3* ScreenToWorld(xm::Vec3* out, float x, float y, float z, float width, float height, const xm::Matrix4& view,
                        const xm::Matrix4& projection);
HRESULT ScreenPointToRay(xm::Vec3* origin, xm::Vec3* direction, float x, float y, float width, float height,
                         const xm::Matrix4& view, const xm::Matrix4& projection);
