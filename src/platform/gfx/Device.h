#pragma once
// The software graphics device: reference-counted objects (surfaces,
// textures, state blocks, vertex buffers), the device with its state store,
// drawing, copies and the simulated device loss, and the system object that
// enumerates adapters and creates devices.
//
// Threading: drawing and state calls belong to the device's thread (the
// callers check that). Creating, locking and releasing system-memory
// resources is safe on any thread; the registry of resources is guarded.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/XMath.h"

namespace plat::gfx {

class Device;
class Texture;
class System;
struct FrameRecord;
struct DrawCache;
struct DrawSetup;

// A value no pixel block has had before: surfaces and textures take a new
// one whenever their pixels may have changed, so two equal versions mean the
// same pixels (also across a surface freed and another made at its address).
u64 NextPixelVersion();
namespace raster {
class PixelProgram;
}

// Intrusive reference counting; a new object starts with one reference.
class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual u32 AddRef();
  virtual u32 Release();
  u32 RefCount() const { return refs_.load(); }

 protected:
  Object() = default;
  virtual ~Object() = default;

 private:
  std::atomic<u32> refs_{1};
};

// Holds one reference. `Out()` releases what is held and gives the address
// that a creating call fills with a new reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  static Ref Share(T* p) {
    if (p) p->AddRef();
    return Adopt(p);
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(const Ref& o) {
    if (this != &o) {
      if (o.p_) o.p_->AddRef();
      Reset();
      p_ = o.p_;
    }
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~Ref() { Reset(); }
  void Reset() {
    if (p_) {
      T* p = p_;
      p_ = nullptr;
      p->Release();
    }
  }
  T** Out() {
    Reset();
    return &p_;
  }
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

enum class ObjectKind : u32 { Surface, Texture, StateBlock, VertexBuffer, RenderTarget, DepthStencil, Effect };

// A resource belongs to one device and one pool. Default-pool resources are
// registered so that Reset can refuse while any of them is alive.
//
// Resources do not keep their device alive (that would make a cycle with the
// device's own bindings); a device that goes away first leaves them orphaned
// and they refuse device work from then on.
class Resource : public Object {
 public:
  // Null once the device is gone.
  Device* OwnerDevice() const { return device_; }
  Pool GetPool() const { return pool_; }
  ObjectKind Kind() const { return kind_; }

 protected:
  Resource(Device* device, ObjectKind kind, Pool p, bool tracked);
  ~Resource() override;
  virtual void Orphan() { device_ = nullptr; }
  // A default-pool object that has let go of its device state for a reset
  // (an effect told of the loss) does not keep Reset from working.
  virtual bool ReleasedForReset() const { return false; }

 private:
  Device* device_;
  ObjectKind kind_;
  Pool pool_;
  bool tracked_;
  u64 bytes_ = 0;
  friend class Device;
};

class Surface : public Resource {
 public:
  u32 AddRef() override;
  u32 Release() override;
  HRESULT GetDesc(SurfaceDesc* out) const;
  // Refused (InvalidCall) for surfaces that cannot be locked, a second lock,
  // or a rectangle outside the surface; DeviceLost for default-pool surfaces
  // while the device is lost.
  HRESULT LockRect(LockedRect* out, const Rect* r, u32 flags);
  HRESULT UnlockRect();
  HRESULT GetDevice(Device** out);
  // No drawing context exists on this platform.
  HRESULT GetDC(void** dc);
  HRESULT ReleaseDC(void* dc);
  // The texture this surface is a level of, or null.
  Texture* Container() const { return container_; }
  bool IsLocked() const { return locked_; }
  // Gives the memory of pixels that are drawn anew before anyone reads them
  // back: the surface then reads as zero, as when it was made, and costs
  // memory again only where it is written. InvalidCall while locked;
  // OutOfMemory, with the pixels as they were, when memory runs out.
  HRESULT DiscardPixels();

  // Device-internal access to the pixels. A texture level can hold the same
  // block as the level it was uploaded from (or into); writing goes through
  // WritePixels, which first gives the surface a block of its own.
  const PixelBuffer& Pixels() const { return *pixels_; }
  PixelBuffer& WritePixels() {
    Touch();
    if (pixels_->IsShared()) Unshare();
    return *pixels_;
  }
  // Changes with every write of the pixels (see NextPixelVersion).
  u64 Version() const { return version_.load(std::memory_order_relaxed); }
  void Touch();

 private:
  friend class Device;
  friend class Texture;
  Surface(Device* device, ObjectKind kind, Pool p, bool tracked);
  void Unshare();
  SurfaceDesc desc_;
  PixelBuffer own_;
  PixelBuffer* pixels_ = &own_;
  Texture* container_ = nullptr;
  u32 level_ = 0;
  bool lockable_ = true;
  bool locked_ = false;
  bool lockedForWrite_ = false;
  Rect lockedRect_;
  std::atomic<u64> version_{NextPixelVersion()};
};

class Texture : public Resource {
 public:
  // Auto-generated mipmap chains are hidden: such textures report one level.
  u32 GetLevelCount() const;
  HRESULT GetLevelDesc(u32 level, SurfaceDesc* out) const;
  HRESULT GetSurfaceLevel(u32 level, Surface** out);
  HRESULT LockRect(u32 level, LockedRect* out, const Rect* r, u32 flags);
  HRESULT UnlockRect(u32 level);
  // Null marks the whole texture dirty.
  HRESULT AddDirtyRect(const Rect* r);
  // Surface::DiscardPixels for every level; InvalidCall while one is locked.
  HRESULT DiscardPixels();

  u32 Usage() const { return usage_; }
  u32 StoredLevels() const { return static_cast<u32>(levels_.size()); }
  Surface* Level(u32 i) const { return levels_[i].get(); }
  bool HasDirty() const { return hasDirty_; }
  Rect Dirty() const { return dirty_; }
  // Changes whenever a level's pixels may have changed.
  u64 Version() const { return version_.load(std::memory_order_relaxed); }

 private:
  friend class Device;
  friend class Surface;
  Texture(Device* device, Pool p);
  ~Texture() override;
  void UnionDirty(const Rect& r);
  void RegenerateMips();
  void Orphan() override;
  std::vector<std::unique_ptr<Surface>> levels_;
  u32 usage_ = 0;
  bool hasDirty_ = false;
  Rect dirty_;
  bool uploadedInto_ = false;  // an upload has written this texture
  std::atomic<u64> version_{NextPixelVersion()};
};

class VertexBuffer : public Resource {
 public:
  HRESULT Lock(u32 offset, u32 size, void** bits, u32 flags);
  HRESULT Unlock();
  u32 Size() const { return static_cast<u32>(data_.size()); }

 private:
  friend class Device;
  VertexBuffer(Device* device, Pool p, u32 bytes, u32 fvfCode);
  std::vector<u8> data_;
  u32 fvf_;
};

// Everything a state block holds (render targets excluded, as usual).
struct DeviceState {
  u32 rs[static_cast<size_t>(RS::Count)] = {};
  u32 tss[kMaxStages][static_cast<size_t>(TSS::Count)] = {};
  u32 ss[kMaxStages][static_cast<size_t>(SS::Count)] = {};
  xmath::Matrix4 transforms[static_cast<size_t>(TS::Count)];
  Viewport viewport;
  u32 fvf = 0;
  Ref<Texture> textures[kMaxStages];
};

class StateBlock : public Resource {
 public:
  HRESULT Capture();
  HRESULT Apply();

 private:
  friend class Device;
  explicit StateBlock(Device* device);
  DeviceState state_;
};

// Options of the software system (tests change them).
class Presenter;
using PresenterFactory = std::function<std::unique_ptr<Presenter>(WindowRef window)>;
struct SoftOptions {
  u32 desktopWidth = 1920, desktopHeight = 1080;
  Format desktopFormat = fmt::X8R8G8B8;
  // Null: headless. A factory that makes no presenter fails the device's creation.
  PresenterFactory presenter;
  // Multisample types advertised beside 0.
  std::vector<u32> extraMultisampleTypes;
  u64 textureMemoryBudget = u64{1} << 30;
};

// Shows finished frames: a window, or nothing at all when headless.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual HRESULT Present(const PixelBuffer& backBuffer, const PresentParams& params) = 0;
  // The same, where the back buffer differs from the picture this presenter
  // showed last only inside `changed`: a window can take that part alone
  // without looking for the change over the whole picture.
  virtual HRESULT PresentChanged(const PixelBuffer& backBuffer, const PresentParams& params, const Rect& changed) {
    (void)changed;
    return Present(backBuffer, params);
  }
  virtual void OnReset(const PresentParams&) {}
  // The window lost what it showed: the next picture goes whole.
  virtual void Forget() {}
};

