// Save chunk headers and the chunks around game states on a memory file: the
// header reader, the status chunk "GCMD", and the containers "LSD_", "LSPS"
// and "LSH_" (a history of states with their thumbnails, on a headless
// graphics device). The first input byte chooses the reader.
#include <cstddef>
#include <cstdint>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Game/AdvPart/AdvEffectRecords.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "FuzzDevice.h"
#include "Lib/app/MemoryRWFile.h"

namespace {

bool MakeDevice() {
  GetLocalScenarioVariableNames()->Add(u"rv", 0);
  GetLocalScenarioVariableNames()->Add(u"lFlag", 1);
  // The states' adventure chunks read their effect records as in the game.
  InstallAdvEffectRecordCodecs();
  return FuzzDeviceReady(320, 180);
}

// A container that read must write again.
template <class T>
void ReadAndWrite(T& object, CRWFile& in) {
  if (Failed(object.Read(&in))) return;
  CRWFile out;
  if (Failed(OpenMemoryFile(&out)) || Failed(object.Write(&out))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  static const bool device = MakeDevice();
  CRWFile in;
  if (Failed(OpenMemoryFile(&in, data + 1, size - 1))) return 0;
  switch (data[0] % 4) {
    case 0: {
      u32 tag = 0, version = 0, length = 0;
      u64 start = 0;
      if (Succeeded(ReadSaveDataChunkHeader(&in, &tag, &version, &length, &start)) && start != 14) __builtin_trap();
      CGameCommonStatusSaveData status;
      const i64 zero = 0;
      in.SeekTo(&zero, plat::kSeekBegin);
      ReadAndWrite(status, in);
      break;
    }
    case 1:
      if (device) {
        CLocalSaveData saved;
        if (Succeeded(saved.Initialize())) ReadAndWrite(saved, in);
      }
      break;
    case 2:
      if (device) {
        CLocalSavePrivateDataSet set;
        if (Succeeded(set.Initialize())) ReadAndWrite(set, in);
      }
      break;
    default:
      if (device) {
        CLocalSaveHistory history;
        ReadAndWrite(history, in);
      }
      break;
  }
  return 0;
}
