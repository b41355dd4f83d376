/*
 * Builds a whole game state, and the containers that wrap such states, as one run of bytes.
 * GameStateImage::Of appends the members in the order of the enum and notes where each begins;
 * MemberSize later works from those notes. Parts with a layout of their own, such as the call
 * stack and the variables, are built as separate images and then copied in. The containers take
 * finished bytes and leave them as they are.
 */
#include "lwfixture/lib/save/GameStateImage.h"

#include "Lib/app/FormatKeys.h"
#include "lwfixture/lib/save/LocalSaveImage.h"

namespace lwfix {

namespace {

// The product repeats a one-byte key in all four bytes of the word (0x12 would give 0x12121212),
// so words and single text bytes are scrambled alike.
u32 Scrambled(u32 v) { return v ^ (0x01010101u * fmtkey::kScenario); }

FixtureImage SoundBlock(const SoundStateParams& s) { return SndStateImage::Of(s.presets, s.objects).Block(); }

}  // namespace

// The block has no tag: it begins with the frame count at offset 0, which is why CloseBlock starts
// there. The CRC is taken over the bytes after scrambling.
FixtureImage CallStackImage(const std::vector<ParamFrameParams>& frames) {
  FixtureImage f;
  f.AppendU32(Scrambled(static_cast<u32>(frames.size())));
  for (const ParamFrameParams& frame : frames) {
    f.AppendU32(Scrambled(static_cast<u32>(frame.size())));
    for (const ParamCellParams& c : frame) {
      f.AppendU32(Scrambled(c.kind));
      // The kind decides how many bytes follow. {3, 77} takes 8 bytes, {4, 0, "arg"} takes 4 + 4 +
      // 3 = 11 with its value ignored, and a kind outside 3 to 7 takes just its own 4.
      if (c.kind == 4) {
        f.AppendU32(Scrambled(static_cast<u32>(c.text.size())));
        for (char ch : c.text) {
          const u8 b = static_cast<u8>(ch) ^ fmtkey::kScenario;
          f.Append(&b, 1);
        }
      } else if (c.kind == 3 || (c.kind >= 5 && c.kind <= 7)) {
        f.AppendU32(Scrambled(c.value));
      }
    }
  }
  f.CloseBlock("frames", 0);
  return f;
}

FixtureImage VariableBlockImage(const std::vector<std::pair<std::u16string, i32>>& variables, i64 countField) {
  FixtureImage f;
  f.AppendTag({'S', 'V', 'A', 'R'});
  f.AppendU32(countField >= 0 ? static_cast<u32>(countField) : static_cast<u32>(variables.size()));
  // Taken after the tag and the count, so the CRC covers the name and value records alone, and a
  // false count does not disturb it.
  const u64 at = f.Size();
  for (const auto& [name, value] : variables) {
    // The length is in bytes, not characters: "rv" gives 4. It stays plain, as does the value; the
    // key is applied to the name bytes, low byte first.
    f.AppendU32(static_cast<u32>(name.size() * 2));
    for (char16_t ch : name) {
      const u8 b[2] = {static_cast<u8>(static_cast<u8>(ch) ^ fmtkey::kSvarName),
                       static_cast<u8>(static_cast<u8>(ch >> 8) ^ fmtkey::kSvarName)};
      f.Append(b, 2);
    }
    f.AppendU32(static_cast<u32>(value));
  }
  f.CloseBlock("SVAR", at);
  return f;
}

TextPackParams GameStateParams::FreshTextWindow() {
  TextPackParams p;
  p.skin = u"Normal";
  p.text.noBuffer = true;  // a window that never held a line
  return p;
}

GameStateImage GameStateImage::Of(const GameStateParams& p) {
  GameStateImage out;
  FixtureImage& f = out.image_;
  AppendSaveChunkHeader(&f, {'L', 'S', 'P', 'D'}, p.version, "LSPDHead");
  // Must run just before its member is appended. A member left out shares its offset with the next
  // one and so has size 0; marking out of enum order would make MemberSize wrong.
  auto mark = [&](GameStateMember m) { out.offsets_[static_cast<u32>(m)] = f.Size(); };
  mark(GameStateMember::ScenePositions);
  f.AppendImage(ScenePositionImage(p.threads), "pos.");
  mark(GameStateMember::TextWindow);
  if (p.textWindow) f.AppendImage(TextPackImage(*p.textWindow), "text.");
  mark(GameStateMember::Variables);
  f.AppendImage(VariableBlockImage(p.variables), "vars.");
  mark(GameStateMember::CallStack);
  f.AppendImage(CallStackImage(p.callStack), "calls.");
  mark(GameStateMember::TextHistory);
  if (p.history) f.AppendImage(TextHistoryImage(*p.history), "hist.");
  mark(GameStateMember::SceneObjects);
  const std::vector<u8> objects = AdvStateImage::Of(p.objectPresets, p.objects).Block();
  f.Append(objects.data(), objects.size());
  mark(GameStateMember::SoundObjects);
  f.AppendImage(SoundBlock(p.sounds), "snds.");
  mark(GameStateMember::SoundStack);
  std::vector<std::vector<u8>> levels;
  for (const SoundStateParams& s : p.soundStack) levels.push_back(SoundBlock(s).Bytes());
  f.AppendImage(SoundStackImage(static_cast<u32>(levels.size()), levels), "stack.");
  mark(GameStateMember::MovieNumber);
  f.AppendU32(p.movieNumber);
  mark(GameStateMember::MovieMode);
  f.AppendU32(p.movieMode);
  mark(GameStateMember::Adventure);
  f.AppendImage(AdvChunkImage(p.adventure), "adv.");
  mark(GameStateMember::FieldMap);
  f.AppendImage(FieldMapChunkImage(p.fieldMap), "fmap.");
  mark(GameStateMember::Status);
  AppendSaveChunkHeader(&f, {'G', 'C', 'M', 'D'}, 0, "GCMDHead");
  // Starts behind the 14-byte header, so this CRC covers the three values. Closing the chunk then
  // yields a size of 12 + 2 = 14, the same as StatusChunk writes.
  const u64 values = f.Size();
  for (i32 v : p.status) f.AppendU32(static_cast<u32>(v));
  f.CloseBlock("GCMD", values);
  CloseSaveChunk(&f, "GCMDHead");
  // The extra slot past the last member marks the end, which gives Status a size. The final close
  // patches the header in place and adds no bytes, so the offset stays right.
  out.offsets_[kGameStateMemberCount] = f.Size();
  CloseSaveChunk(&f, "LSPDHead");
  return out;
}

u64 GameStateImage::MemberSize(GameStateMember m) const {
  const u32 i = static_cast<u32>(m);
  return offsets_[i + 1] - offsets_[i];
}

FixtureImage StateSetImage(const std::vector<u8>& state, const std::vector<u8>& thumbnailPng) {
  FixtureImage f;
  AppendSaveChunkHeader(&f, {'L', 'S', 'P', 'S'}, 0, "LSPSHead");
  f.Append(state.data(), state.size());
  // The thumbnail has a length word in front and no CRC of its own here; an empty one leaves a
  // length of 0.
  f.AppendU32(static_cast<u32>(thumbnailPng.size()));
  f.Append(thumbnailPng.data(), thumbnailPng.size());
  CloseSaveChunk(&f, "LSPSHead");
  return f;
}

FixtureImage SaveDataImage(const std::vector<u8>& set) {
  FixtureImage f;
  AppendSaveChunkHeader(&f, {'L', 'S', 'D', '_'}, 0, "LSD_Head");
  f.Append(set.data(), set.size());
  CloseSaveChunk(&f, "LSD_Head");
  return f;
}

FixtureImage SaveHistoryImage(const std::vector<std::vector<u8>>& sets, u32 cursor, i64 countField) {
  FixtureImage f;
  AppendSaveChunkHeader(&f, {'L', 'S', 'H', '_'}, 0, "LSH_Head");
  const u64 at = f.AppendTag({'L', 'S', 'H', 'H'});
  f.AppendU32(countField >= 0 ? static_cast<u32>(countField) : static_cast<u32>(sets.size()));
  f.AppendU32(cursor);
  f.CloseBlock("LSHH", at);
  // No length is written between the sets, so where one ends has to come from its own bytes. The
  // cursor above is written without a check against the count.
  for (const std::vector<u8>& s : sets) f.Append(s.data(), s.size());
  CloseSaveChunk(&f, "LSH_Head");
  return f;
}

GameStateParams PopulatedGameState() {
  GameStateParams p;
  // A reference into the vector: the push_back calls below may move its storage, so main must not
  // be used after them.
  ScenePositionParams& main = p.threads[0];
  main.saveTitle = u"第二章　霧の朝";
  main.titleStack = {u"港の灯"};
  main.scriptName = u"chapter02";
  main.scriptOffset = 0x120;
  main.subPosition = 2;
  main.returnPoint = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  main.label = u"harbour";
  main.jump1File = u"chapter03";
  main.jump1Label = u"pier";
  main.userWord = 7;
  main.textSize = 120;
  main.textColour = 0xFFE0C0;
  main.subColour = main.subColour2 = 0x101040;
  main.pictureAlign = 0x6;
  main.calls = {{u"main", u"back", 2, 1}};
  ScenePositionParams side;
  side.path = {0, 3};
  side.scriptName = u"side";
  ScenePositionParams child;
  child.path = {0, 3, 1};
  child.calls = {{u"main", u"back", 2, 1}, {u"side", u"loop", 0, 0}};
  p.threads.push_back(side);
  p.threads.push_back(child);

  TextPackParams& w = *p.textWindow;
  w.textNumber = 41;
  w.speaker = u"灯子";
  w.voices = {0x01000203};
  w.text.noBuffer = false;
  w.text.lines = {"\x93\xf4\x8e\x71", "second line"};
  w.text.committedCount = 2;
  w.text.committedLength = 11;  // the whole last line
  w.rubyA = {RubyRecordParams{0, 0, 2, 1, 0, "\x82\xc6\x82\xa4\x82\xb1"}};
  w.face = {{1, 2, 3, 4, 5, 6}};

  // The names stand in ascending order, as the engine writes them, because VariableBlockImage does
  // not sort.
  p.variables = {{u"lCount", 3}, {u"lFlag", 42}, {u"rv", -5}};
  p.callStack = {{{3, 77, {}}, {4, 0, "arg"}}, {{5, 0x8001, {}}}};
  // A text of a name line and two lines with two voices and ruby on its
  // first line, a blank separator, then a second text (a history read back
  // always begins with the first line of a text).
  TextHistoryParams& h = *p.history;
  h.serial = 3;
  h.lastLineCount = 1;
  const std::vector<u32> voices = {0x01000203, 0x02000007};
  h.lines = {
      HistoryLine(1, 2, 4, "\x81\x79\x93\x94\x8e\x71\x81\x7a", voices),
      HistoryLine(0, 2, 1, "\x8d\x60\x82\xcc\x93\x94", voices, {RubyRecordParams{0, 2, 1, 1, 0, "\x82\xdd\x82\xc8\x82\xc6"}}),
      HistoryLine(0, 2, 1, "second line", voices),
      BlankHistoryLine(),
      HistoryLine(1, 3, 1, "third text"),
  };

  AdvObjectParams bg;
  bg.id = 5;
  bg.name = u"bg";
  bg.image = 12;
  p.objects = {bg};
  SndObjectParams bgm;
  bgm.id = 1;
  bgm.flags = 1 | 4;
  bgm.soundId = 20;
  bgm.name = u"bgm";
  bgm.modules = {SndModuleParams::Fade(1, 0, -1000, 500, 0)};
  p.sounds.objects = {bgm};
  p.soundStack = {SoundStateParams{{}, {bgm}}};
  p.movieNumber = 3;
  p.movieMode = 2;

  AdvChunkParams& a = p.adventure;
  a.restoreMode = 0;
  a.fieldMapOpen = 1;
  // Vibration and focus line stay unset, so the chunk holds active effects with records beside
  // inactive ones without.
  a.shake = ShakeParams{4, 2, 60, 10, kShakeSine, 1, {0, 0, 0}};
  a.shakeLayers = 0x3;
  a.smooth = SmoothParams{2, 1, 128};
  a.smoothParam = 2;
  a.returnFile = u"town";
  a.returnLabel = u"square";
  a.textAdvanceMode = 1;
  a.permissions = 0xFFFFFFFDu;

  FieldMapChunkParams& m = p.fieldMap;
  m.mapName = u"harbour";
  m.camera = 1;
  m.dateMode = 2;
  m.caption = u"港町";
  m.events = {{1, 4, u"見出し", u"Inn", u"ev01", u"start"}, {2, -1, {}, u"Pier", u"ev02", u"night"}};
  m.setEvents = {{-1, -1, {}, u"Inn", u"set01", u"a"}};
  m.places = {{u"Inn", 0, 1}, {u"Pier", 1, 0}};
  p.status[0] = 4;
  p.status[2] = 1;
  return p;
}

}  // namespace lwfix