// Counters and test hooks of one device.
struct FrameStats {
  u64 presents = 0;
  u64 scenes = 0;
  u64 draws = 0;
  u64 triangles = 0;
  u64 pixels = 0;
  u64 clears = 0;
  u64 fastQuads = 0;  // quads drawn by the quad path
  u64 spanQuads = 0;  // of those, shaded by a specialised span
  u64 shown = 0;        // presents that reached the presenter
  u64 keptFrames = 0;   // recorded frames whose picture the target already held
  u64 redrawnFrames = 0;  // recorded frames drawn
  u64 partialFrames = 0;  // of those, drawn again only where they changed
  u64 heldCopies = 0;     // copies out of a kept frame's target left out: held already
  u64 retakenCopies = 0;  // copies out of a kept frame's target taken again where it changed only
  u64 shownChanged = 0;   // of the shown presents, those told the one place that changed
  u64 comparedBytes = 0;  // bytes of recorded frames compared with the last one's
};

// How a frame whose drawing was left out is checked: the check mode draws it
// all the same and calls the failure procedure when the picture differs from
// the one the target kept. Tests turn it on; without a procedure a mismatch
// ends the program (the picture on screen would be wrong).
void SetRedrawCheck(bool on);
bool RedrawCheck();
void SetRedrawCheckFailure(std::function<void(const std::string& what)> onFailure);
// Reports a picture the check mode found to differ from the one left out
// (see above); for the users of the device that leave out work of their own.
void ReportRedrawMismatch(const std::string& what);

