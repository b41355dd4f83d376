#pragma once
// One picture of the scene: a background, a character picture, an animation
// frame holder or an empty canvas for filters. It holds the properties the
// scenario sets, loads its image on the background worker, composes a canvas
// of texture tiles from its base image and its pixel modules, carries its
// modules, and owns the task that updates and draws it each frame. Objects
// are made, found, saved and deleted only through the manager.
#include <string>
#include <vector>

#include "Common/AdvObject/Module.h"
#include "Common/DirectGraphics/DividedTexture.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/DirtyArea.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/Result.h"
#include "platform/base/Types.h"

class CDIBSurface;
class CGraphics;

namespace AdvObject {

class CManager;

// Display flags (saved).
constexpr u32 kAlignHMask = 0x03;
constexpr u32 kAlignLeft = 0x00, kAlignCenterH = 0x01, kAlignRight = 0x02, kAlignCustomH = 0x03;
constexpr u32 kAlignVMask = 0x0C;
constexpr u32 kAlignTop = 0x00, kAlignCenterV = 0x04, kAlignBottom = 0x08, kAlignCustomV = 0x0C;
constexpr u32 kBandMask = 0x30;
constexpr u32 kBandBackground = 0x00, kBandMiddle = 0x10, kBandFront = 0x20, kBandTopmost = 0x30;
constexpr u32 kDisplayVisible = 0x100;
constexpr u32 kDisplayNotSaved = 0x400;
constexpr u32 kDisplayClip = 0x800;
constexpr u32 kDisplayTrimH = 0x1000;
constexpr u32 kDisplayTrimV = 0x2000;

// Runtime flags (not saved).
constexpr u32 kRtPixelsChanged = 0x01;
constexpr u32 kRtDirtyCollected = 0x02;
constexpr u32 kRtChanged = 0x04;
constexpr u32 kRtReapplyImage = 0x08;
constexpr u32 kRtComposeWhole = 0x10;
constexpr u32 kRtHold = 0x40;
constexpr u32 kRtLoaded = 0x80;
constexpr u32 kRtUndrawable = 0x200;

// Image numbers: bank x 10,000,000 + index.
constexpr u32 kNoImage = 0xFFFFFFFFu;
constexpr u32 kImageBankUnit = 10000000;
constexpr u32 kBankEmpty = 0, kBankBackground = 1, kBankBustup = 2, kBankEmptyAlt = 6;

// Saved state sizes.
constexpr u32 kObjectRecordSize = 171;
constexpr u32 kObjectPropertyBytes = 97;
constexpr u32 kObjectNameUnits = 32;
constexpr u32 kModuleHeaderSize = 7;  // "OMod", type, CRC

// Events of the callback.
constexpr u32 kEventCreated = 1;
constexpr u32 kEventDestroyed = 2;

// The rectangles given to the modules' apply.
struct DirtyList {
  u32 count = 0;
  Rect bounds{};
  Rect* rects = nullptr;
};

// The fields of the object record, in order and width.
struct ObjectProperties {
  u32 id = 0;
  u32 displayFlags = 0;
  i32 x = 0, y = 0;
  i32 originX = 0, originY = 0;
  i32 anchorX = 0, anchorY = 0;
  u32 drawOrder = 0;
  i32 width = 0, height = 0;
  i32 clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
  u32 image = kNoImage;
  u32 imageOption = 0;
  u16 reserved0 = 0xFFFF;
  u32 reserved1 = 0;
  u16 reserved2 = 0;
  u16 reserved3 = 0;
  float scaleX = 100, scaleY = 100;
  float rotation = 0;
  i16 opacity = 255;
  u8 blend = 0;
  u32 color = 0xFFFFFF;
};

// What motion modules add to the saved transform; reset every update.
struct ModuleValues {
  i32 offsetX = 0, offsetY = 0;
  i32 anchorX = 0, anchorY = 0;
  float scaleX = 100, scaleY = 100;
  float rotation = 0;
  i16 opacity = 0;
  friend bool operator==(const ModuleValues&, const ModuleValues&) = default;
};

using ObjectCallback = void (*)(class CObject* object, u32 event, uintptr_t user);

class CObject : public ITaskWork {
 public:
  CObject();
  ~CObject() override;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  // ---- Properties ----
  u32 GetId() const { return props_.id; }
  void SetId(u32 id) { props_.id = id; }
  const std::u16string& GetName() const { return name_; }
  void SetName(const char16_t* name) { name_ = name != nullptr ? name : u""; }
  const ObjectProperties& Properties() const { return props_; }
  u32 GetDisplayFlags() const { return props_.displayFlags; }
  void SetDisplayFlags(u32 flags) { props_.displayFlags = flags; }
  void SetDrawOrder(u32 order) { props_.drawOrder = order & 0xFFFFFF; }
  u32 GetDrawOrder() const { return props_.drawOrder; }
  u32 GetRuntimeFlags() const { return runtime_; }
  void SetRuntimeFlags(u32 flags) { runtime_ |= flags; }
  void ClearRuntimeFlags(u32 flags) { runtime_ &= ~flags; }
  void ResetProperties();

