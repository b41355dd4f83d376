// The 3D sub-animation's key-frame definitions on arbitrary bytes, in both
// forms (the first byte picks one); what loads is played and evaluated.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "Game/AdvPart/Wed/Object3DSubAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const bool binary = data[0] & 1;
  const std::u16string path = FuzzFolder() + u"a.def";
  if (!WriteFuzzFile(path, data + 1, size - 1)) return 0;
  AdvPart::CObject3DSubAnimation anim;
  anim.SetLoop((data[0] & 2) != 0);
  if (Succeeded(anim.LoadFile(path.c_str(), binary))) {
    AdvPart::SubAnimValues values{};
    i32 time = 0;
    for (i64 step : {0ll, 1ll, 333ll, 100000ll}) {
      anim.Step(step);
      if (Failed(anim.GetValues(&values, &time))) __builtin_trap();
    }
    anim.IsFinished();
  }
  return 0;
}