class Device : public Object {
 public:
  // Lifetime and presentation.
  HRESULT TestCooperativeLevel();
  HRESULT Reset(PresentParams* params);
  HRESULT Present(const Rect* src, const Rect* dst, WindowRef override, const void* dirty);
  HRESULT BeginScene();
  HRESULT EndScene();
  // Without rectangles the current viewport is cleared.
  HRESULT Clear(u32 count, const Rect* rects, u32 flags, Argb color, float z, u32 stencil);
  HRESULT GetDirect3D(System** out);
  HRESULT GetDeviceCaps(Caps* out);
  HRESULT SetDialogBoxMode(bool enable);
  u32 GetAvailableTextureMem();

  // Resources.
  HRESULT CreateTexture(u32 width, u32 height, u32 levels, u32 usageFlags, Format format, Pool p, Texture** out);
  HRESULT CreateOffscreenPlainSurface(u32 width, u32 height, Format format, Pool p, Surface** out);
  HRESULT CreateRenderTarget(u32 width, u32 height, Format format, u32 multisample, u32 quality, bool lockable,
                             Surface** out);
  HRESULT CreateDepthStencilSurface(u32 width, u32 height, Format format, u32 multisample, u32 quality, bool discard,
                                    Surface** out);
  HRESULT CreateVertexBuffer(u32 bytes, u32 usageFlags, u32 fvfCode, Pool p, VertexBuffer** out);
  HRESULT CreateStateBlock(StateBlockType type, StateBlock** out);

  // Targets and copies.
  HRESULT GetBackBuffer(u32 chain, u32 index, u32 type, Surface** out);
  HRESULT GetRenderTarget(u32 index, Surface** out);
  HRESULT SetRenderTarget(u32 index, Surface* s);
  HRESULT GetDepthStencilSurface(Surface** out);
  HRESULT SetDepthStencilSurface(Surface* s);
  HRESULT StretchRect(Surface* src, const Rect* srcRect, Surface* dst, const Rect* dstRect, u32 filterType);
  HRESULT UpdateTexture(Texture* src, Texture* dst);
  HRESULT ColorFill(Surface* s, const Rect* r, Argb color);

  // State.
  HRESULT SetRenderState(RS s, u32 v);
  HRESULT GetRenderState(RS s, u32* v);
  HRESULT SetTextureStageState(u32 stage, TSS s, u32 v);
  HRESULT GetTextureStageState(u32 stage, TSS s, u32* v);
  HRESULT SetSamplerState(u32 sampler, SS s, u32 v);
  HRESULT GetSamplerState(u32 sampler, SS s, u32* v);
  HRESULT SetTexture(u32 stage, Texture* t);
  HRESULT GetTexture(u32 stage, Texture** out);
  HRESULT SetTransform(TS t, const xmath::Matrix4& m);
  HRESULT GetTransform(TS t, xmath::Matrix4* m);
  HRESULT SetViewport(const Viewport& vp);
  HRESULT GetViewport(Viewport* vp);
  HRESULT SetFVF(u32 fvfCode);
  HRESULT GetFVF(u32* fvfCode);
  HRESULT SetVertexShader(std::nullptr_t);
  // The pixel program of an effect pass, or null for the texture stages.
  void SetPixelProgram(const raster::PixelProgram* program) { pixelProgram_ = program; }
  const raster::PixelProgram* GetPixelProgram() const { return pixelProgram_; }
  HRESULT SetSoftwareVertexProcessing(bool on);
  bool GetSoftwareVertexProcessing() const { return softwareVp_; }

