/*
 * Lays out script thread positions as one byte image: a chunk holding just the thread count, then
 * each thread's record and call stack outside that chunk. ScenePositionImage calls
 * AppendScenePosition once per thread, and that appends at the current end, so call order is file
 * order.
 */
#include "lwfixture/lib/save/ScenePositionImage.h"

#include "lwfixture/lib/save/LocalSaveImage.h"

namespace lwfix {

namespace {

// A knob of zero or more replaces the real size, so 0 can be forced; a negative one keeps it.
u32 Field(i64 knob, size_t real) { return knob >= 0 ? static_cast<u32>(knob) : static_cast<u32>(real); }

}  // namespace

void AppendScenePosition(FixtureImage* f, const ScenePositionParams& p, u32 i) {
  const std::string n = std::to_string(i);
  const u64 at = f->AppendTag({'L', 'S', 'N', 'P'});
  f->AppendU32(p.version);
  // Ten slots are written whatever the path's size: {0, 3} gives 0, 3 and eight zeros, and the
  // length after them is 2.
  for (u32 k = 0; k < 10; ++k) f->AppendU16(k < p.path.size() ? p.path[k] : 0);
  f->AppendU32(Field(p.pathLengthField, p.path.size()));
  f->AppendUnits(p.saveTitle, 18);
  f->AppendUnits(p.scriptName, 64);
  f->AppendU32(p.scriptOffset);
  f->AppendU32(p.subPosition);
  f->Append(p.returnPoint.data(), p.returnPoint.size());
  for (const std::u16string* s : {&p.label, &p.jump1File, &p.jump1Label, &p.jump2File, &p.jump2Label})
    f->AppendUnits(*s, 64);
  for (u32 v : {p.reservedA, p.userWord, p.kind1, p.kind2, p.textSize, p.textColour, p.subColour, p.subColour2,
                p.reservedB, p.currentWindow, p.pictureAlign})
    f->AppendU32(v);
  f->Append(&p.reservedByte, 1);
  for (u32 k = 0; k < 10; ++k) f->AppendUnits(k < p.titleStack.size() ? p.titleStack[k] : std::u16string(), 37);
  f->AppendU32(Field(p.titleDepthField, p.titleStack.size()));
  f->CloseBlock("LSNP" + n, at);

  const u64 head = f->AppendTag({'C', 'L', 'S', 'T'});
  f->AppendU32(0);
  f->AppendU32(Field(p.callCountField, p.calls.size()));
  f->CloseBlock("CLST" + n, head);
  for (size_t e = 0; e < p.calls.size(); ++e) {
    const ScenarioCallParams& c = p.calls[e];
    // An entry has no tag, so its start is taken before the first field.
    const u64 entry = f->Size();
    f->AppendUnits(c.file, 64);
    f->AppendUnits(c.label, 64);
    f->AppendU32(c.position);
    f->Append(&c.argumentFrame, 1);
    f->CloseBlock("CLST" + n + "." + std::to_string(e), entry);
  }
}

FixtureImage ScenePositionImage(const std::vector<ScenePositionParams>& threads, i64 countField) {
  FixtureImage f;
  AppendSaveChunkHeader(&f, {'L', 'S', 'L', 'h'}, 0, "LSLhHead");
  // The main thread is left out: three threads give 2. The empty test keeps size() - 1 from
  // wrapping round.
  const u64 count = f.AppendU32(Field(countField, threads.empty() ? 0 : threads.size() - 1));
  f.CloseBlock("LSLh", count);
  CloseSaveChunk(&f, "LSLhHead");
  for (size_t i = 0; i < threads.size(); ++i) AppendScenePosition(&f, threads[i], static_cast<u32>(i));
  return f;
}

}  // namespace lwfix
