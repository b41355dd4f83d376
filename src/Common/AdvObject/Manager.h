#pragma once
// Owns every scene object: makes and deletes them by a 32-bit id, gives each
// its own task, keeps the module factories and the preset module sets, and
// turns its state into bytes and back for saves. A manager is bound (live:
// it has a task controller and a graphics object) or unbound (it only holds
// a serialised state); the state operations work on both kinds.
#include <vector>

#include "Common/AdvObject/Module.h"
#include "Common/AdvObject/Object.h"
#include "Common/AdvObject/PresetModuleSet.h"
#include "Lib/app/DirtyArea.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

class CGraphics;
class CTaskController;
class CTexture;

namespace AdvObject {

// Draw priority bases of the layer bands.
constexpr u32 kBandOffsetMiddle = 0x4000000;
constexpr u32 kBandOffsetFront = 0x6000000;
constexpr u32 kBandOffsetTopmost = 0xFE000000u;
constexpr u32 kObjectMovePriority = 10;
constexpr u32 kReuseObject = 0x200;
constexpr u32 kCreateFlagsKept = 0x430;

// Codes of the state operations.
constexpr HRESULT kHrNoManager = static_cast<HRESULT>(0x80040203u);
constexpr HRESULT kHrBrokenRecord = static_cast<HRESULT>(0x80040205u);

u32 GetAdvObjectDrawPriority(u32 displayFlags, u32 drawOrder);

struct ModuleFactoryRow {
  u32 type;
  ModuleFactory factory;
};

class CManager {
 public:
  CManager();
  virtual ~CManager();
  CManager(const CManager&) = delete;
  CManager& operator=(const CManager&) = delete;

  HRESULT Initialize(i32 width, i32 height, CTaskController* controller, CGraphics* graphics, u32 workRects);
  void Clear();
  bool IsBound() const { return graphics_ != nullptr; }
  CGraphics* GetGraphics() const { return graphics_; }
  CTaskController* GetTaskController() const { return controller_; }
  // The shared composite texture every canvas assembles into when it draws.
  void SetCompositeTexture(CTexture* texture) { composite_ = texture; }
  CTexture* GetCompositeTexture() const { return composite_; }
  // The rows Initialize registers (the module types built so far).
  static void SetFactoryTable(const ModuleFactoryRow* rows);

  // ---- Module factories ----
  HRESULT RegisterModuleFactory(u32 type, ModuleFactory factory);
  CModule* CreateModule(u32 type);
  ModuleFactory FindModuleFactory(u32 type) const;
  void DeleteModuleFactories();

  // ---- Objects ----
  CObject* CreateObject(u32 id, u32 drawOrder, u32 flags, const char16_t* name);
  HRESULT AttachObject(CObject* object);
  CObject* FindObject(u32 id) const;
  bool DeleteObject(u32 id);
  bool DeleteIfOwned(CObject* object);
  void DeleteAllObjects();
  bool DeleteObjectsInRange(u32 low, u32 high);
  void Unlink(CObject* object);
  const std::vector<CObject*>& Objects() const { return objects_; }
  // Each object as a loaded save left it; the first that fails ends it,
  // with the file its picture failed on.
  Result RestoreAllObjects();
  HRESULT RestoreAllObjectTextures();
  HRESULT RequestEvictAllObjectTextures();
  HRESULT EvictAllObjectTextures();

  // ---- Preset module sets ----
  CPresetModuleSet* CreatePresetSet(u32 key);
  HRESULT AttachPresetSet(CPresetModuleSet* set);
  CPresetModuleSet* FindPresetSet(u32 key) const;
  bool DeletePresetSet(u32 key);
  void DeletePresetSets();
  const std::vector<CPresetModuleSet*>& PresetSets() const { return presets_; }

  // ---- Saved state ----
  HRESULT Serialize(std::vector<u8>* out);
  HRESULT Deserialize(const std::vector<u8>* in);
  HRESULT ClearStoredState();
  HRESULT CopyStateFrom(CManager* other);
  HRESULT LoadState(plat::FileHandle file);
  HRESULT SaveState(plat::FileHandle file);
  const std::vector<u8>& StoredState() const { return stored_; }

  // ---- Scratch dirty bookkeeping for the updating object ----
  void BeginObjectUpdate(i32 width, i32 height);
  bool AddScratchRect(const Rect& r);
  const std::vector<Rect>& ScratchRects() const { return scratch_; }
  u32 GetWorkRectCount() const { return workRects_; }

 private:
  static void InsertKeyed(std::vector<CPresetModuleSet*>& list, CPresetModuleSet* set);
  HRESULT DeserializeInto(const std::vector<u8>& in);

  CTaskController* controller_ = nullptr;
  CGraphics* graphics_ = nullptr;
  CTexture* composite_ = nullptr;
  std::vector<CObject*> objects_;
  std::vector<ModuleFactoryRow> factories_;
  std::vector<u8> stored_;
  std::vector<CPresetModuleSet*> presets_;
  std::vector<Rect> scratch_;
  u32 workRects_ = 0;
  CDirtyArea scratchArea_;
};

// Kills the object's task (its release then does nothing) and deletes it.
bool DestroyAdvObject(CObject* object);

// Tag bytes of the saved state.
constexpr u8 kTagAdvM[4] = {'A', 'd', 'v', 'M'};
constexpr u8 kTagAdPr[4] = {'A', 'd', 'P', 'r'};
constexpr u8 kTagAdvO[4] = {'A', 'd', 'v', 'O'};
constexpr u8 kTagOBJC[4] = {'O', 'B', 'J', 'C'};
constexpr u8 kTagOMod[4] = {'O', 'M', 'o', 'd'};

}  // namespace AdvObject
