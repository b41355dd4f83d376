// The demo data's sound rows: music, effects, the keep-alive silence and voices.
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/demo/DemoSounds.h"
#include "lwfixture/lib/sound/SoundWriter.h"

namespace lwfix {

using namespace demo;

namespace {

// Every Ogg stream of the tree gets a serial of its own: bank * 1000 + entry.
std::vector<u8> Pack(const std::vector<DemoSound>& sounds, int bank) {
  SoundPackParams p;
  // The serial tells where an entry sits: bank 2, entry 3 gets 2003. Serials stay distinct as long
  // as every pack has its own bank and holds fewer than 1000 entries.
  for (size_t i = 0; i < sounds.size(); ++i) p.entries.push_back(SoundEntry(sounds[i], bank * 1000 + static_cast<int>(i)));
  return BuildSoundPack(p);
}

}  // namespace

RowStatus WriteSoundRow(DemoTree& tree) {
  // A tenth of a second of silence; serial 1 lies below those of the packs, which start at 2000.
  tree.AddFile("silent.bin", SoundEntry(MakeSilence(kSoundRate / 10), 1));
  std::vector<DemoSound> se, bgm;
  for (u32 i = 0; i < kSystemSounds; ++i) se.push_back(MakeSystemSound(i));
  // Scene effects follow the system sounds in one pack, so effect 0 is entry kSystemSounds, and a
  // change of that count renumbers them.
  for (u32 i = 0; i < kSceneEffects; ++i) se.push_back(MakeSceneEffect(i));
  for (u32 i = 0; i < kMusicTracks; ++i) bgm.push_back(MakeMusic(i));
  tree.AddFile("se0000.bin", Pack(se, 2));
  tree.AddFile("bgm0000.bin", Pack(bgm, 3));
  tree.AddFile("cgv.bin", Pack({MakeVoice(0, 10), MakeVoice(1, 11)}, 4));
  return RowStatus::Written;
}

RowStatus WriteVoiceRow(DemoTree& tree) {
  std::vector<DemoSound> scene;
  for (u32 i = 0; i < kSceneVoices; ++i) scene.push_back(MakeSceneVoice(i));
  tree.AddFile("voice/v0000", Pack(scene, 5));
  // Speakers alternate from 0 while phrases count up from `first`: voices(5, 40) gives phrases 40
  // to 44, so the four packs below share no phrase.
  auto voices = [](u32 count, u32 first) {
    std::vector<DemoSound> v;
    for (u32 i = 0; i < count; ++i) v.push_back(MakeVoice(i % 2, first + i));
    return v;
  };
  tree.AddArchiveEntry("gd.arc", "SaveVoice.bin", Pack(voices(10, 20), 6));
  tree.AddArchiveEntry("gd.arc", "LoadVoice.bin", Pack(voices(10, 30), 7));
  tree.AddArchiveEntry("gd.arc", "TitleVoice.bin", Pack(voices(5, 40), 8));
  tree.AddArchiveEntry("gd.arc", "BrandVoice.bin", Pack(voices(5, 50), 9));
  return RowStatus::Written;
}

}  // namespace lwfix
