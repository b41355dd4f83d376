// Saved sound state on arbitrary bytes: the input is read as an "AdvM" block
// by a save's (unbound) manager, whose load checks every record of the
// state, and as a sound state stack ("ASSk" and its "AdvM" levels).
#include <cstddef>
#include <cstdint>

#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundStack.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = FuzzFolder() + u"state.bin";
  if (!WriteFuzzFile(path, data, size)) return 0;
  plat::File f;
  if (!f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) return 0;
  AdvSound::CSndManager save;
  save.Load(f.Get());
  AdvSound::CSndManager::CheckState(std::vector<u8>(data, data + size));
  plat::SetFilePointer(f.Get(), 0, plat::kSeekBegin, nullptr);
  AdvSound::CSoundStack stack;
  stack.Initialize(nullptr);
  stack.Read(f.Get());
  return 0;
}
