// lwfixture save: game states, local saves and global saves written into a
// save folder under the names the game looks for.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/save/GameStateImage.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "platform/base/Text.h"

namespace lwfix {

namespace {

// This text, the allowed lists and the branches of ParseOptions have to change together: an option
// missing from its form's list is refused even if a branch handles it.
constexpr const char* kUsage =
    "usage: save state [--populated] [--var NAME=VALUE]... [--version V] OUT\n"
    "       save local [--slot N] [--populated] [--var NAME=VALUE]... [--title T] [--comment C]\n"
    "                  [--play-ms MS] [--difficulty D] [--flags F] [--version V] [--no-thumbnail]\n"
    "                  [--break-digest] [--cut BYTES] SAVE_FOLDER\n"
    "       save global [--all] [--carry-over] [--extra-button] [--name1 N] [--name2 N]\n"
    "                   [--cg N[-M]]... [--cg-viewed N[-M]]... [--replay N]... [--replay-viewed N]...\n"
    "                   [--music N]... [--var NAME=VALUE]... [--version V] [--no-game-block] [--cut BYTES] SAVE_FOLDER\n"
    "  --carry-over: the title offers the carry-over start (title flag bit 2)\n"
    "  --extra-button: the title makes its extra button (extra flag bit 0)\n"
    "  --cg, --cg-viewed: CG numbers (0..703) seen in play, viewed in the gallery\n"
    "  --replay, --replay-viewed: replay flags (0..31) unlocked in play, played from the extras\n"
    "  --music: music tracks (0..31) unlocked\n";

// 2 marks a bad command line, apart from the 1 that Write returns for a failed save.
int Usage() {
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

// Base 0 takes decimal, 0x hexadecimal and, after a leading 0, octal, so "010" is 8. strtoull
// would accept a minus sign and wrap the value round, hence the test of the first character. The
// number must reach the end of the text, so "12x" fails.
bool ParseU64(const std::string& s, u64* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtoull(s.c_str(), &end, 0);
  return *end == 0 && s[0] != '-';
}

// The options of all three forms; each form refuses what it does not take.
struct SaveOptions {
  bool populated = false, all = false, noThumbnail = false, breakDigest = false, noGameBlock = false;
  bool carryOver = false, extraButton = false;
  // Bits of the global save's CG, replay and music flags: {first, last} ranges.
  std::vector<std::pair<u64, u64>> cgSeen, cgViewed, replayUnlocked, replayViewed, musicUnlocked;
  std::vector<std::pair<std::u16string, i32>> variables;
  u64 slot = 1, version = 0, playMs = 0, difficulty = 0, flags = 0, cut = 0;
  // These tell a given option from its default, because 0 can be asked for too. Without --version
  // the state, local and global forms keep their own defaults of 1, 0x10300 and 0x10000.
  bool haveVersion = false, haveCut = false;
  std::u16string title, comment, name1 = u"--", name2 = u"--";
  std::string out;
};

// False means an option the form does not take, a bad or missing value, or not exactly one output
// path; *o may then be partly filled. A form other than state and local counts as global here, so
// the caller must check the name first.
bool ParseOptions(const std::string& form, const CommandArgs& args, SaveOptions* o) {
  const std::string allowed = form == "state"    ? " --populated --var --version "
                              : form == "local"  ? " --slot --populated --var --title --comment --play-ms --difficulty "
                                                   "--flags --version --no-thumbnail --break-digest --cut "
                                                 : " --all --carry-over --extra-button --name1 --name2 --var --version "
                                                   "--no-game-block --cut --cg --cg-viewed --replay --replay-viewed "
                                                   "--music ";
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      if (!o->out.empty()) return false;
      o->out = a;
      continue;
    }
    // The spaces on both sides make this a whole-word match, so a shortened name such as "--pop"
    // is refused.
    if (allowed.find(" " + a + " ") == std::string::npos) return false;
    if (a == "--populated") o->populated = true;
    else if (a == "--all") o->all = true;
    else if (a == "--no-thumbnail") o->noThumbnail = true;
    else if (a == "--break-digest") o->breakDigest = true;
    else if (a == "--no-game-block") o->noGameBlock = true;
    else if (a == "--carry-over") o->carryOver = true;
    else if (a == "--extra-button") o->extraButton = true;
    else {
      // The next argument is the value whatever it looks like: "--title --all" sets the title to
      // "--all".
      if (++i == args.size()) return false;
      const std::string& v = args[i];
      if (a == "--title") o->title = plat::Utf8ToUtf16(v);
      else if (a == "--comment") o->comment = plat::Utf8ToUtf16(v);
      else if (a == "--name1") o->name1 = plat::Utf8ToUtf16(v);
      else if (a == "--name2") o->name2 = plat::Utf8ToUtf16(v);
      else if (a == "--var") {
        const size_t eq = v.find('=');
        if (eq == std::string::npos || eq == 0) return false;
        char* end = nullptr;
        const long value = std::strtol(v.c_str() + eq + 1, &end, 0);
        // An empty value needs the second test: strtol stops at the terminator at once, and
        // "lFlag=" would otherwise pass as 0.
        if (*end != 0 || eq + 1 == v.size()) return false;
        o->variables.emplace_back(plat::Utf8ToUtf16(v.substr(0, eq)), static_cast<i32>(value));
      } else if (a == "--cg" || a == "--cg-viewed" || a == "--replay" || a == "--replay-viewed" || a == "--music") {
        // The search starts at 1, so a leading dash is not taken for the separator and ParseU64
        // refuses it. "5-9" gives 5 and 9; with no dash, substr takes the whole text and last
        // equals first.
        const size_t dash = v.find('-', 1);
        u64 first = 0, last = 0;
        if (!ParseU64(v.substr(0, dash), &first)) return false;
        last = first;
        if (dash != std::string::npos && !ParseU64(v.substr(dash + 1), &last)) return false;
        // 704 is 22 words of 32 bits, the size of the CG arrays; the other flags have one word.
        // This bound keeps setBits inside them.
        const u64 limit = a.rfind("--cg", 0) == 0 ? 704 : 32;
        if (last < first || last >= limit) return false;
        auto& bits = a == "--cg" ? o->cgSeen
                     : a == "--cg-viewed" ? o->cgViewed
                     : a == "--replay" ? o->replayUnlocked
                     : a == "--replay-viewed" ? o->replayViewed
                                              : o->musicUnlocked;
        bits.emplace_back(first, last);
      } else {
        u64 n = 0;
        if (!ParseU64(v, &n)) return false;
        if (a == "--slot") o->slot = n;
        else if (a == "--version") o->version = n, o->haveVersion = true;
        else if (a == "--play-ms") o->playMs = n;
        else if (a == "--difficulty") o->difficulty = n;
        else if (a == "--flags") o->flags = n;
        else if (a == "--cut") o->cut = n, o->haveCut = true;
      }
    }
  }
  return !o->out.empty();
}

GameStateParams StateOf(const SaveOptions& o) {
  if (!o.populated) {
    GameStateParams p;
    p.variables = o.variables;
    return p;
  }
  GameStateParams p = PopulatedGameState();
  // Variables from the command line replace the populated ones as a whole; the two lists are not
  // merged.
  if (!o.variables.empty()) p.variables = o.variables;
  return p;
}

std::u16string SaveFile(const std::string& folder, u64 index) {
  char name[32];
  // Padded to three digits: slot 1 gives lanternwake001.bin, and index 0 gives lanternwake000.bin.
  std::snprintf(name, sizeof name, "lanternwake%03u.bin", static_cast<unsigned>(index));
  std::u16string path = plat::Utf8ToUtf16(folder);
  if (!path.empty() && path.back() != u'/') path += u'/';
  return path + plat::Utf8ToUtf16(name);
}

int Write(const FixtureImage& image, const std::u16string& path) {
  if (image.Save(path)) return 0;
  std::fprintf(stderr, "save: cannot write %s\n", plat::Utf16ToUtf8(path).c_str());
  return 1;
}

}  // namespace