  // A frame's clears and draws between BeginFrameRecord and EndFrameRecord
  // are kept instead of drawn. At the end they are drawn, unless they are
  // exactly those of the last recorded frame (same states, the same pixels
  // in every bound texture, the same vertices), that frame began by clearing
  // the whole target, and the target still holds what it drew: then the
  // target is left as it is and EndFrameRecord answers true. Anything that
  // reads or writes pixels in between (a copy, a lock, a pixel program, a
  // change of target) first draws what was kept and the frame goes on
  // drawing at once.
  void BeginFrameRecord();
  bool EndFrameRecord();
  void FlushFrameRecord();
  // Keeping a frame on the calling thread.
  bool IsRecordingFrame() const { return Records(); }
  // Whether the picture the kept frame has drawn so far is the one it had
  // drawn when `asker` last asked (the same clears and draws from a clear
  // of the whole target, reading the same pixels): whatever the asker made
  // from that picture then can serve again. False while no frame is kept
  // or once it is drawn at once; the asking goes into the frame's values.
  bool PictureAsWhenLastAsked(const void* asker);
  // The window lost what it showed (exposed, resized, a new mode): the next
  // Present shows the back buffer even when it has not changed since.
  void ForgetPresented() {
    presented_.valid = false;
    if (presenter_) presenter_->Forget();
  }
  // The back buffer's picture was taken to be shown by other means (dialogs
  // painted over a copy of it): ChangedSinceTaken counts from this picture.
  void NoteTaken();
  // Whether the back buffer changed since NoteTaken, and where: the area of
  // the frames drawn again in one place only since, or the whole target when
  // anything else wrote it (a frame drawn whole, a copy put back, a reset).
  bool ChangedSinceTaken(Rect* area) const;

  // Drawing from caller memory.
  HRESULT DrawPrimitiveUP(PrimitiveType type, u32 count, const void* vertices, u32 stride);
  HRESULT DrawIndexedPrimitiveUP(PrimitiveType type, u32 minIndex, u32 vertexCount, u32 count, const u16* indices,
                                 const void* vertices, u32 stride);

  // What the device was created with.
  const PresentParams& CurrentParams() const { return params_; }
  u32 BehaviourFlags() const { return behaviour_; }

  // ---- test hooks and read-back ----
  class Control {
   public:
    explicit Control(Device* d) : d_(d) {}
    // Loses the device now; it stays lost until AllowReset (or after
    // `tests` cooperative-level tests when SetAutoAllowAfterTests was used).
    void LoseDevice();
    void AllowReset();
    void SetAutoAllowAfterTests(int tests);
    void FailNextResets(int count, HRESULT code);
    void FailNextCreate(HRESULT code, int count = 1);
    void FailNextPresent(HRESULT code, int count = 1);
    void SetTextureMemoryBudget(u64 bytes);
    // Names of the default-pool objects that would make Reset fail.
    std::vector<std::string> LiveDefaultPoolObjects() const;
    const FrameStats& Stats() const;
    // Routes draws through the reference rasteriser only (fast paths off)
    // so that the two can be compared.
    void SetReferenceOnly(bool on);
    // The pixel blocks the device's surfaces and textures hold, each once
    // however many of them share it: what the pixels cost in memory.
    struct PixelBlock {
      const void* start;
      size_t bytes;
      u32 holders;
      // The first holder's size and pool.
      u32 width = 0, height = 0;
      Pool pool = 0;
    };
    std::vector<PixelBlock> PixelBlocks() const;
    u64 PixelBytesHeld() const;

   private:
    Device* d_;
  };
  Control& Testing() { return control_; }

  // Device-internal: registry of resources.
  void Register(Resource* r, u64 bytes);
  void Unregister(Resource* r);
  bool IsLost() const { return loss_ != LossState::Operational; }
  Surface* BackBufferRaw() const { return backBuffer_.Get(); }

