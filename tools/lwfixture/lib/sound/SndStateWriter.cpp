/*
 * Builds the saved sound state as bytes for tests. SndStateImage::Of writes a count block and its
 * records for the presets, then the same for the objects, and notes where each record starts.
 * Block wraps the finished state in its outer frame, and SoundStackImage puts such frames behind a
 * depth field. Blocks follow one pattern: append the tag, append the fields, then close the block
 * from the tag's offset.
 */
#include "lwfixture/lib/sound/SndStateWriter.h"

#include "Lib/app/CRC.h"

namespace lwfix {
namespace {

void PutU32s(std::vector<u8>& out, std::initializer_list<u32> values) {
  for (u32 v : values) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
  }
}

void PutCount(FixtureImage& image, const char* tag, u32 count) {
  const u64 start = image.Append(tag, 4);
  image.AppendU32(count);
  image.CloseBlock(std::string(tag, 4), start);
}

// Returns the spare bytes the game's estimate leaves for the record.
u32 PutObject(FixtureImage& image, const SndObjectParams& o, const std::string& label) {
  const u64 start = image.Append("OBJC", 4);
  for (u32 v : {o.id, o.flags, o.soundId, o.volumeClass, static_cast<u32>(o.volume), static_cast<u32>(o.pan)}) {
    image.AppendU32(v);
  }
  // The name field is 32 UTF-16 units, 64 bytes: shorter names are padded with zeros, and a name
  // of 32 or more units has no terminator.
  for (size_t i = 0; i < 32; ++i) image.AppendU16(i < o.name.size() ? o.name[i] : 0);
  image.AppendU32(static_cast<u32>(o.modules.size()));
  // Closed before the modules are written, so they follow as blocks of their own and are not
  // nested in the record.
  image.CloseBlock("OBJC" + label, start);
  u32 spare = 0;
  for (size_t m = 0; m < o.modules.size(); ++m) {
    const SndModuleParams& mod = o.modules[m];
    const std::string ml = label + "." + std::to_string(m);
    const u64 head = image.Append("OMod", 4);
    image.Append(&mod.type, 1);
    image.CloseBlock("OMod" + ml, head);
    const u64 body = image.Append("Modl", 4);
    image.AppendU32(mod.key);
    image.AppendU32(mod.order);
    if (!mod.state.empty()) image.Append(mod.state.data(), mod.state.size());
    image.CloseBlock("Modl" + ml, body);
    if (mod.type == 0 || mod.type == 1) spare += 4;
  }
  return spare;
}

}  // namespace

SndModuleParams SndModuleParams::Null(u32 key) { return SndModuleParams{0, key, 0, {}}; }

SndModuleParams SndModuleParams::Preset(u32 key, u32 presetKey) {
  // Order is 0; the state is filled in below as little-endian words.
  SndModuleParams m{1, key, 0, {}};
  PutU32s(m.state, {presetKey});
  return m;
}

SndModuleParams SndModuleParams::Fade(u32 key, i32 begin, i32 end, u32 timeMs, u32 flags) {
  SndModuleParams m{100, key, 0, {}};
  PutU32s(m.state, {static_cast<u32>(begin), static_cast<u32>(end), timeMs, flags});
  return m;
}

SndStateImage SndStateImage::Of(const std::vector<SndObjectParams>& presets,
                                const std::vector<SndObjectParams>& objects, bool spareBytes) {
  SndStateImage s;
  u32 spare = 0;
  // Runs on from presets to objects: after two presets, the first object is labelled "OBJC2".
  u32 index = 0;
  PutCount(s.image_, "AdPr", static_cast<u32>(presets.size()));
  for (const SndObjectParams& p : presets) {
    // Taken before the record is appended, so the offset points at its tag.
    s.records_.push_back(s.image_.Size());
    spare += PutObject(s.image_, p, std::to_string(index++));
  }
  PutCount(s.image_, "AdvO", static_cast<u32>(objects.size()));
  for (const SndObjectParams& o : objects) {
    s.records_.push_back(s.image_.Size());
    spare += PutObject(s.image_, o, std::to_string(index++));
  }
  // One null and one preset module give 8 zero bytes at the end. The temporary vector lives until
  // the call returns, so its pointer is valid there.
  if (spareBytes && spare != 0) s.image_.Append(std::vector<u8>(spare, 0).data(), spare);
  return s;
}

FixtureImage SndStateImage::Block(bool breakStateCrc) const {
  const std::vector<u8>& state = image_.Bytes();
  FixtureImage block;
  const u64 head = block.Append("AdvM", 4);
  block.AppendU32(static_cast<u32>(state.size()));
  block.CloseBlock("AdvMHead", head);
  if (!state.empty()) block.Append(state.data(), state.size());
  // The CRC is run over the tag and carried on into the state; the length field is not part of it.
  u16 crc = 0;
  Crc16("AdvM", 4, &crc);
  if (!state.empty()) Crc16(state.data(), static_cast<u32>(state.size()), &crc);
  // Flipping one bit makes the stored CRC differ from the computed one, while the head block stays
  // intact.
  if (breakStateCrc) crc ^= 1;
  const u8 field[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  block.Append(field, 2);
  return block;
}

FixtureImage SoundStackImage(u32 depth, const std::vector<std::vector<u8>>& blocks) {
  FixtureImage image;
  const u64 head = image.Append("ASSk", 4);
  // Written as given and not checked against blocks.size(), so a test can make the two disagree.
  image.AppendU32(depth);
  image.CloseBlock("ASSk", head);
  for (const std::vector<u8>& b : blocks) image.Append(b.data(), b.size());
  return image;
}

}  // namespace lwfix
