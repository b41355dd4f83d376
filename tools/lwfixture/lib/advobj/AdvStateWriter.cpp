/*
 * Serialises presets and objects into one byte image, block by block, and can frame the result as
 * an "AdvM" block. The order and width of the Put calls are the file format, so a parameter's
 * declared type decides how many bytes it takes. Of builds the state and notes where the object
 * records begin. Block reads the image as it stands at the call, so edits made through Image() are
 * covered by its size and final CRC.
 */
#include "lwfixture/lib/advobj/AdvStateWriter.h"

#include <cstring>

#include "Lib/app/CRC.h"

namespace lwfix {
namespace {

// Copies the value's bytes as they lie in memory, so T must be a plain type. Sizes are cast to u32
// by the callers because a size_t would take more room on a 64-bit build.
template <class T>
void Put(FixtureImage& image, const T& v) {
  image.Append(&v, sizeof v);
}

void PutTag(FixtureImage& image, const char* tag) { image.Append(tag, 4); }

void PutObject(FixtureImage& image, const AdvObjectParams& o, const std::string& label) {
  u64 start = image.Size();
  PutTag(image, "OBJC");
  Put(image, o.id);
  Put(image, o.displayFlags);
  for (i32 v : {o.x, o.y, o.originX, o.originY, o.anchorX, o.anchorY}) Put(image, v);
  Put(image, o.drawOrder);
  for (i32 v : {o.width, o.height, o.clip[0], o.clip[1], o.clip[2], o.clip[3]}) Put(image, v);
  Put(image, o.image);
  Put(image, o.imageOption);
  Put(image, o.reserved0);
  Put(image, o.reserved1);
  Put(image, o.reserved2);
  Put(image, o.reserved3);
  Put(image, o.scaleX);
  Put(image, o.scaleY);
  Put(image, o.rotation);
  Put(image, o.opacity);
  Put(image, o.blend);
  Put(image, o.color);
  // The name field is always 64 bytes, padded with zeros. Longer names are cut, and one of exactly
  // 32 units has no terminator.
  char16_t name[32] = {};
  for (size_t i = 0; i < o.name.size() && i < 32; ++i) name[i] = o.name[i];
  image.Append(name, sizeof name);
  // The module count closes the object's own block; the modules follow as separate blocks, two for
  // each.
  Put(image, static_cast<u32>(o.modules.size()));
  image.CloseBlock("OBJC" + label, start);
  for (size_t m = 0; m < o.modules.size(); ++m) {
    const AdvModuleParams& mod = o.modules[m];
    std::string ml = label + "." + std::to_string(m);
    u64 head = image.Size();
    PutTag(image, "OMod");
    Put(image, mod.type);
    image.CloseBlock("OMod" + ml, head);
    u64 body = image.Size();
    PutTag(image, "Modl");
    Put(image, mod.slot);
    Put(image, mod.applyOrder);
    Put(image, mod.updateOrder);
    if (!mod.params.empty()) image.Append(mod.params.data(), mod.params.size());
    image.CloseBlock("Modl" + ml, body);
  }
}

void PutCount(FixtureImage& image, const char* tag, u32 count) {
  u64 start = image.Size();
  PutTag(image, tag);
  Put(image, count);
  image.CloseBlock(tag, start);
}

}  // namespace

AdvStateImage AdvStateImage::Of(const std::vector<AdvObjectParams>& presets, const std::vector<AdvObjectParams>& objects) {
  AdvStateImage s;
  u32 spare = 0;
  // The index runs on from presets to objects: after two presets the first object is "OBJC2", and
  // RecordOffset(2) finds it.
  u32 index = 0;
  PutCount(s.image_, "AdPr", static_cast<u32>(presets.size()));
  for (const AdvObjectParams& p : presets) {
    s.records_.push_back(s.image_.Size());
    PutObject(s.image_, p, std::to_string(index++));
    for (const AdvModuleParams& m : p.modules) spare += m.spareBytes;
  }
  PutCount(s.image_, "AdvO", static_cast<u32>(objects.size()));
  for (const AdvObjectParams& o : objects) {
    s.records_.push_back(s.image_.Size());
    PutObject(s.image_, o, std::to_string(index++));
    for (const AdvModuleParams& m : o.modules) spare += m.spareBytes;
  }
  // The spare bytes of all modules are gathered behind the last record, not placed after their own
  // module: 4 and 8 give 12 zeros here.
  std::vector<u8> zeros(spare, 0);
  if (spare != 0) s.image_.Append(zeros.data(), zeros.size());
  return s;
}

// An index past the last record throws std::out_of_range.
u64 AdvStateImage::RecordOffset(u32 i) const { return records_.at(i); }

std::vector<u8> AdvStateImage::Block() const {
  const std::vector<u8>& state = image_.Bytes();
  FixtureImage block;
  u64 head = block.Size();
  block.Append("AdvM", 4);
  // The size counts the state alone, without this head or the final CRC.
  block.AppendU32(static_cast<u32>(state.size()));
  block.CloseBlock("AdvMHead", head);
  if (!state.empty()) block.Append(state.data(), state.size());
  // The CRC runs on through the same variable, over the tag and then the state. The size field is
  // not part of it.
  u16 crc = 0;
  Crc16("AdvM", 4, &crc);
  if (!state.empty()) Crc16(state.data(), static_cast<u32>(state.size()), &crc);
  // Swaps the two bytes before appending: 0x1234 is passed on as 0x3412.
  block.AppendU16(static_cast<u16>((crc >> 8) | (crc << 8)));
  return block.Bytes();
}

}  // namespace lwfix