 private:
  friend class System;
  friend class SoftSystem;
  friend class Control;
  friend class StateBlock;
  friend class Resource;
  enum class LossState { Operational, Lost, NotReset };

  Device(System* system, const SoftOptions& options);
  ~Device() override;
  HRESULT Initialise(u32 adapter, DeviceType type, WindowRef focus, u32 behaviour, PresentParams* params);
  HRESULT ApplyPresentParams(PresentParams* params);
  void ResetStates();
  bool CheckCreate(u64 bytes, HRESULT* failure);
  HRESULT DrawTriangles(PrimitiveType type, u32 count, const void* vertices, u32 stride, const u16* indices);
  // The resolved states of a draw (kept while they do not change), or null
  // when they cannot be drawn with.
  DrawSetup* ResolveDraw();
  // The checks DrawTriangles and DrawLines make before drawing, for a draw
  // that is kept for later; the size of one vertex.
  HRESULT CheckDraw(u32 stride, u32* vertexSize) const;
  HRESULT ClearNow(u32 count, const Rect* rects, u32 flags, Argb color, float z);
  HRESULT RecordDraw(PrimitiveType type, u32 count, u32 vertexCount, const void* vertices, u32 stride,
                     const u16* indices, u32 indexCount);
  void FlushRecordSlow();
  // Draws the kept commands; `keep` leaves them kept (the frame goes on
  // being recorded).
  void ReplayRecord(bool keep = false);
  // A copy out of the kept frame's target that the destination holds
  // already (see FrameRecord::copy): true when it is left out. Otherwise
  // notes it for the next frame; CopyTaken then notes what it made.
  bool CopyHeldAlready(Surface* src, const Rect& sr, Surface* dst, const Rect& dr, u32 filterType);
  void CopyTaken(const Surface* dst);
  // A copy that is not held but whose source changed in a small place
  // since this slot's copy was taken: taken again there only (see
  // FrameRecord::retaken). True when it was.
  bool RetakeCopyWhereChanged(size_t slot, Surface* src, const Rect& sr, Surface* dst, const Rect& dr,
                              u32 filterType);
  // `only` (inside dr): the destination pixels written, each as the whole
  // copy makes it.
  void CopyNow(Surface* src, const Rect& sr, Surface* dst, const Rect& dr, u32 filterType,
               const Rect* only = nullptr);
  // The check mode's whole copy of the frame drawn so far, set against the
  // pixels `kept` the destination held: whether they are the same. The
  // source's pixels (`shown`) and the three versions are put back after, so
  // the frame goes on as if the copy had not been taken.
  bool WholeCopyGives(Surface* src, const Rect& sr, Surface* dst, const Rect& dr, u32 filterType,
                      const std::vector<u8>& kept, const std::vector<u8>& shown, u64 srcVersion, u64 dstVersion);
  // True when the device takes this call into the frame being kept.
  bool Records() const;
  HRESULT DrawLines(PrimitiveType type, u32 count, const void* vertices, u32 stride, const u16* indices);
  Rect ViewportRect() const;
  // The same without the clip of a kept frame drawn again where it changed.
  Rect ViewportInTarget() const;
  std::vector<std::string> LiveDefaultPoolObjectsNames() const;
  // Tells the host of a state value the device does not draw, once per value.
  template <class NameFn>
  void NoticeUndrawn(u32 key, u32 value, NameFn name);

  System* system_;  // holds a reference
  SoftOptions options_;
  std::unique_ptr<Presenter> presenter_;
  PresentParams params_;
  u32 adapter_ = 0;
  DeviceType type_ = DeviceType::Hal;
  u32 behaviour_ = 0;
  WindowRef focus_ = nullptr;
  bool softwareVp_ = false;
  bool inScene_ = false;

  DeviceState state_;
  // Changes whenever state_ does (a value set to the one it holds changes
  // nothing), so that a draw whose states did not change reuses what the
  // last draw resolved from them.
  u64 stateVersion_ = 1;
  void StateChanged() { ++stateVersion_; }
  // Changes whenever a stage's texture does (tiles of one picture drawn one
  // after another change nothing else).
  u64 textureVersion_ = 1;
  std::unique_ptr<DrawCache> drawCache_;
  Ref<Surface> backBuffer_;
  Ref<Surface> autoDepth_;
  Ref<Surface> renderTarget_;
  Ref<Surface> depthStencil_;
  // A depth surface the device last filled whole with one value, and the
  // version the fill left it at: while it keeps that version nothing has
  // written it, through whatever reference, and clearing it to that value
  // again stores nothing. (Whoever else holds the surface, the frame record
  // or a caller, does not matter.)
  const Surface* depthUniform_ = nullptr;
  u64 depthUniformVersion_ = 0;
  u16 depthUniformValue_ = 0;

