#pragma once
// The adventure's own part of a game state, saved as the chunk "ADVC": how
// the next start of the adventure begins (the restore mode), whether the
// field map was open, the four persistent screen effects with their states,
// the field map's return target, the text advance mode, the permission bits
// of the system functions and the nested-adventure flag.
//
//   "ADVC" chunk header | "ADVs" + 1072 bytes of fields + CRC |
//   the state records of the active effects ("VIBB", "SHAK", "FCSL", "SMTH")
//
// The effect state records belong to the screen effects; their record
// writers and readers reach the chunk through SetAdvEffectRecordCodec
// (InstallAdvEffectRecordCodecs hands over all four). Saving a state with an
// active effect whose codec is missing fails (nothing is written that could
// not be read back).
#include <vector>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

class IRFile;
class IRWFile;

constexpr u32 kAdvFieldBytes = 1072;
constexpr u32 kAdvReturnChars = 260;
constexpr u32 kAdvPermissionBits = 5;
// Restore modes: 0 continue, 1 new game, 2 repair at the restore label, 3
// start at a scenario jump's label, 4 nested adventure.
constexpr u8 kAdvRestoreModeMax = 4;

enum class AdvEffect : u32 { Vibrate = 0, Shake, FocusLine, Smooth };
constexpr u32 kAdvEffectCount = 4;

// An effect's state record: opaque to the adventure, kept as its bytes in
// memory and written and read by the effect's own codec.
struct AdvEffectRecordCodec {
  HRESULT (*write)(plat::FileHandle file, const std::vector<u8>& state) = nullptr;
  HRESULT (*read)(plat::FileHandle file, std::vector<u8>* state) = nullptr;
};
void SetAdvEffectRecordCodec(AdvEffect effect, const AdvEffectRecordCodec& codec);

class CAdvSaveData {
 public:
  CAdvSaveData() { Clear(); }
  virtual ~CAdvSaveData() = default;

  HRESULT Clear();
  HRESULT CopyFrom(const CAdvSaveData* other);
  HRESULT Write(IRWFile* file) const;
  HRESULT Read(IRFile* file);
  bool GetPermission(u32 bit) const;
  void SetPermission(u32 bit, bool on);

  u8 restoreMode = 1;
  u8 fieldMapOpen = 0;
  struct Effect {
    u8 active = 0;
    u32 layers = 0;  // the smoothing parameter for the smoothing effect
    std::vector<u8> state;
  } effects[kAdvEffectCount];
  char16_t returnFile[kAdvReturnChars] = {};
  char16_t returnLabel[kAdvReturnChars] = {};
  u32 reserved = 0;
  u8 textAdvanceMode = 0;
  u32 permissions = 0xFFFFFFFFu;
  u8 nestedFlag = 0;
};
