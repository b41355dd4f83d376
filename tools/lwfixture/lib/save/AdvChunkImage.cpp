/*
 * Lays down the bytes of two save chunks from plain parameter structs. Both builders take the same
 * course: a chunk header with its size still unset, a block of fixed-width state fields with its
 * own CRC, then the variable records. CloseSaveChunk comes last because it can measure the body
 * only once it is complete. The state block announces what follows it, through effect flags in one
 * chunk and counts in the other.
 */
#include "lwfixture/lib/save/AdvChunkImage.h"

#include "lwfixture/lib/effect/EffectStateWriter.h"
#include "lwfixture/lib/save/LocalSaveImage.h"

namespace lwfix {

namespace {

void AppendU8(FixtureImage* f, u8 v) { f->Append(&v, 1); }

// A knob of 0 or more is written as it is, 0 included, so a test can state a count that differs
// from the blocks that follow.
u32 Count(i64 knob, size_t real) { return knob >= 0 ? static_cast<u32>(knob) : static_cast<u32>(real); }

void AppendEvent(FixtureImage* f, const FieldMapEventParams& e, size_t i) {
  const u64 at = f->AppendTag({'F', 'M', 'P', 'e'});
  f->AppendU32(static_cast<u32>(e.id));
  f->AppendU32(static_cast<u32>(e.face));
  f->AppendUnits(e.heading, 18);
  f->AppendUnits(e.place, 32);
  f->AppendUnits(e.file, 128);
  f->AppendUnits(e.label, 128);
  f->CloseBlock("FMPe" + std::to_string(i), at);
}

}  // namespace

FixtureImage AdvChunkImage(const AdvChunkParams& p) {
  FixtureImage f;
  AppendSaveChunkHeader(&f, {'A', 'D', 'V', 'C'}, p.version, "ADVCHead");
  const u64 at = f.AppendTag({'A', 'D', 'V', 's'});
  AppendU8(&f, p.restoreMode);
  AppendU8(&f, p.fieldMapOpen);
  AppendU8(&f, p.vibrate ? 1 : 0);
  f.AppendU32(p.vibrateLayers);
  AppendU8(&f, p.shake ? 1 : 0);
  f.AppendU32(p.shakeLayers);
  AppendU8(&f, p.focusLine ? 1 : 0);
  f.AppendU32(p.focusLineLayers);
  AppendU8(&f, p.smooth ? 1 : 0);
  f.AppendU32(p.smoothParam);
  f.AppendUnits(p.returnFile, 260);
  f.AppendUnits(p.returnLabel, 260);
  f.AppendU32(p.reserved);
  AppendU8(&f, p.textAdvanceMode);
  f.AppendU32(p.permissions);
  AppendU8(&f, p.nestedFlag);
  f.CloseBlock("ADVs", at);
  // The flags above come from the same optionals, so a flag of 1 and its record go together. The
  // layer words are written even for an effect that is off.
  if (p.vibrate) f.AppendImage(EffectStateImage(*p.vibrate), "VIBB.");
  if (p.shake) f.AppendImage(EffectStateImage(*p.shake), "SHAK.");
  if (p.focusLine) f.AppendImage(EffectStateImage(*p.focusLine), "FCSL.");
  if (p.smooth) f.AppendImage(EffectStateImage(*p.smooth), "SMTH.");
  CloseSaveChunk(&f, "ADVCHead");
  return f;
}

FixtureImage FieldMapChunkImage(const FieldMapChunkParams& p) {
  FixtureImage f;
  AppendSaveChunkHeader(&f, {'F', 'M', 'P', 'C'}, p.version, "FMPCHead");
  const u64 at = f.AppendTag({'F', 'M', 'P', 's'});
  f.AppendUnits(p.mapName, 32);
  for (i32 v : {p.camera, p.light, p.fog, p.bloom, p.dateMode, p.valueA, p.valueB, p.counterStart, p.counterTarget,
                p.mapValue})
    f.AppendU32(static_cast<u32>(v));
  f.AppendUnits(p.caption, 32);
  AppendU8(&f, p.sceneFlag);
  f.AppendU32(Count(p.eventCountField, p.events.size()));
  f.AppendU32(Count(p.setEventCountField, p.setEvents.size()));
  f.AppendU32(Count(p.placeCountField, p.places.size()));
  f.CloseBlock("FMPs", at);
  size_t i = 0;
  for (const FieldMapEventParams& e : p.events) AppendEvent(&f, e, i++);
  // i runs on from the events, which keeps the block names apart: two events and one set event
  // give FMPe0, FMPe1 and FMPe2.
  for (const FieldMapEventParams& e : p.setEvents) AppendEvent(&f, e, i++);
  for (size_t k = 0; k < p.places.size(); ++k) {
    const u64 place = f.AppendTag({'F', 'M', 'P', 'p'});
    f.AppendUnits(p.places[k].name, 32);
    AppendU8(&f, p.places[k].visible);
    AppendU8(&f, p.places[k].autoSave);
    f.CloseBlock("FMPp" + std::to_string(k), place);
  }
  CloseSaveChunk(&f, "FMPCHead");
  return f;
}

}  // namespace lwfix