  bool SetPosition(i32 x, i32 y);
  bool SetPosition(const Point* p);
  bool GetPosition(Point* out) const;
  bool SetScale(float x, float y);
  bool SetScale(const float* pair);
  bool GetScale(float* pair) const;
  bool SetSize(i32 w, i32 h);
  bool SetSize(const Point* p);
  bool GetSize(Point* out) const;
  void SetAlign(u32 bits) { props_.displayFlags = (props_.displayFlags & ~0xFu) | (bits & 0xF); }
  u32 GetAlign() const { return props_.displayFlags & 0xF; }
  bool SetOrigin(i32 x, i32 y);
  bool SetOrigin(const Point* p);
  bool GetOrigin(Point* out) const;
  bool SetAnchorOffset(i32 x, i32 y);
  bool SetAnchorOffset(const Point* p);
  bool GetAnchorOffset(Point* out) const;
  void SetRotation(float tenths) { props_.rotation = tenths; }
  float GetRotation() const { return props_.rotation; }
  bool SetImage(u32 number, bool hold);
  u32 GetImage() const { return props_.image; }
  bool SetImageOption(u32 value);
  u32 GetImageOption() const { return props_.imageOption; }
  void SetOpacity(i16 opacity);
  i16 GetOpacity() const { return props_.opacity; }
  void SetColor(u32 color) { props_.color = color; }
  u32 GetColor() const { return props_.color; }
  bool SetBlendMode(u8 mode);
  u8 GetBlendMode() const { return props_.blend; }
  void SetVisible(bool visible);
  bool IsVisible() const { return (props_.displayFlags & kDisplayVisible) != 0; }
  void SetClipRect(i32 left, i32 top, i32 right, i32 bottom);
  void SetClipRect(const Rect* r);
  Rect GetClipRect() const { return {props_.clipLeft, props_.clipTop, props_.clipRight, props_.clipBottom}; }
  bool IsClipOn() const { return (props_.displayFlags & kDisplayClip) != 0; }
  void SetEdgeTrim(bool horizontal, bool vertical);
  bool IsEdgeTrimH() const { return (props_.displayFlags & kDisplayTrimH) != 0; }
  bool IsEdgeTrimV() const { return (props_.displayFlags & kDisplayTrimV) != 0; }

  // ---- Module contributions ----
  bool SetModuleOffset(i32 x, i32 y);
  bool SetModuleOffset(const Point* p);
  bool GetModuleOffset(Point* out) const;
  bool SetModuleScale(float x, float y);
  bool SetModuleScale(const float* pair);
  bool GetModuleScale(float* pair) const;
  void SetModuleRotation(float tenths) { values_.rotation = tenths; }
  float GetModuleRotation() const { return values_.rotation; }
  bool SetModuleAnchorOffset(i32 x, i32 y);
  bool SetModuleAnchorOffset(const Point* p);
  bool GetModuleAnchorOffset(Point* out) const;
  bool SetModuleOpacity(i16 addend);
  i16 GetModuleOpacity() const { return values_.opacity; }
  void ResetModuleValues() { values_ = ModuleValues{}; }

  // ---- Modules ----
  CModule* AddModule(u32 slot, CModule* module);
  CModule* FindModule(u32 slot) const;
  bool RemoveModule(CModule* module);
  bool DeleteModule(CModule* module);
  bool DeleteModuleBySlot(u32 slot);
  void DeleteAllModules();
  u32 GetModuleCount() const { return static_cast<u32>(bySlot_.size()); }
  // In slot, update or apply order.
  const std::vector<CModule*>& ModulesBySlot() const { return bySlot_; }
  const std::vector<CModule*>& ModulesByUpdate() const { return byUpdate_; }
  const std::vector<CModule*>& ModulesByApply() const { return byApply_; }

  // ---- Dirty state ----
  void MarkDirty(const Rect* rect);
  bool IsDirty() const { return (runtime_ & (kRtPixelsChanged | kRtComposeWhole)) != 0; }
  bool FlushDirty();
  void ResetDirty();
  void CollectDirty();
  const DirtyList& GetDirtyList() const { return dirtyList_; }
  const CDirtyArea& GetDirtyArea() const { return dirtyArea_; }

