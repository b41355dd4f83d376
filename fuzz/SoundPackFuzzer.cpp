// Sound pack reader and sound entry player on arbitrary bytes: the input is
// written as a pack, and its first entries are opened as streams and mixed
// for a moment on a frame-clocked device.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzFile.h"
#include "Lib/dx/DS2.h"
#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"
#include "platform/audio/FrameClockSink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<plat::audio::FrameClockSink> sink = [] {
    auto s = std::make_shared<plat::audio::FrameClockSink>();
    plat::audio::SetConfiguredSink(s);
    CDS2::Initialize(nullptr);
    return s;
  }();
  const std::u16string path = FuzzFolder() + u"pack.bin";
  if (!WriteFuzzFile(path, data, size)) return 0;
  for (u32 i = 0; i < 3; ++i) {
    CLumoraAudioPlayer player;
    if (Succeeded(LoadSoundPackEntry(&player, path.c_str(), i, 0, nullptr))) {
      player.Play(i == 1);
      sink->RenderFrames(4096);
    }
  }
  return 0;
}