  // Loss simulation.
  LossState loss_ = LossState::Operational;
  int autoAllowAfter_ = -1;
  int failResets_ = 0;
  HRESULT failResetCode_ = 0;
  int failCreates_ = 0;
  HRESULT failCreateCode_ = 0;
  int failPresents_ = 0;
  HRESULT failPresentCode_ = 0;
  bool referenceOnly_ = false;
  const raster::PixelProgram* pixelProgram_ = nullptr;

  // Registry.
  mutable std::mutex registryLock_;
  std::vector<Resource*> registry_;
  u64 usedBytes_ = 0;
  u64 budget_;

  FrameStats stats_;
  Control control_{this};
  // The frame being kept (see BeginFrameRecord), and the last one drawn.
  std::unique_ptr<FrameRecord> record_;
  // A picture of the back buffer kept elsewhere (the presenter's window, the
  // dialogs' copy) and the frames drawn again in one place only since: where,
  // and the back buffer's version after the last of them. The area is valid
  // while nothing else wrote the back buffer (its version says so).
  struct KeptPicture {
    bool valid = false;
    u64 version = 0;
    bool changedValid = false;
    Rect changedArea{};
    u64 changedVersion = 0;
    void Keep(bool kept, u64 at) {
      valid = kept;
      version = at;
      changedValid = false;
    }
    // Whether the back buffer of version `now` is the kept picture drawn
    // again inside `changedArea` only.
    bool ChangedOnlyIn(u64 now) const { return valid && changedValid && changedVersion == now; }
    // A frame drawn again inside `area` only, from version `before` to `after`.
    void Note(u64 before, const Rect& area, u64 after);
  };
  // What the presenter last showed, and what NoteTaken last took.
  KeptPicture presented_, taken_;
  // A frame of the back buffer drawn again inside `area` only, from the
  // picture of version `before`.
  void NoteChangedArea(const Surface* target, u64 before, const Rect& area);
  // The last undrawn value noticed per state (group << 16 | stage << 8 | state).
  std::unordered_map<u32, u32> noticed_;
};

// The factory object: adapters, modes, format checks, capabilities.
// An interface so that tests can script what the platform offers.
class System : public Object {
 public:
  virtual u32 GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(u32 adapter, u32 flags, AdapterIdentifier* out) = 0;
  virtual HRESULT GetAdapterDisplayMode(u32 adapter, DisplayMode* out) = 0;
  virtual u32 GetAdapterModeCount(u32 adapter, Format f) = 0;
  virtual HRESULT EnumAdapterModes(u32 adapter, Format f, u32 mode, DisplayMode* out) = 0;
  virtual HRESULT CheckDeviceFormat(u32 adapter, DeviceType type, Format adapterFormat, u32 usageFlags,
                                    ResourceType rtype, Format f) = 0;
  virtual HRESULT CheckDeviceFormatConversion(u32 adapter, DeviceType type, Format src, Format dst) = 0;
  virtual HRESULT CheckDeviceMultiSampleType(u32 adapter, DeviceType type, Format f, bool windowed, u32 msType,
                                             u32* quality) = 0;
  virtual HRESULT GetDeviceCaps(u32 adapter, DeviceType type, Caps* out) = 0;
  // Whether a device of this type can run with this display format and back
  // buffer (windowed: the back buffer in the display's format).
  virtual HRESULT CheckDeviceType(u32 adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                                  bool windowed) = 0;
  virtual HRESULT CreateDevice(u32 adapter, DeviceType type, WindowRef focus, u32 behaviour, PresentParams* params,
                               Device** out) = 0;
};

// The software system: one adapter, a HAL device only.
Ref<System> CreateSoftSystem(const SoftOptions& options = {});

// Helpers standing in for the two surface utilities of the original
// platform: a 1:1 copy with format conversion (destination pixels outside
// the source become transparent black) and a constant fill of every level.
HRESULT LoadSurfaceFromSurface(Surface* dst, const Rect* dstRect, Surface* src, const Rect* srcRect, u32 filterType,
                               Argb colorKey);
HRESULT FillTexture(Texture* t, float r, float g, float b, float a);

}  // namespace plat::gfx
