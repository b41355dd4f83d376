#pragma once
// The game's block of the global save, "PSGD": two 64-byte fields, two
// 16-bit values, fourteen 32-bit values and one more 32-bit value. Nothing
// in the game reads or sets them; they are kept so that files stay readable.
#include "Common/SaveControl/LocalSaveData.h"

class CGlobalSaveData : public IGlobalSaveData {
 public:
  static constexpr u32 kBlockSize = 4 + 64 + 64 + 2 * 2 + 14 * 4 + 4;  // tag and fields, without the CRC

  CGlobalSaveData() = default;
  ~CGlobalSaveData() override = default;
  HRESULT Initialize() override {
    Clear();
    return hr::Ok;
  }
  void Release() override {}
  void Clear() override;
  // A wrong tag or CRC is 0x80040205.
  HRESULT Read(IRFile* file) override;
  HRESULT Write(IRWFile* file) override;
  HRESULT Reset() override {
    Clear();
    return hr::Ok;
  }

  u8 field1[64] = {};
  u8 field2[64] = {};
  u16 shorts[2] = {};
  u32 words[14] = {};
  u32 last = 0;
};

// The game's one instance (the program entry publishes it with SetGlobalSaveGameData).
CGlobalSaveData& GetGameGlobalSaveData();