  // ---- Image ----
  // Starts the load of a changed picture. A picture whose file cannot be
  // read fails with it, here or (on the worker) in LoadImage; one of the
  // background sets, which the game lives through, is told once in a run
  // and dropped instead, whatever object shows it.
  Result ApplyImage();
  Result LoadImage(bool wait);
  HRESULT IsImageReady();
  void CancelImageLoad();
  // Shows no picture from now on (what a picture whose file failed leaves).
  void DropImage();
  HRESULT BuildBaseImage();
  HRESULT CreateCanvas();
  CTexture* GetBaseTexture(Size* sizeOut);
  bool HasBaseTexture() const { return baseTexture_.DeviceTexture() != nullptr; }
  Size GetBaseSize() const { return baseSize_; }
  bool IsLoadPending() const { return jobId_ >= 0; }
  HRESULT EvictCanvas();
  HRESULT RestoreCanvas();
  HRESULT RequestEvictCanvas();
  bool HasMosaicAreas() const;
  CDividedTexture* GetCanvas() { return &canvas_; }

  // ---- Frame ----
  Result Update(u32 elapsed);
  void Compose();
  bool Draw(CGraphics* graphics);
  Point GetAlignOffset() const;
  Point GetAnchor() const;

  // ---- Task and lifetime ----
  HRESULT CreateTask(u32 drawPriority, u32 movePriority, const char16_t* name);
  CTaskInfo* GetTask() const { return task_; }
  void ForgetTask() { task_ = nullptr; }
  bool EndTask();
  void SetCallback(ObjectCallback function, uintptr_t user);
  bool HasCallback() const { return callback_ != nullptr; }
  void CallCallback(u32 event);
  // The object as a loaded save left it, its picture waited for: a picture
  // whose file cannot be read fails the restore with it.
  Result Restore();
  bool IsSavable();
  CManager* GetManager() const { return manager_; }
  void SetManager(CManager* manager) { manager_ = manager; }
  HRESULT PrepareWorkAreas(u32 count);
  void ReleaseResources();
  bool ClipToDisplay(Rect* rect) const;
  // A debug view of where the object lands: its transformed rectangle and
  // diagonals dotted red, the screen axes through its anchor dotted yellow,
  // its own x axis solid blue and y axis solid green from the anchor.
  bool DrawOutline(CDIBSurface* surface) const;

  // ---- Saved state ----
  u32 GetStateSize();
  HRESULT WriteRecord(u8** cursor, u32* remaining);
  HRESULT ReadRecord(const u8** cursor, u32* remaining, u32* moduleCount);
  HRESULT WriteProperties(u8** cursor, u32* remaining, u16* crc);
  HRESULT ReadProperties(const u8** cursor, u32* remaining, u16* crc);
  HRESULT WriteModules(u8** cursor, u32* remaining);
  HRESULT ReadModules(const u8** cursor, u32* remaining, u32 count);

 protected:
  void InsertSorted(std::vector<CModule*>& list, CModule* module, u32 (CModule::*key)() const);
  // The failure of a picture's load: a file's failure told once and the
  // picture dropped where the object has a notice; else handed on.
  Result ImageFailed(const Result& failure);

  CManager* manager_ = nullptr;
  std::u16string name_ = u"unknown";
  std::vector<CModule*> bySlot_, byUpdate_, byApply_;
  u32 runtime_ = kRtReapplyImage;
  u32 lastImage_ = kNoImage;
  CSTexture baseTexture_;
  Size baseSize_{};
  CSTexture loadedTexture_;
  u32 loadedSize_[2] = {0, 0};
  CDividedTexture canvas_;
  CTaskInfo* task_ = nullptr;
  ObjectProperties props_;
  CDirtyArea dirtyArea_;
  DirtyList dirtyList_;
  std::vector<Rect> dirtyRects_;
  ModuleValues values_;
  ObjectCallback callback_ = nullptr;
  uintptr_t callbackUser_ = 0;
  i32 jobId_ = -1;
  COxMosaicArea shownMosaic_;
  COxMosaicArea loadingMosaic_;
  std::u16string lastTrace_;
};

// Task procedures of an object.
TaskResult AdvObjectMoveProc(CTaskInfo* task);
TaskResult AdvObjectDrawProc(CTaskInfo* task);
TaskResult AdvObjectReleaseProc(CTaskInfo* task);

// Queues the image of an object number on the background worker (banks 1
// and 2); banks 0 and 6 start nothing. A set that cannot be read before the
// job starts fails with its file.
Result LoadAdvObjectImage(CObject* object, CSTexture* texture, COxMosaicArea* areas, u32* sizeOut, Point* centerOut,
                          u32 number, i32* jobId);

// The outline of the manager's object with that id (false when none).
bool DrawAdvObjectOutline(CDIBSurface* surface, CManager* manager, u32 id);
const char16_t* GetHorzAlignName(u32 bits);
const char16_t* GetVertAlignName(u32 bits);

}  // namespace AdvObject