int RunSaveCommand(const CommandArgs& args) {
  SaveOptions o;
  // The order of the tests matters: args[0] may be read only once args is known not to be empty,
  // and ParseOptions relies on a known form.
  if (args.empty() || (args[0] != "state" && args[0] != "local" && args[0] != "global") ||
      !ParseOptions(args[0], args, &o))
    return Usage();
  if (args[0] == "state") {
    GameStateParams p = StateOf(o);
    if (o.haveVersion) p.version = static_cast<u32>(o.version);
    return Write(GameStateImage::Of(p).Image(), plat::Utf8ToUtf16(o.out));
  }
  if (args[0] == "local") {
    // Index 0 is the global save; 101 to 120 are the rings.
    if (o.slot < 1 || o.slot > 125 || o.difficulty > 255 || o.flags > 255) return Usage();
    LocalSaveParams p;
    // Here --version sets the version of the file; the states inside keep their default.
    if (o.haveVersion) p.version = static_cast<u32>(o.version);
    p.playTime = o.playMs;
    p.difficulty = static_cast<u8>(o.difficulty);
    p.flagBits = static_cast<u8>(o.flags);
    p.title = o.title;
    p.comment = o.comment;
    if (!o.noThumbnail) p.thumbnail = MakeTestPng({160, 90, 2, 8, false, 1, true});
    p.blobs[0] = GameStateImage::Of(StateOf(o)).Bytes();
    GameStateParams fresh;  // the snapshots: a new game, the same names at 0
    for (const auto& v : o.variables) fresh.variables.emplace_back(v.first, 0);
    p.blobs[1] = p.blobs[2] = p.blobs[3] = GameStateImage::Of(fresh).Bytes();
    LocalSaveImage f = LocalSaveImage::Of(p);
    if (o.haveCut) {
      f.Image().Cut(o.cut);
      // Writes a digest of the cut data over the last 16 bytes that remain, so the file is short
      // yet its digest matches.
      f.RedoDigest();
    }
    // Comes after the cut, whose new digest would undo it. In a full file the last byte belongs to
    // the digest, so the data and the block CRCs stay as they were.
    if (o.breakDigest && !f.Bytes().empty()) f.Image().FlipByte(f.Bytes().size() - 1);
    return Write(f.Image(), SaveFile(o.out, o.slot));
  }
  GlobalSaveParams p;
  if (o.haveVersion) p.version = static_cast<u32>(o.version);
  // Runs before the single options, which just add bits, so they can be combined with --all.
  if (o.all) {
    for (u32 i = 0; i < 22; ++i) p.cgSeen[i] = p.cgViewed[i] = 0xFFFFFFFFu;
    p.replayUnlocked = p.replayViewed = p.musicUnlocked = p.musicHeard = 0xFFFFFFFFu;
    p.voiceCharacters = 0x3F;
    p.titleFlags = 0xFFFFFFFFu;
    p.extraFlags = 1;
  }
  // Both ends of a range are included. 40 sets bit 8 of word 1, since 40 = 32 + 8.
  auto setBits = [](u32* words, const std::vector<std::pair<u64, u64>>& ranges) {
    for (const auto& [first, last] : ranges)
      for (u64 n = first; n <= last; ++n) words[n / 32] |= 1u << (n % 32);
  };
  setBits(p.cgSeen, o.cgSeen);
  setBits(p.cgViewed, o.cgViewed);
  setBits(&p.replayUnlocked, o.replayUnlocked);
  setBits(&p.replayViewed, o.replayViewed);
  setBits(&p.musicUnlocked, o.musicUnlocked);
  if (o.carryOver) p.titleFlags |= 1u << 2;
  if (o.extraButton) p.extraFlags |= 1u << 0;
  // The names are cut to 3 UTF-16 units, although their fields hold 7.
  p.name1 = o.name1.substr(0, 3);
  p.name2 = o.name2.substr(0, 3);
  p.flags1 = p.flags2 = EmptyReadFlags();
  p.variables = VariableBlockImage(o.variables).Bytes();
  p.gameBlock = !o.noGameBlock;
  FixtureImage f = GlobalSaveImage(p);
  // GlobalSaveImage ends without a digest, so nothing is redone after the cut.
  if (o.haveCut) f.Cut(o.cut);
  return Write(f, SaveFile(o.out, 0));
}

}  // namespace lwfix
