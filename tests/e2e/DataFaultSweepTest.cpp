// Every file of the demo data, each broken in every way a player's disk or
// a packager can break it, every entry of every archive broken inside its
// archive, and every file with bytes flipped at random, played from
// start-up through the title and a new game saved to slot 1 from its first
// page, onto the field map, past it to the lighthouse and its backlog, on
// through the movie (played to its end) and the staff roll to the title,
// into the extras (the CG gallery, its viewer on both pictures the scene
// unlocked, the scene replay playing its scene), back to the title, slot 1
// loaded there, and out by the window's close box, at 15 frames a second:
// nothing crashes, hangs or reads outside the data folder, and the player
// is told once, in the exit dialog of a run that ends or in one box of a
// run that plays on, which file failed (for an entry, "<data>/x.arc
// (entry)"), how, and with the code its read failed with.
//
// The files are those of the tree an install copies, so a new data file is
// swept too; the install settings (outside the data folder) are swept with
// every fault but the link out. An entry is cut in half, has its first 64
// bytes zeroed or is left with no bytes, and its archive is packed anew
// whole by the fixtures' archive writer (which packs an untouched archive
// into the demo's very bytes); some entries (the list below says which and
// why) also have another entry's data in their place, their index's length
// past the archive's end, or are taken out of their archive,
// LW_DATA_SWEEP_ENTRY_FORMS=all every entry. The flips are the same on
// every run: each file's positions and values come from a seed made of its
// name and the number of bytes; the suite flips one count a file (1, 16 or
// 256 bytes, taken in turn down the list of files), LW_DATA_SWEEP_FLIPS=all
// every count in every file. The entries the road never reads, and the files it
// never reads for their flips, are not played (a run would tell nothing of
// them): each is listed with the reason, and a listed one the road reads
// fails the sweep, as an unlisted one it does not read does.
//
// The cases are cut into shards that ctest runs side by side (the forms of
// one entry in one shard, which checks that they end alike). Each
// shard writes its rows of the whole table (file or entry x fault -> what
// the player is told, when, whether the run ends or plays on) into a folder
// (LW_DATA_SWEEP_OUT, else "data-fault-sweep" in the working folder) and
// puts together the markdown table of every shard there. The road on whole
// data, which says what each row's road reads, is played once a build, by
// the first shard, and left there for the others.
// LW_DATA_SWEEP_FILES (names below the data folder, "(install file)", or
// "x.arc (entry)", separated by commas) sweeps only those, to look again at
// a few rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/EffectControl/Transition/MaskFade.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/Tasks/Movie2Task.h"
#include "Lib/app/Trace.h"
#include "e2e/ExtrasScripts.h"
#include "e2e/FieldMapScripts.h"
#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/SystemFileFixture.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace e2e::datasweep {
namespace {

namespace fs = std::filesystem;

// ---- what is broken ----

// A whole file's faults.
enum class Fault { Missing, Cut, Zeroed, Empty, Folder, Pipe, LinkOut };
constexpr Fault kFaults[] = {Fault::Missing, Fault::Cut,  Fault::Zeroed, Fault::Empty,
                             Fault::Folder,  Fault::Pipe, Fault::LinkOut};

const char *FaultName(Fault f) {
  switch (f) {
  case Fault::Missing: return "missing";
  case Fault::Cut: return "cut in half";
  case Fault::Zeroed: return "first 4 KiB zeroed";
  case Fault::Empty: return "empty";
  case Fault::Folder: return "a folder";
  case Fault::Pipe: return "a pipe";
  case Fault::LinkOut: return "a link out of the data folder";
  }
  return "?";
}

// An entry's forms inside its archive, which is whole around it: broken
// in place as a disk leaves it (cut, zeroed, emptied), or as a packager or
// an edited index leaves it: another entry's whole data in its place (the
// next entry of its archive with the same extension), its index stating a
// length past the archive's end (check sums sealed anew), or the entry
// taken out of its archive.
enum class EntryForm { Cut, Zeroed, Empty, AnothersData, LengthPastEnd, TakenOut };
constexpr EntryForm kEntryForms[] = {EntryForm::Cut, EntryForm::Zeroed, EntryForm::Empty};

const char *EntryFormName(EntryForm f) {
  switch (f) {
  case EntryForm::Cut: return "entry cut in half";
  case EntryForm::Zeroed: return "entry's first 64 bytes zeroed";
  case EntryForm::Empty: return "entry of length 0";
  case EntryForm::AnothersData: return "another entry's data in its place";
  case EntryForm::LengthPastEnd: return "its index's length past the archive's end";
  case EntryForm::TakenOut: return "taken out of its archive";
  }
  return "?";
}

// A set of forms (Fault, EntryForm, or flip counts by index), one bit each.
using Forms = u32;
constexpr Forms Bit(Fault f) { return 1u << static_cast<u32>(f); }
constexpr Forms Bit(EntryForm f) { return 1u << static_cast<u32>(f); }

// The entry whose data stands in `entry`'s place for AnothersData: the next
// one after it in its archive with the same extension (the first again after
// the last); empty when the archive holds no other of its kind.
std::u16string OtherOfItsKind(const std::u16string &archive, const std::u16string &entry);

// The numbers of bytes flipped in a file.
constexpr u32 kFlipCounts[] = {1, 16, 256};

enum class Kind { File, Entry, Flips };

struct Case {
  Kind kind = Kind::File;
  std::u16string file;  // below the data folder; an entry's archive
  std::u16string entry; // an entry's name in its archive
  u32 form = 0;         // the Fault, the EntryForm, or the index into kFlipCounts
  Fault AsFault() const { return static_cast<Fault>(form); }
  EntryForm AsEntryForm() const { return static_cast<EntryForm>(form); }
  u32 FlipCount() const { return kFlipCounts[form]; }
  // "wnd.arc (window.wag)" for an entry, else the file.
  std::u16string Label() const { return kind == Kind::Entry ? file + u" (" + entry + u")" : file; }
};

// The seed of a file's flips: its name and the number of bytes, so that a
// row names the same bytes on every run and machine.
u64 FlipSeed(const std::u16string &file, u32 flips) {
  u64 h = 14695981039346656037ull; // FNV-1a
  for (const char c : plat::Utf16ToUtf8(file) + "#" + std::to_string(flips)) {
    h ^= static_cast<u8>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// splitmix64: the same numbers from a seed with any compiler and library.
u64 NextRandom(u64 *state) {
  u64 z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// `flips` bytes at distinct places each changed (xor with 1..255), from the
// seed; every byte of a file shorter than that.
void FlipBytes(std::vector<u8> *bytes, u32 flips, u64 seed) {
  if (bytes->empty())
    return;
  std::set<size_t> at;
  const size_t n = std::min<size_t>(flips, bytes->size());
  while (at.size() < n)
    at.insert(static_cast<size_t>(NextRandom(&seed) % bytes->size()));
  for (size_t i : at)
    (*bytes)[i] ^= static_cast<u8>(1 + NextRandom(&seed) % 255);
}

std::string FormName(const Case &c) {
  switch (c.kind) {
  case Kind::File: return FaultName(c.AsFault());
  case Kind::Entry:
    return c.AsEntryForm() == EntryForm::AnothersData
               ? std::string(EntryFormName(c.AsEntryForm())) + " (" + plat::Utf16ToUtf8(OtherOfItsKind(c.file, c.entry)) + ")"
               : EntryFormName(c.AsEntryForm());
  case Kind::Flips: {
    char seed[24];
    std::snprintf(seed, sizeof seed, "%016llx", static_cast<unsigned long long>(FlipSeed(c.file, c.FlipCount())));
    return std::to_string(c.FlipCount()) + (c.FlipCount() == 1 ? " byte" : " bytes") + " flipped (seed " + seed + ")";
  }
  }
  return "?";
}

// The name the sweep gives the install settings among the data files.
constexpr char16_t kInstallFile[] = u"(install file)";

// What the player is told a file ails (the exit dialog's and the boxes'
// line under the file's path). A link out is said in words of its own; the
// sweep asks only that they say "outside" (外).
constexpr const char *kBrokenText = "ファイルが壊れています。";
constexpr const char *kEmptyText = "ファイルが空です。";
constexpr const char *kMissingText = "ファイルが見つかりません。";
const char *FaultText(Fault f) {
  switch (f) {
  case Fault::Missing: return kMissingText;
  case Fault::Cut:
  case Fault::Zeroed: return kBrokenText;
  case Fault::Empty: return kEmptyText;
  case Fault::Folder:
  case Fault::Pipe: return "ファイルではありません（フォルダなどが置かれています）。";
  case Fault::LinkOut: return "外";
  }
  return "?";
}

// What the player is told an entry in its form ails.
const char *EntryFormText(EntryForm f) {
  return f == EntryForm::Empty ? kEmptyText : f == EntryForm::TakenOut ? kMissingText : kBrokenText;
}

// Whether `told` (the lines under the named file) says the case's fault. A
// flip may leave an entry's stated length 0: empty says that too.
bool SaysTheFault(const Case &c, const std::string &told) {
  const auto says = [&](const char *text) { return told.find(text) != std::string::npos; };
  switch (c.kind) {
  case Kind::File: return says(FaultText(c.AsFault()));
  case Kind::Entry: return says(EntryFormText(c.AsEntryForm()));
  case Kind::Flips: return says(kBrokenText) || says(kEmptyText);
  }
  return false;
}
std::string FaultTextOf(const Case &c) {
  switch (c.kind) {
  case Kind::File: return FaultText(c.AsFault());
  case Kind::Entry: return EntryFormText(c.AsEntryForm());
  case Kind::Flips: return std::string(kBrokenText) + "\" or \"" + kEmptyText;
  }
  return "?";
}

constexpr const char *kExitText = "エラーが発生したため、アプリケーションを終了します。";
constexpr const char *kBrokenDataText =
    "インストールしたデータが破損している可能性があります。再インストールをしてください。";

// The demo tree's files, below the data folder, in order: what a fresh
// install copies, without the build's list of the files it wrote and the
// install settings the install writes outside (swept as kInstallFile).
std::vector<std::u16string> DataFiles() {
  static const std::vector<std::u16string> files = [] {
    Install install;
    const fs::path root = plat::Utf16ToUtf8(install.Data());
    std::vector<std::u16string> out;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file())
        continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      if (rel == ".demo-files" || rel == "install.ini" || rel.rfind("SaveData/", 0) == 0)
        continue;
      out.push_back(plat::Utf8ToUtf16(rel));
    }
    std::sort(out.begin(), out.end());
    out.push_back(kInstallFile);
    return out;
  }();
  return files;
}

bool IsArchive(const std::u16string &file) {
  return file.size() > 4 && file.compare(file.size() - 4, 4, u".arc") == 0;
}

// Every entry of every archive of the demo tree, as its archive holds them.
struct ArchiveEntries {
  std::u16string archive;
  std::vector<lwfix::ArcEntry> entries;
};
const std::vector<ArchiveEntries> &DemoArchives() {
  static const std::vector<ArchiveEntries> archives = [] {
    Install install;
    std::vector<ArchiveEntries> out;
    for (const std::u16string &file : DataFiles()) {
      if (!IsArchive(file))
        continue;
      ArchiveEntries a{file, {}};
      std::string error;
      if (!lwfix::ReadSingleArchive(install.Data() + u"/" + file, &a.entries, &error))
        ADD_FAILURE() << error;
      out.push_back(std::move(a));
    }
    return out;
  }();
  return archives;
}

std::u16string OtherOfItsKind(const std::u16string &archive, const std::u16string &entry) {
  const auto extension = [](const std::u16string &name) {
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
  };
  for (const ArchiveEntries &a : DemoArchives()) {
    if (a.archive != archive)
      continue;
    const auto at = std::find_if(a.entries.begin(), a.entries.end(), [&](const lwfix::ArcEntry &e) { return e.name == entry; });
    if (at == a.entries.end())
      return {};
    const size_t n = a.entries.size(), i = static_cast<size_t>(at - a.entries.begin());
    for (size_t k = 1; k < n; ++k) {
      const lwfix::ArcEntry &other = a.entries[(i + k) % n];
      if (plat::EqualsNoCase(extension(other.name), extension(entry)))
        return other.name;
    }
  }
  return {};
}

// The index forms the suite plays, on the entries below: each of them is
// a run of its own, and on every entry the road reads they would be 78
// runs more, taking some 730 s of processor time (nearly half of them play
// the whole road: the frame archive's pictures, the masks and the staff roll
// are lived through, and most sets with another set's data in their place
// are drawn as they are). The suite plays the forms whose runs end early
// (the length past the end and the entry taken out, on the screens that
// read at once: the logo, the title, the first scenario, the windows, the
// save window, the backlog, and the field map's faces read on the worker),
// a frame of the picture animation taken out, and another entry's data in
// the place of the sets and the scenario whose screens meet it early;
// about 80 s in all. LW_DATA_SWEEP_ENTRY_FORMS=all plays every index form
// on every entry.
struct IndexFormsOn {
  const char16_t *file;
  const char16_t *entry;
  Forms forms; // bits of EntryForm
};
constexpr Forms kEarlyEnds = Bit(EntryForm::LengthPastEnd) | Bit(EntryForm::TakenOut);
const std::vector<IndexFormsOn> &IndexFormEntries() {
  static const std::vector<IndexFormsOn> entries = {
      {u"gd.arc", u"logo.png", kEarlyEnds},
      {u"gd.arc", u"TitleParts.wag", kEarlyEnds},
      {u"gd.arc", u"ApxCgThumb.wag", Bit(EntryForm::AnothersData)},
      {u"qel.arc", u"main2.bin", kEarlyEnds},
      {u"qel.arc", u"rm.bin", Bit(EntryForm::AnothersData)},
      {u"wnd.arc", u"dialog.wag", kEarlyEnds | Bit(EntryForm::AnothersData)},
      {u"wnd.arc", u"window.wag", kEarlyEnds | Bit(EntryForm::AnothersData)},
      {u"wnd.arc", u"SystemTray.wag", kEarlyEnds},
      {u"wnd.arc", u"SaveDataWindow.wag", kEarlyEnds},
      {u"wnd.arc", u"Log.wag", kEarlyEnds},
      {u"fm.arc", u"face.wag", kEarlyEnds},
      {u"fm.arc", u"image.wag", Bit(EntryForm::AnothersData)},
      {u"ef.arc", u"lantern001.jpg", Bit(EntryForm::TakenOut)},
  };
  return entries;
}

bool AllIndexForms() {
  const char *forms = std::getenv("LW_DATA_SWEEP_ENTRY_FORMS");
  return forms && std::string(forms) == "all";
}

// The index forms an entry has (with `all` every one it can have, else
// those listed): another entry's data where its archive holds another of
// its kind, and a length past the end unless it is its archive's last
// entry, whose stretch ends where the archive does (a length past the end
// reads as the archive cut short, which is the archive's fault).
std::vector<EntryForm> IndexFormsOf(const ArchiveEntries &a, const lwfix::ArcEntry &e, bool all) {
  Forms wanted = all ? ~Forms{0} : 0;
  for (const IndexFormsOn &on : IndexFormEntries())
    if (a.archive == on.file && e.name == on.entry)
      wanted |= on.forms;
  std::vector<EntryForm> forms;
  if ((wanted & Bit(EntryForm::AnothersData)) && !OtherOfItsKind(a.archive, e.name).empty())
    forms.push_back(EntryForm::AnothersData);
  if ((wanted & Bit(EntryForm::LengthPastEnd)) && &e != &a.entries.back())
    forms.push_back(EntryForm::LengthPastEnd);
  if (wanted & Bit(EntryForm::TakenOut))
    forms.push_back(EntryForm::TakenOut);
  return forms;
}

// The files and entries LW_DATA_SWEEP_FILES names; empty for all.
std::set<std::u16string> OnlyFiles() {
  std::set<std::u16string> only;
  const char *list = std::getenv("LW_DATA_SWEEP_FILES");
  std::stringstream in(list ? list : "");
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty())
      only.insert(plat::Utf8ToUtf16(name));
  return only;
}

// The cases in units: the faults of one file each a unit, the forms of one
// entry one unit (they are checked against each other), each file's flips
// a unit each. With `allFlips` each file has all three counts of flips;
// without, one, the counts taken in turn down the list of files. With
// `allIndexForms` every entry has the index forms; without, those listed.
std::vector<std::vector<Case>> AllUnits(bool allFlips, bool allIndexForms) {
  std::vector<std::vector<Case>> units;
  for (const std::u16string &file : DataFiles())
    for (Fault f : kFaults)
      // The install settings may live anywhere: a link to them is no fault.
      if (!(file == kInstallFile && f == Fault::LinkOut))
        units.push_back({{Kind::File, file, {}, static_cast<u32>(f)}});
  for (const ArchiveEntries &a : DemoArchives())
    for (const lwfix::ArcEntry &e : a.entries) {
      std::vector<Case> forms;
      for (EntryForm f : kEntryForms)
        forms.push_back({Kind::Entry, a.archive, e.name, static_cast<u32>(f)});
      for (EntryForm f : IndexFormsOf(a, e, allIndexForms))
        forms.push_back({Kind::Entry, a.archive, e.name, static_cast<u32>(f)});
      units.push_back(std::move(forms));
    }
  const std::vector<std::u16string> files = DataFiles();
  for (size_t f = 0; f < files.size(); ++f)
    if (files[f] != kInstallFile)
      for (u32 i = 0; i < std::size(kFlipCounts); ++i)
        if (allFlips || i == f % std::size(kFlipCounts))
          units.push_back({{Kind::Flips, files[f], {}, i}});
  return units;
}

// Whether this run sweeps every count of flips in every file
// (LW_DATA_SWEEP_FLIPS=all) or one count a file, as the suite does.
bool AllFlips() {
  const char *flips = std::getenv("LW_DATA_SWEEP_FLIPS");
  return flips && std::string(flips) == "all";
}

// Every case the sweep has, all flips included.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const std::vector<Case> &unit : AllUnits(true, true))
    cases.insert(cases.end(), unit.begin(), unit.end());
  return cases;
}

// ---- how the game goes on ----

constexpr Forms kAllFaults = (1u << 7) - 1;
constexpr Forms kAllEntryForms = (1u << 6) - 1;
constexpr Forms kAllFlips = (1u << 3) - 1;
// The bit of the flips of `count` bytes.
constexpr Forms FlipsOf(u32 count) {
  for (u32 i = 0; i < std::size(kFlipCounts); ++i)
    if (kFlipCounts[i] == count)
      return 1u << i;
  return 0;
}
Forms AllFormsOf(Kind k) { return k == Kind::File ? kAllFaults : k == Kind::Entry ? kAllEntryForms : kAllFlips; }

// Files and entries whose every fault the game lives through: the run plays
// on. A file listed without an entry holds for its entries too.
struct LivedThrough {
  const char16_t *file;
  const char16_t *entry; // null: the whole file, and each of its entries
  const char *why;
};
const std::vector<LivedThrough> &LivedThroughFiles() {
  static const std::vector<LivedThrough> files = {
      {u"bg0000.wag", nullptr, "the story plays on without its backgrounds"},
      {u"bg0001.wag", nullptr, "the story plays on without its backgrounds"},
      {u"bgm0000.bin", nullptr, "a sound pack that cannot play is muted"},
      {u"se0000.bin", nullptr, "a sound pack that cannot play is muted"},
      {u"voice/v0000", nullptr, "a sound pack that cannot play is muted"},
      {u"silent.bin", nullptr, "sound stays on without its silence"},
      {u"cgv.bin", nullptr, "a sound pack that cannot play is muted"},
      {u"ef.arc", nullptr, "a picture animation that cannot load is left out"},
      {u"mv/mv0001.dat", nullptr, "a movie that cannot be opened is skipped"},
      {u"gd.arc", u"StaffRole.wag", "the credits roll over black without the staff roll's pictures"},
  };
  return files;
}
const LivedThrough *FindLivedThrough(const Case &c) {
  for (const LivedThrough &l : LivedThroughFiles())
    if (c.file == l.file && (!l.entry || (c.kind == Kind::Entry && c.entry == l.entry)))
      return &l;
  return nullptr;
}
// ---- what the road never reads ----

// The files and entries the road does not read, and why: they are not
// played. The sweep checks the list against what the road on whole data
// reads, both ways.
struct Unread {
  const char16_t *file;
  const char16_t *entry; // null: the file
  const char *why;
};
const std::vector<Unread> &UnreadOnTheRoad() {
  static const std::vector<Unread> unread = {
      {u"bg0001.wag", nullptr,
       "it holds the pictures from 512 on, which neither the demo's scene nor the gallery's pictures it unlocks show"},
      {u"cgv.bin", nullptr, "the gallery's viewer speaks a picture's voice, and no picture of its table has one"},
      {u"o3d.arc", nullptr, "the demo's scene starts no wed object, whose animations it holds"},
      {u"o3d.arc", u"anim\\lanternglow.def", "the demo's scene starts no wed object, whose animations it holds"},
      {u"o3d.arc", u"anim\\lanternglow.dta", "the demo's scene starts no wed object, whose animations it holds"},
      {u"fm.arc", u"island.bin",
       "the demo's scene opens only the harbour's map; the island's, the same places in the binary form, is "
       "for the map reader's tests"},
      {u"gd.arc", u"SaveVoice.bin", "the system voices: nothing in the game plays one"},
      {u"gd.arc", u"LoadVoice.bin", "the system voices: nothing in the game plays one"},
      {u"gd.arc", u"TitleVoice.bin", "the system voices: nothing in the game plays one"},
      {u"gd.arc", u"BrandVoice.bin", "the system voices: nothing in the game plays one"},
      {u"gd.arc", u"ControlGuide.png", "no screen of the game loads or draws the control guide"},
      {u"gd.arc", u"ApxSong.wag", "the music room's pictures: nothing in the game opens the music room"},
      {u"gd.arc", u"ApxSongTitle.wag", "the music room's pictures: nothing in the game opens the music room"},
      {u"gd.arc", u"ApxSongCredit.wag", "the music room's pictures: nothing in the game opens the music room"},
      {u"qel.arc", u"main.bin", "the bonus scene: no state of the title leads to the bonus window that starts it"},
      {u"wnd.arc", u"GameControllerNotice.wag", "nothing in the game shows the game controller notice"},
      {u"wnd.arc", u"MenuItemAdv.png", "nothing in the game opens the adventure's popup menu"},
      {u"wnd.arc", u"MenuBase.png", "nothing in the game opens a popup menu, whose shared picture it is"},
  };
  return unread;
}
const Unread *FindUnread(const std::u16string &file, const std::u16string &entry) {
  for (const Unread &u : UnreadOnTheRoad())
    if (file == u.file && entry == (u.entry ? u.entry : u""))
      return &u;
  return nullptr;
}

// ---- the rows that fail today, each with what is wrong ----

// Rows whose rule is broken on main, with the reason; they are reported in
// the table and do not fail the test. A crash, a hang or a read outside the
// data folder is never excused, and a listed row that keeps the rule fails
// the sweep until it is taken off, so the list never says more than is so.
// The list shrinks as the readers of these files come to name what they
// read.
struct Known {
  Kind kind;
  const char16_t *file;
  const char16_t *entry; // an entry's rows; null for a file's
  Forms forms;
  const char *reason;
};
const std::vector<Known> &KnownFailures() {
  static const std::vector<Known> known = {};
  return known;
}

const Known *FindKnown(const Case &c) {
  for (const Known &k : KnownFailures())
    if (c.kind == k.kind && c.file == k.file && (c.kind != Kind::Entry || c.entry == k.entry) &&
        (k.forms & (1u << c.form)))
      return &k;
  return nullptr;
}
// ---- what the game opened ----

// The files opened below a folder (each of its folders watched but
// `skip`), seen through inotify from the test's process while the game's
// process runs: a file refused before it is opened never shows.
class OpenWatch {
public:
  OpenWatch(const std::string &folder, u32 mask, const std::string &skip = {})
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0)
      return;
    Add(folder, "", mask);
    std::error_code ec;
    for (const auto &entry : fs::recursive_directory_iterator(folder, ec)) {
      if (!entry.is_directory() || entry.is_symlink())
        continue;
      const std::string rel = fs::relative(entry.path(), folder).generic_string();
      if (!skip.empty() && (rel == skip || rel.rfind(skip + "/", 0) == 0))
        continue;
      Add(entry.path().string(), rel + "/", mask);
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool Ok() const { return fd_ >= 0 && ok_; }
  // What was opened (or read) since the last call, below the folder.
  std::set<std::string> Take() {
    std::set<std::string> out;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && errno == EINTR)
          continue;
        break;
      }
      for (ssize_t at = 0; at < n;) {
        const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
        if (e->mask & IN_Q_OVERFLOW)
          ok_ = false;
        else if (!(e->mask & IN_ISDIR) && e->len > 0 && prefixes_.count(e->wd))
          out.insert(prefixes_[e->wd] + e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return out;
  }

private:
  void Add(const std::string &path, const std::string &prefix, u32 mask) {
    const int wd = inotify_add_watch(fd_, path.c_str(), mask);
    if (wd < 0)
      ok_ = false;
    else
      prefixes_[wd] = prefix;
  }
  int fd_;
  bool ok_ = true;
  std::map<int, std::string> prefixes_;
};

// ---- the road ----

// The lighthouse's text before its last page: past the field map.
constexpr u32 kPastTheMap = 12;

// The scene's movie while its task runs.
CTWork_Movie2 *Movie() { return FindWorkOf<CTWork_Movie2>(); }

// The player reading on as ReadOn reads, a click every 10 frames: the
// pages' typing and waits are the road's longest stretches.
Step ReadQuickly(std::string what, std::function<bool()> done) {
  return ReadOn(std::move(what), std::move(done), MapPlayer(), 0, 10);
}

// How long the road waits for the mask transition after the third page
// without a click: a broken rule picture or animation may leave it out.
constexpr u32 kMaskWaitFrames = 600;

// A step that ends once `done` holds or `frames` frames have passed.
Step WaitUntilOr(std::string what, u32 frames, std::function<bool()> done) {
  auto start = std::make_shared<u32>(0);
  auto armed = std::make_shared<bool>(false);
  return {std::move(what), [=] {
            if (!*armed) {
              *armed = true;
              *start = Frame();
            }
            return done() || Frame() - *start >= frames;
          },
          {}};
}

// The extras as the road visits them: the CG gallery, its viewer on each
// picture the scene marked seen until it stands faded in (the tall one is
// not scrolled: that reads nothing more), then Escape, the scene replay by
// the switch button with its unlocked scene played back to the grid, and
// back to the title.
std::vector<Step> TheExtras() {
  std::vector<Step> steps = TitleToCgGallery();
  for (const u32 cg : kDemoSeenCgs) {
    const CgPlace at = FindCg(cg);
    const std::string name = "CG " + std::to_string(cg);
    steps.push_back({"the gallery, to choose " + name, [] { return IdleGallery() != nullptr; },
                     [at] {
                       CTWork_AppendixCg *g = IdleGallery();
                       if (g->CurrentCategory() != at.category)
                         ClickCentre(g->CategoryAt(at.category).item->ScreenRect());
                     }});
    steps.push_back({"the gallery on the category of " + name,
                     [at] {
                       CTWork_AppendixCg *g = IdleGallery();
                       return g && g->CurrentCategory() == at.category && g->ThumbnailAt(at.thumbnail).unlocked;
                     },
                     [at] { ClickCentre(IdleGallery()->ThumbnailAt(at.thumbnail).item->ScreenRect()); }});
    // A picture whose set cannot be read is told and the viewer closes
    // again without fading in: the gallery's viewer state seen, then left.
    auto opened = std::make_shared<bool>(false);
    steps.push_back({"the viewer faded in on " + name + ", or closed on its unreadable picture",
                     [cg, opened] {
                       if (CTWork_AppendixCg *g = Gallery(); g && g->State() == 11)
                         *opened = true;
                       if (ViewedCg() == cg && Viewer()->Level() == 255)
                         return true;
                       return *opened && Viewer() == nullptr && IdleGallery() != nullptr;
                     },
                     {}});
    // Escape ends the tall picture's scroll first, then closes the viewer.
    steps.push_back(road::Every(
        "the gallery back from " + name, 10, [] { return Viewer() == nullptr && IdleGallery() != nullptr; },
        [] {
          if (CTWork_AppendixCgViewer *v = Viewer(); v && (v->State() == 4 || v->State() == 6 || v->State() == 7))
            PressKey(plat::vk::kEscape);
        }));
  }
  Append(steps, GalleryToReplay());
  Append(steps, ReplayScene(kDemoReplayScene, 10));
  Append(steps, ReplayToTitle());
  return steps;
}

// From start-up: the logo, the title, a new game, its first page saved to
// slot 1 from the button row's save screen, the pages and choice to the
// field map, the first place on it, that place's scene to its last page,
// where the backlog is opened by the wheel, scrolled and closed, on through
// its movie (left to play to its end, or to where its file breaks off) and
// the staff roll (ended by the decide key) to the title again; the extras
// from there (the CG gallery, its viewer on both pictures the scene marked
// seen, the scene replay playing the scene it unlocked) back to the title,
// slot 1 loaded from the title's load screen, and out by the window's close
// box on the loaded game's page.
std::vector<Step> TheRoad() {
  std::vector<Step> script = PastTheLogo();
  script.push_back({"the title's menu", &AtTitleMenu, [] { ClickTitleButton(kTitleNewGame); }});
  script.push_back({"the adventure", [] { return Adventure() != nullptr; }, {}});
  Append(script, SaveToSlot1());
  // The third page is passed by one click and nothing more until its mask
  // transition has come: a click while the animation before it plays skips
  // both.
  script.push_back(ReadQuickly("the second page passed", [] { return road::TextRead(4); }));
  script.push_back({"the third page typed out", &AtPageEnd, [] { Click(640, 360); }});
  script.push_back(WaitUntilOr("the mask transition", kMaskWaitFrames,
                               [] { return FindWorkOf<CTWork_Trans_MaskFade>() != nullptr; }));
  script.push_back(ReadQuickly("the field map", [] { return FieldMap() != nullptr; }));
  script.push_back(ReadQuickly("the lighthouse past the field map", [] { return road::TextRead(kPastTheMap); }));
  Append(script, road::BackLogByWheel());
  // Nothing clicks while the movie plays: a click would skip it.
  script.push_back(ReadQuickly("the movie", [] { return Movie() != nullptr || road::StaffRoll() != nullptr; }));
  script.push_back({"the movie played out", [] { return Movie() == nullptr; }, {}});
  script.push_back(ReadQuickly("the staff roll", [] { return road::StaffRoll() != nullptr; }));
  script.push_back({"the staff roll a second in",
                    [] {
                      StaffRole::CTWork_StaffRole *roll = road::StaffRoll();
                      return roll && roll->Elapsed() >= 1000;
                    },
                    [] { PressKey(plat::vk::kReturn); }});
  script.push_back(ReadQuickly("the scene's end", [] { return Adventure() == nullptr; }));
  Append(script, TheExtras());
  Append(script, road::LoadSlotOneFromTheTitle());
  script.push_back({"the close box on the loaded game", [] { return true; }, [] { CloseBox(); }});
  script.push_back({"the quit question", [] { return Question() != nullptr; },
                    [] { ClickCentre(Question()->Button(0).item->ScreenRect()); }});
  return script;
}

// The sweep's runs play at 15 frames a second, the lowest rate the settings
// offer the player: the road meets the same files, and every row ends and
// tells as it does at the default 60, in about half the frames (the road's
// own tests play at 60). The settings are the file the game writes, every
// other setting at its default.
void PlayAtFifteenFrames(Install &install) {
  const lwfix::SystemFileImage settings =
      lwfix::SystemFileImage::Defaults().SetStoredField(offsetof(CSystemInf, frameRateIndex), 1, 0);
  EXPECT_TRUE(install.PutSave(u"lanternwakeSys.bin", settings.Bytes()));
}

// What marks in the trace that a step of the road has ended: a box's line
// after the mark of step i and before the next came while the road waited
// for step i + 1.
constexpr char16_t kStepMark[] = u"data sweep: step ended ";

// The road with each step's end marked in the trace.
std::vector<Step> Marked(std::vector<Step> script) {
  for (size_t i = 0; i < script.size(); ++i)
    script[i].act = [i, act = std::move(script[i].act)] {
      TraceLog(LW_HERE, kTraceHookOnly, u"%s%u", kStepMark, static_cast<u32>(i));
      if (act)
        act();
    };
  return script;
}

// ---- one run ----

struct Box {
  std::string text, caption;
  u32 count = 0;
  std::string when; // the step the road waited for when it first came
};

struct Row {
  Case c;
  bool played = true; // false: the road never reads it (`unread`)
  std::string unread;
  // How the run went.
  int exitCode = -1;
  std::string failure;
  std::string reached; // the step the run waited for when it ended
  bool roadDone = false;
  // The exit dialog: how many, and the parts of the first.
  u32 dialogs = 0;
  std::string code, error, namedFile, namedFault;
  std::vector<Box> boxes;
  bool printedBoxes = true; // every box's text is on the terminal too
  bool readOnTheRoad = false;
  bool openedOutside = false;
  std::vector<std::string> problems;
  bool crashOrHang = false;
  bool stuck = false;    // the road could not go on, the game still running
  bool excused = false;  // a known failure
  bool mended = false;   // a known failure that keeps the rule now
  std::string reason;
  bool Ends() const { return exitCode == 1 || dialogs > 0; }
  double cpuSeconds = 0; // what the run cost
  u32 frames = 0;
};

std::string Replace(std::string s, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// The text of a section of the exit dialog ("【ファイル】"): its lines up to
// the next empty line or section.
std::string DialogSection(const std::string &dialog, const std::string &name) {
  const size_t at = dialog.find("【" + name + "】\n");
  if (at == std::string::npos)
    return {};
  const size_t start = at + name.size() + 7;
  size_t end = dialog.find("\n\n", start);
  const size_t next = dialog.find("\n【", start);
  end = std::min(end, next);
  std::string text = dialog.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The last section runs to the end of the output.
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

// The install's own path for `file`, and the prefix the dialog's or a box's
// path of it begins with.
std::u16string PathOf(const Install &install, const std::u16string &file) {
  return file == kInstallFile ? install.InstallFile() : install.Data() + u"/" + file;
}

bool BreakFile(const std::string &path, Fault fault, const std::string &outside) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec)
    return false;
  switch (fault) {
  case Fault::Missing: return fs::remove(path, ec);
  case Fault::Cut: fs::resize_file(path, size / 2, ec); return !ec;
  case Fault::Empty: fs::resize_file(path, 0, ec); return !ec;
  case Fault::Zeroed: {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(std::min<uintmax_t>(size, 4096), '\0');
    return static_cast<bool>(f.write(zeros.data(), static_cast<std::streamsize>(zeros.size())).flush());
  }
  case Fault::Folder: return fs::remove(path, ec) && fs::create_directory(path, ec);
  case Fault::Pipe: return fs::remove(path, ec) && mkfifo(path.c_str(), 0644) == 0;
  case Fault::LinkOut: {
    // The whole file, as it was, outside: a game that followed the link
    // would read good data.
    const std::string target = outside + "/" + fs::path(path).filename().string();
    return fs::copy_file(path, target, ec) && fs::remove(path, ec) &&
           symlink(target.c_str(), path.c_str()) == 0;
  }
  }
  return false;
}

// The archive packed anew with the entry `name` holding the data of the
// entry `other` of the same archive, whole.
bool PutDataOfAnother(const std::u16string &archive, const std::u16string &name, const std::u16string &other) {
  std::vector<lwfix::ArcEntry> entries;
  if (other.empty() || !lwfix::ReadSingleArchive(archive, &entries))
    return false;
  const auto find = [&](const std::u16string &wanted) {
    return std::find_if(entries.begin(), entries.end(), [&](const lwfix::ArcEntry &e) { return e.name == wanted; });
  };
  const auto to = find(name), from = find(other);
  if (to == entries.end() || from == entries.end())
    return false;
  to->data = from->data;
  return lwfix::WriteSingleArchive(archive, entries);
}

// The entry in its form, the archive packed anew around it (or its index
// edited, the check sums sealed anew).
bool BreakEntry(const std::u16string &archive, const std::u16string &file, const std::u16string &name,
                EntryForm form) {
  switch (form) {
  case EntryForm::Cut: return lwfix::BreakArchiveEntry(archive, name, lwfix::ArcEntryBreak::Cut);
  case EntryForm::Zeroed: return lwfix::BreakArchiveEntry(archive, name, lwfix::ArcEntryBreak::Zeroed);
  case EntryForm::Empty: return lwfix::BreakArchiveEntry(archive, name, lwfix::ArcEntryBreak::Empty);
  case EntryForm::AnothersData: return PutDataOfAnother(archive, name, OtherOfItsKind(file, name));
  case EntryForm::LengthPastEnd: return lwfix::LieInArchiveIndex(archive, name, lwfix::ArcIndexLie::LengthPastEnd);
  case EntryForm::TakenOut: return lwfix::DropArchiveEntry(archive, name);
  }
  return false;
}

bool BreakByFlips(const std::string &path, const Case &c) {
  std::vector<u8> bytes;
  if (!lwfix::ReadFileBytes(path, &bytes) || bytes.empty())
    return false;
  FlipBytes(&bytes, c.FlipCount(), FlipSeed(c.file, c.FlipCount()));
  return lwfix::WriteFileBytes(path, bytes.data(), bytes.size());
}

bool Break(Install &install, const Case &c, const std::string &outside) {
  const std::u16string path = PathOf(install, c.file);
  switch (c.kind) {
  case Kind::File: return BreakFile(plat::Utf16ToUtf8(path), c.AsFault(), outside);
  case Kind::Entry: return BreakEntry(path, c.file, c.entry, c.AsEntryForm());
  case Kind::Flips: return BreakByFlips(plat::Utf16ToUtf8(path), c);
  }
  return false;
}

// The per-run alarm: a run that stops running frames (a read that blocks)
// is stopped well inside its shard's time.
struct RunAlarm {
  RunAlarm() {
    const char *was = std::getenv("LW_E2E_ALARM");
    if (was)
      saved_ = was;
    const int limit = was ? std::min(std::atoi(was), kSeconds) : kSeconds;
    setenv("LW_E2E_ALARM", std::to_string(limit).c_str(), 1);
  }
  ~RunAlarm() {
    if (saved_.empty())
      unsetenv("LW_E2E_ALARM");
    else
      setenv("LW_E2E_ALARM", saved_.c_str(), 1);
  }
  static constexpr int kSeconds = 600;
  std::string saved_;
};

// The processor time the test's ended child processes took, in seconds:
// what a run costs, whatever else the machine does.
double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The trace's boxes, "box : <text> [<caption>] -> <answer>", the same ones
// counted together, each with the step the road waited for when it first
// came (`road`, marked as Marked marks it).
std::vector<Box> BoxesOf(const Outcome &o, const std::vector<Step> &road = {}) {
  std::vector<Box> boxes;
  size_t waitingFor = 0;
  for (const std::u16string &line16 : o.trace) {
    if (const size_t mark = line16.find(kStepMark); mark != std::u16string::npos) {
      waitingFor = std::stoul(plat::Utf16ToUtf8(line16.substr(mark + std::char_traits<char16_t>::length(kStepMark)))) + 1;
      continue;
    }
    if (line16.rfind(u"box : ", 0) != 0)
      continue;
    const std::string line = plat::Utf16ToUtf8(line16.substr(6));
    const std::string head = line.substr(0, line.rfind(" -> "));
    const size_t open = head.rfind(" [");
    Box b;
    b.text = head.substr(0, open);
    if (open != std::string::npos && head.back() == ']')
      b.caption = head.substr(open + 2, head.size() - open - 3);
    auto same = std::find_if(boxes.begin(), boxes.end(),
                             [&](const Box &x) { return x.text == b.text && x.caption == b.caption; });
    if (same == boxes.end())
      boxes.push_back({b.text, b.caption, 1, waitingFor < road.size() ? road[waitingFor].what : ""});
    else
      ++same->count;
  }
  return boxes;
}

// The codes a read of each fault may fail with: a missing file is not
// found, a file that is there is not "not found", and no fault is told with
// a code that says nothing (E_FAIL, none).
std::string CodeProblem(const Case &c, const std::string &code) {
  if (code == "hr80004005" || code == "00000000")
    return "a code that says nothing (" + code + ") instead of the read's";
  if (code == "hr80070057")
    return "hr80070057 (an invalid argument), not a code of the read";
  // A file or entry cut short or left empty did not fail its read: its
  // data ended before what it promises, which is broken data.
  const bool shortened = c.kind == Kind::Entry ? c.AsEntryForm() == EntryForm::Cut || c.AsEntryForm() == EntryForm::Empty ||
                                                     c.AsEntryForm() == EntryForm::LengthPastEnd
                                               : c.kind == Kind::File && (c.AsFault() == Fault::Cut || c.AsFault() == Fault::Empty);
  if (shortened && code == "hr8007001e")
    return "data that ends early told as a failed read (hr8007001e), not as broken data";
  const bool missing = c.kind == Kind::File && c.AsFault() == Fault::Missing;
  const bool notFound = code == "hr80070002" || code == "hr80070003";
  if (missing && !notFound)
    return "a missing file told with " + code + ", not as not found";
  // An entry taken out of its archive is not found either, or broken data
  // of the archive that lacks it, as its opener answers it.
  const bool takenOut = c.kind == Kind::Entry && c.AsEntryForm() == EntryForm::TakenOut;
  if (!missing && !takenOut && notFound)
    return "a file that is there told with " + code + " (not found)";
  return {};
}

// What the road on whole data reads: the files below the data folder, and
// the entries of each archive (by its name and the entry's).
struct RoadReads {
  std::set<std::u16string> files;
  std::set<std::pair<std::u16string, std::u16string>> entries;
  u32 frames = 0;
  bool Reads(const Case &c) const {
    if (c.file == kInstallFile)
      return true;
    return c.kind == Kind::Entry ? entries.count({c.file, c.entry}) > 0 : files.count(c.file) > 0;
  }
};

// The name a box or the dialog shows the case's file by: the file's path,
// or for an entry "<path> (entry)".
std::string ShownName(const Install &install, const Case &c) {
  const std::string path = plat::Utf16ToUtf8(PathOf(install, c.file));
  return c.kind == Kind::Entry ? path + " (" + plat::Utf16ToUtf8(c.entry) + ")" : path;
}

// How a run ended: by itself (quitting at the end of the road, or after
// its exit dialog); given up by the script with the game still running its
// frames; or crashed, stopped by a sanitizer's report, killed by a signal
// or stopped by its alarm when its frames stopped.
enum class Ending { ByItself, Stuck, CrashOrHang };
Ending HowItEnded(const Outcome &o) {
  for (const char *report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
    if (o.output.find(report) != std::string::npos)
      return Ending::CrashOrHang;
  const auto says = [&](const char *start) { return o.failure.rfind(start, 0) == 0; };
  if (o.failure.empty() || says("the program ended waiting for"))
    return o.exitCode == 0 || o.exitCode == 1 ? Ending::ByItself : Ending::CrashOrHang;
  // The script's own end of a run (GameRun's Abandon) exits with 97.
  if (o.exitCode == 97 && !says("the run was stopped by its alarm"))
    return Ending::Stuck;
  return Ending::CrashOrHang;
}

// Whether the case may play on untold: another entry's whole data in an
// entry's place, which its screen may take as it is.
bool FitsUntold(const Case &c) { return c.kind == Kind::Entry && c.AsEntryForm() == EntryForm::AnothersData; }

Row PlayOne(const Case &c, const RoadReads &reads) {
  Row row;
  row.c = c;
  Install install;
  install.CheckRedraws(false);
  install.RecordBoxesFromStart(true);
  PlayAtFifteenFrames(install);
  lwfix::TempDir outside;
  const std::string outsideFolder = plat::Utf16ToUtf8(outside.Path());
  if (!Break(install, c, outsideFolder)) {
    row.problems.push_back("the fault could not be made");
    return row;
  }
  const std::string data = plat::Utf16ToUtf8(install.Data()) + "/";
  OpenWatch outsideWatch(outsideFolder, IN_OPEN | IN_ACCESS);
  const std::vector<Step> road = Marked(TheRoad());
  Outcome o;
  const double cpuBefore = ChildrenCpuSeconds();
  {
    RunAlarm alarm;
    o = install.Play(road, reads.frames * 2 + 1000);
  }
  row.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;
  row.frames = o.frames;
  row.exitCode = o.exitCode;
  row.failure = o.failure;
  row.roadDone = o.stepFrames.size() >= road.size();
  row.reached = row.roadDone ? "" : road[o.stepFrames.size()].what;
  row.readOnTheRoad = reads.Reads(c);
  row.openedOutside = !outsideWatch.Take().empty() || !outsideWatch.Ok();
  row.boxes = BoxesOf(o, road);
  for (const Box &b : row.boxes)
    row.printedBoxes &= o.output.find(b.text) != std::string::npos;

  const std::string path = plat::Utf16ToUtf8(PathOf(install, c.file));
  const std::string shown = ShownName(install, c);
  const std::string tail = o.TraceTail(30);
  // Never a crash or a hang. A run the script gave up (its frame limit
  // reached, or a step that found the game off the road) is stuck: the game
  // still ran its frames, but the road could not go on.
  switch (HowItEnded(o)) {
  case Ending::ByItself: break;
  case Ending::Stuck:
    row.stuck = true;
    row.problems.push_back("the road cannot go on: " + o.failure.substr(0, o.failure.find('\n')));
    break;
  case Ending::CrashOrHang:
    row.crashOrHang = true;
    row.problems.push_back("crash or hang: exit " + std::to_string(o.exitCode) + ", " +
                           o.failure.substr(0, o.failure.find('\n')));
    break;
  }
  if (row.openedOutside) {
    row.crashOrHang = true;
    row.problems.push_back("the file outside the data folder was opened through the link");
  }
  // The exit dialog(s) on the terminal.
  const size_t dialogAt = o.output.find(kExitText);
  for (size_t at = dialogAt; at != std::string::npos; at = o.output.find(kExitText, at + 1))
    ++row.dialogs;
  if (dialogAt != std::string::npos) {
    const std::string dialog = o.output.substr(dialogAt);
    row.code = DialogSection(dialog, "エラー番号");
    row.error = DialogSection(dialog, "エラー内容");
    const std::string named = DialogSection(dialog, "ファイル");
    const size_t nl = named.find('\n');
    row.namedFile = named.substr(0, nl);
    row.namedFault = nl == std::string::npos ? "" : named.substr(nl + 1);
  }
  // An entry is named as "<archive> (entry)", exactly; a whole file by its
  // path, or an entry of it (a flip may break any one of them).
  const auto names = [&](const std::string &file) {
    return c.kind == Kind::Entry ? file == shown : file == path || file.rfind(path + " (", 0) == 0;
  };
  const auto namedIn = [&](const std::string &text) { return text.find(shown) != std::string::npos; };
  if (row.crashOrHang || row.stuck) {
    // Said above.
  } else if (row.Ends()) {
    // The run ends: one dialog, which names the file and its fault with
    // the read's code, and no box besides.
    if (o.exitCode != 1)
      row.problems.push_back("the exit dialog, but exit code " + std::to_string(o.exitCode));
    if (row.dialogs != 1)
      row.problems.push_back(std::to_string(row.dialogs) + " exit dialogs");
    if (row.namedFile.empty())
      row.problems.push_back("the dialog names no file");
    else if (!names(row.namedFile))
      row.problems.push_back("the dialog names another file");
    if (!row.namedFile.empty() && !SaysTheFault(c, row.namedFault))
      row.problems.push_back("the dialog does not say \"" + FaultTextOf(c) + "\"");
    if (const std::string p = CodeProblem(c, row.code); !p.empty())
      row.problems.push_back(p);
    // A file missing, cut, zeroed, not a file or linked out of the data
    // folder is broken data; an empty one keeps the text its code has.
    const bool toldEmpty = row.namedFault.find(kEmptyText) != std::string::npos;
    if (c.file != kInstallFile && !toldEmpty && row.error != kBrokenDataText)
      row.problems.push_back("the dialog's error is \"" + row.error + "\", not that the data is broken");
    if (const LivedThrough *l = FindLivedThrough(c))
      row.problems.push_back(std::string("the game ends, where it lives through this file's faults: ") + l->why);
    if (!row.boxes.empty())
      row.problems.push_back("a box besides the dialog");
  } else if (!row.roadDone) {
    row.problems.push_back("the run ended without a word: exit " + std::to_string(o.exitCode) + ", " + o.failure);
  } else {
    // The run plays on: a file read on the road is told in one box that
    // names it and its fault, under the game's title; nothing else is told.
    // Flipped bytes may touch nothing the game checks, or break more than
    // one entry of an archive, each told once.
    u32 naming = 0;
    for (const Box &b : row.boxes) {
      const bool it = namedIn(b.text);
      naming += it ? b.count : 0;
      if (!it)
        row.problems.push_back("a box that names no file of the fault: " + Replace(b.text, "\n", " / "));
      else if (!SaysTheFault(c, b.text))
        row.problems.push_back("its box does not say \"" + FaultTextOf(c) + "\"");
      if (b.caption != plat::Utf16ToUtf8(kMainWindowTitle))
        row.problems.push_back("a box captioned \"" + b.caption + "\"");
      if (c.kind == Kind::Flips && b.count > 1)
        row.problems.push_back("told " + std::to_string(b.count) + " times: " + Replace(b.text, "\n", " / "));
    }
    if (c.kind != Kind::Flips && naming > 1)
      row.problems.push_back("told " + std::to_string(naming) + " times");
    // Another entry's whole data that fits where it goes (a picture of
    // another size that can be drawn as it is) is drawn: nothing to tell.
    if (c.kind != Kind::Flips && row.readOnTheRoad && naming == 0 && !FitsUntold(c))
      row.problems.push_back("read on the road, and the player is not told");
  }
  if (!row.problems.empty() && (row.crashOrHang || std::getenv("LW_DATA_SWEEP_VERBOSE")))
    std::printf("%s, %s:\n%s\n%s\n", plat::Utf16ToUtf8(c.Label()).c_str(), FormName(c).c_str(), o.output.c_str(),
                tail.c_str());
  // Paths below the data folder are shown from it.
  row.namedFile = Replace(row.namedFile, data, "<data>/");
  for (Box &b : row.boxes)
    b.text = Replace(b.text, data, "<data>/");
  return row;
}

// One entry, one ending: the forms of an entry either all end the run or
// all play on (another entry's data that its screen took untold aside).
void CheckOneEnding(std::vector<Row> *unit) {
  if (unit->empty() || unit->front().c.kind != Kind::Entry)
    return;
  std::string ends, playsOn;
  for (const Row &r : *unit) {
    if (!r.played || r.crashOrHang || r.stuck)
      return;
    if (FitsUntold(r.c) && !r.Ends() && r.boxes.empty())
      continue;
    std::string &list = r.Ends() ? ends : playsOn;
    list += (list.empty() ? "" : ", ") + FormName(r.c);
  }
  if (ends.empty() || playsOn.empty())
    return;
  for (Row &r : *unit)
    r.problems.push_back("one entry, two endings: the run ends with the " + ends + " and plays on with the " +
                         playsOn);
}

// ---- the table ----

std::string Cell(std::string s) {
  s = Replace(s, "|", "\\|");
  s = Replace(s, "\n", " ⏎ ");
  return s;
}

std::string TableRow(const Row &r) {
  std::string outcome, told, verdict;
  if (!r.played) {
    outcome = "not played";
    told = "— (the road never reads it: " + r.unread + ")";
  } else {
    if (r.crashOrHang)
      outcome = "**CRASH/HANG/OUTSIDE**";
    else if (r.stuck)
      outcome = "**STUCK** before " + r.reached;
    else if (r.exitCode == 1)
      outcome = "ends (exit 1) before " + r.reached;
    else if (r.roadDone)
      outcome = "plays on";
    else
      outcome = "ends (exit " + std::to_string(r.exitCode) + ") before " + r.reached;
    if (r.dialogs > 0) {
      told = "dialog " + r.code + " " + r.error;
      told += r.namedFile.empty() ? " — no file named" : " — 【ファイル】 " + r.namedFile + " — " + r.namedFault;
      if (r.dialogs > 1)
        told += " (" + std::to_string(r.dialogs) + " dialogs)";
    }
    for (const Box &b : r.boxes) {
      if (!told.empty())
        told += "; ";
      told += "box";
      if (b.count > 1)
        told += " ×" + std::to_string(b.count);
      if (!b.when.empty())
        told += " (waiting for " + b.when + ")";
      told += " [" + b.caption + "] 「" + b.text + "」";
    }
    if (!r.boxes.empty() && !r.printedBoxes)
      told += " (not printed)";
    if (told.empty())
      told = !r.readOnTheRoad              ? "nothing (not read on the road)"
             : r.c.kind == Kind::Flips     ? "nothing (the flips change nothing the game checks)"
                                           : "nothing";
  }
  if (r.problems.empty())
    verdict = r.mended ? "FAIL: keeps the rule, still listed as known" : r.played ? "ok" : "not read";
  else {
    verdict = r.excused ? "KNOWN (" + r.reason + "): " : "FAIL: ";
    for (size_t i = 0; i < r.problems.size(); ++i)
      verdict += (i ? "; " : "") + r.problems[i];
  }
  return "| " + Cell(plat::Utf16ToUtf8(r.c.Label())) + " | " + FormName(r.c) + " | " + Cell(outcome) + " | " +
         Cell(told) + " | " + Cell(verdict) + " |";
}

// The folder the table goes to.
std::string TableFolder() {
  const char *out = std::getenv("LW_DATA_SWEEP_OUT");
  return fs::absolute(out && *out ? out : "data-fault-sweep").string();
}

// The shard's rows go to a file of their own (each line its sort key, a
// tab, the row); then, under a lock, the table is put together from every
// shard's file there.
std::string WriteTable(u32 shard, u32 shards, const std::vector<std::pair<std::string, std::string>> &rows) {
  const std::string folder = TableFolder();
  fs::create_directories(folder);
  const std::string part = folder + "/shard-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".txt";
  {
    std::ofstream out(part + ".tmp", std::ios::binary);
    for (const auto &[key, line] : rows)
      out << key << '\t' << line << '\n';
  }
  fs::rename(part + ".tmp", part);
  const int lock = open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0)
    flock(lock, LOCK_EX);
  std::map<std::string, std::string> all;
  u32 present = 0;
  for (u32 s = 0; s < shards; ++s) {
    std::ifstream in(folder + "/shard-" + std::to_string(s) + "-of-" + std::to_string(shards) + ".txt");
    if (!in)
      continue;
    ++present;
    for (std::string line; std::getline(in, line);)
      if (const size_t tab = line.find('\t'); tab != std::string::npos)
        all[line.substr(0, tab)] = line.substr(tab + 1);
  }
  std::string table = "Every file of the demo data × every fault, every entry of every archive × three forms (the "
                      "archive packed anew around it), some also with another entry's data, a length past the "
                      "archive's end or taken out, and every file × 1, 16 and 256 bytes flipped, from start-up "
                      "through the title, a new game saved to slot 1, the field map, the lighthouse and its "
                      "backlog, its movie played out and the staff roll, the CG gallery, its viewer and the scene "
                      "replay, slot 1 loaded from the title, and out (" +
                      std::to_string(present) + " of " + std::to_string(shards) + " shards, " +
                      std::to_string(all.size()) + " rows).\n\n"
                      "| File | Fault | Ending | What the player is told (and while the road waited for what) | "
                      "Verdict |\n|---|---|---|---|---|\n";
  for (const auto &[key, line] : all)
    table += line + "\n";
  const std::string path = folder + "/data-fault-sweep.md";
  {
    std::ofstream out(path + ".tmp", std::ios::binary);
    out << table;
  }
  fs::rename(path + ".tmp", path);
  if (lock >= 0)
    close(lock);
  return path;
}

// What a row fails the sweep with: its problems, unless a known failure
// excuses them (never a crash, a hang or a read outside), and a known
// failure that keeps the rule now, which is to be taken off the list.
std::vector<std::string> SweepFailures(Row *row, const Known *known) {
  if (known) {
    row->reason = known->reason;
    row->excused = !row->crashOrHang;
    row->mended = row->problems.empty();
  }
  if (row->mended)
    return {"keeps the rule now, and is listed as a known failure: take it off the list"};
  if (row->excused)
    return {};
  return row->problems;
}

// ---- the road on whole data ----

// The road played on whole data with every entry of every archive also
// standing loose in the folder named like its archive, which the game opens
// in place of the entry: what it opens there is what the road reads. It
// plays through untold.
RoadReads ReadsOfTheRoad() {
  Install clean;
  clean.CheckRedraws(false);
  clean.RecordBoxesFromStart(true);
  PlayAtFifteenFrames(clean);
  std::map<std::string, std::pair<std::u16string, std::u16string>> loose; // path -> archive, entry
  for (const ArchiveEntries &a : DemoArchives()) {
    const std::u16string folder = a.archive.substr(0, a.archive.size() - 4) + u"/";
    for (const lwfix::ArcEntry &e : a.entries) {
      std::u16string name = e.name;
      std::replace(name.begin(), name.end(), u'\\', u'/');
      EXPECT_TRUE(clean.PutData(folder + name, e.data)) << plat::Utf16ToUtf8(folder + name);
      loose[plat::Utf16ToUtf8(folder + name)] = {a.archive, e.name};
    }
  }
  RoadReads reads;
  Outcome base;
  {
    OpenWatch watch(plat::Utf16ToUtf8(clean.Data()), IN_OPEN, "SaveData");
    RunAlarm alarm;
    const double before = ChildrenCpuSeconds();
    base = clean.Play(TheRoad(), 80000);
    std::printf("the road on whole data took %.1f s of processor time\n", ChildrenCpuSeconds() - before);
    EXPECT_TRUE(watch.Ok()) << "the watch on the data folder failed or overflowed";
    for (const std::string &f : watch.Take()) {
      if (auto it = loose.find(f); it != loose.end()) {
        reads.entries.insert(it->second);
        reads.files.insert(it->second.first);
      } else {
        reads.files.insert(plat::Utf8ToUtf16(f));
      }
    }
  }
  EXPECT_EQ(base.failure, "") << base.output << base.TraceTail();
  EXPECT_EQ(base.exitCode, 0) << base.output;
  EXPECT_TRUE(BoxesOf(base).empty()) << base.TraceTail();
  reads.frames = base.frames;
  if (std::getenv("LW_DATA_SWEEP_STEPS")) {
    const std::vector<Step> road = TheRoad();
    for (size_t i = 0; i < base.stepFrames.size() && i < road.size(); ++i)
      std::printf("%5u %s\n", base.stepFrames[i], road[i].what.c_str());
  }
  std::printf("the road on whole data: %u frames; it reads", base.frames);
  for (const std::u16string &f : reads.files)
    std::printf(" %s", plat::Utf16ToUtf8(f).c_str());
  std::printf("; of the archives' entries");
  for (const auto &[archive, entry] : reads.entries)
    std::printf(" %s (%s)", plat::Utf16ToUtf8(archive).c_str(), plat::Utf16ToUtf8(entry).c_str());
  std::printf("\n");
  return reads;
}

// The road on whole data reads the same in every shard of one build (the
// game runs on a fake clock): the first shard to come plays it, under a
// lock in the table's folder, and leaves what it read in a file named by
// the test program and the demo tree the installs copy; the shards beside
// it wait and read that file, as do later runs of the same build. A road
// that failed leaves nothing, so each shard then plays it and fails alone.
std::string TableFolder();

std::string RoadFileName() {
  struct stat exe {}, tree {};
  if (stat("/proc/self/exe", &exe) != 0 || stat((DemoTreeFolder() + "/.demo-files").c_str(), &tree) != 0)
    return "";
  const auto ns = [](const timespec &t) {
    return static_cast<unsigned long long>(t.tv_sec) * 1000000000ull + static_cast<unsigned long long>(t.tv_nsec);
  };
  char name[160];
  std::snprintf(name, sizeof name, "road-%llx-%llx-%llx-%llx.txt", static_cast<unsigned long long>(exe.st_ino),
                static_cast<unsigned long long>(exe.st_size), ns(exe.st_mtim), ns(tree.st_mtim));
  return name;
}

// Lines "file NAME", "entry ARCHIVE<tab>ENTRY", "frames N", then "end".
void WriteRoadFile(const std::string &folder, const std::string &name, const RoadReads &reads) {
  for (const fs::directory_entry &old : fs::directory_iterator(folder))
    if (old.path().filename().string().rfind("road-", 0) == 0)
      fs::remove(old.path());
  const std::string path = folder + "/" + name;
  {
    std::ofstream out(path + ".tmp", std::ios::binary);
    for (const std::u16string &f : reads.files)
      out << "file " << plat::Utf16ToUtf8(f) << '\n';
    for (const auto &[archive, entry] : reads.entries)
      out << "entry " << plat::Utf16ToUtf8(archive) << '\t' << plat::Utf16ToUtf8(entry) << '\n';
    out << "frames " << reads.frames << "\nend\n";
  }
  fs::rename(path + ".tmp", path);
}

bool ReadRoadFile(const std::string &path, RoadReads *reads) {
  std::ifstream in(path, std::ios::binary);
  bool ended = false;
  for (std::string line; !ended && std::getline(in, line);) {
    if (line.rfind("file ", 0) == 0) {
      reads->files.insert(plat::Utf8ToUtf16(line.substr(5)));
    } else if (const size_t tab = line.find('\t'); line.rfind("entry ", 0) == 0 && tab != std::string::npos) {
      reads->entries.insert({plat::Utf8ToUtf16(line.substr(6, tab - 6)), plat::Utf8ToUtf16(line.substr(tab + 1))});
    } else if (line.rfind("frames ", 0) == 0) {
      reads->frames = static_cast<u32>(std::stoul(line.substr(7)));
    } else {
      ended = line == "end";
    }
  }
  return ended && reads->frames > 0;
}

RoadReads ReadsOfTheRoadOnce() {
  const std::string folder = TableFolder();
  fs::create_directories(folder);
  const std::string name = RoadFileName();
  if (name.empty())
    return ReadsOfTheRoad();
  const int lock = open((folder + "/.road-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0)
    flock(lock, LOCK_EX);
  RoadReads reads;
  if (ReadRoadFile(folder + "/" + name, &reads)) {
    std::printf("the road on whole data, played once for this build: %u frames (%s)\n", reads.frames, name.c_str());
  } else {
    reads = ReadsOfTheRoad();
    if (!::testing::Test::HasFailure())
      WriteRoadFile(folder, name, reads);
  }
  if (lock >= 0)
    close(lock);
  return reads;
}

// Whether the case is played, and what the list of unread files and
// entries gets wrong about it. A whole file's faults are played also where
// the road does not read it (missing or not a file, it may still be looked
// at).
bool Played(const Case &c, const RoadReads &reads, std::string *unread, std::string *wrong) {
  const bool read = reads.Reads(c);
  const Unread *listed = c.kind == Kind::File ? nullptr : FindUnread(c.file, c.entry);
  if (read && listed)
    *wrong = "listed as never read on the road, and the road reads it";
  if (!read && !listed && c.kind != Kind::File)
    *wrong = "the road never reads it, and it is not listed as such";
  if (listed)
    *unread = listed->why;
  return c.kind == Kind::File || read;
}

// ---- the shards ----

constexpr u32 kShards = 8;

// The units of shard `shard`: every kShards-th, so that each kind is spread
// over all shards.
std::vector<std::vector<Case>> UnitsOf(u32 shard) {
  const std::vector<std::vector<Case>> all = AllUnits(AllFlips(), AllIndexForms());
  const std::set<std::u16string> only = OnlyFiles();
  std::vector<std::vector<Case>> out;
  for (size_t i = shard; i < all.size(); i += kShards) {
    const Case &c = all[i].front();
    if (only.empty() || only.count(c.file) || only.count(c.Label()))
      out.push_back(all[i]);
  }
  return out;
}

// The row's place in the table: the kind, the file's or entry's place in
// the sweep, the form.
std::string SortKey(const Case &c) {
  size_t index = 0;
  if (c.kind == Kind::Entry) {
    bool found = false;
    for (const ArchiveEntries &a : DemoArchives())
      for (const lwfix::ArcEntry &e : a.entries) {
        found |= a.archive == c.file && e.name == c.entry;
        index += !found;
      }
  } else {
    const std::vector<std::u16string> files = DataFiles();
    index = static_cast<size_t>(std::find(files.begin(), files.end(), c.file) - files.begin());
  }
  char key[40];
  std::snprintf(key, sizeof key, "%d-%04zu-%u", static_cast<int>(c.kind), index, c.form);
  return key;
}

class DataFaultSweep : public ::testing::TestWithParam<u32> {};

TEST_P(DataFaultSweep, EachFaultIsToldOnceAndNothingCrashes) {
  const u32 shard = GetParam();
  const std::vector<std::vector<Case>> units = UnitsOf(shard);
  const RoadReads reads = ReadsOfTheRoadOnce();
  ASSERT_FALSE(HasFailure());
  std::vector<std::pair<std::string, std::string>> rows;
  u32 runs = 0;
  double cpu = 0;
  for (const std::vector<Case> &unit : units) {
    std::vector<Row> played;
    for (const Case &c : unit) {
      std::string unread, wrong;
      Row row;
      if (Played(c, reads, &unread, &wrong)) {
        row = PlayOne(c, reads);
      } else {
        row.c = c;
        row.played = false;
        row.unread = unread.empty() ? "not listed" : unread;
      }
      if (!wrong.empty())
        row.problems.push_back(wrong);
      played.push_back(std::move(row));
    }
    CheckOneEnding(&played);
    for (Row &row : played) {
      const std::string where = plat::Utf16ToUtf8(row.c.Label()) + ", " + FormName(row.c) + ": ";
      if (row.played) {
        ++runs;
        cpu += row.cpuSeconds;
        std::printf("%s%u frames, %.1f s of processor time\n", where.c_str(), row.frames, row.cpuSeconds);
      }
      for (const std::string &p : SweepFailures(&row, FindKnown(row.c)))
        ADD_FAILURE() << where << p;
      rows.push_back({SortKey(row.c), TableRow(row)});
    }
  }
  std::printf("%u runs, %.0f s of processor time\n", runs, cpu);
  std::printf("the sweep's table: %s\n", WriteTable(shard, kShards, rows).c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, DataFaultSweep, ::testing::Range(0u, kShards));

// A listed row fails the sweep once it keeps the rule, and a listed row
// that still breaks it is excused unless it crashed or hung; an unlisted
// row fails with its problems.
TEST(DataFaultSweepList, AListedRowFailsOnceItKeepsTheRule) {
  const Known known{Kind::Entry, u"wnd.arc", u"window.wag", Bit(EntryForm::Cut), "the reason"};
  const struct {
    std::vector<std::string> problems;
    bool crashOrHang;
    const Known *known;
    size_t failures;
    bool excused, mended;
  } cases[] = {
      {{}, false, &known, 1, true, true},
      {{"nothing is told"}, false, &known, 0, true, false},
      {{"crash or hang"}, true, &known, 1, false, false},
      {{"nothing is told", "told twice"}, false, nullptr, 2, false, false},
      {{}, false, nullptr, 0, false, false},
  };
  for (const auto &c : cases) {
    Row row;
    row.problems = c.problems;
    row.crashOrHang = c.crashOrHang;
    const std::vector<std::string> failures = SweepFailures(&row, c.known);
    EXPECT_EQ(failures.size(), c.failures) << c.problems.size() << " problems";
    EXPECT_EQ(row.excused, c.excused);
    EXPECT_EQ(row.mended, c.mended);
    EXPECT_EQ(row.reason, c.known ? "the reason" : "");
  }
}

// A run ends by itself (at the end of the road, or after its exit dialog
// with its code), is stuck when the script gave up on a game that still ran
// its frames, and crashed or hung otherwise: a sanitizer's report, a
// signal, an exit code of neither, or the alarm that stops a run whose
// frames stopped. Only a stuck run can be a known failure.
TEST(DataFaultSweepList, OnlyARunWhoseFramesRanOnIsStuck) {
  const struct {
    const char *failure;
    int exitCode;
    const char *output;
    Ending ending;
  } cases[] = {
      {"", 0, "", Ending::ByItself},
      {"the program ended waiting for: the title's menu", 1, "", Ending::ByItself},
      {"frame limit 6120 reached waiting for: the field map", 97, "", Ending::Stuck},
      {"after the backlog the page does not wait for its click", 97, "", Ending::Stuck},
      {"the run was stopped by its alarm at frame 300, waiting for: the logo", 97, "", Ending::CrashOrHang},
      {"the game's process was ended by signal 11", -1, "", Ending::CrashOrHang},
      {"the program ended waiting for: the logo", 2, "", Ending::CrashOrHang},
      {"the program ended waiting for: the logo", 1, "==1==ERROR: AddressSanitizer: heap-use-after-free",
       Ending::CrashOrHang},
      {"", 1, "x.cpp:3:5: runtime error: signed integer overflow", Ending::CrashOrHang},
  };
  for (const auto &c : cases) {
    Outcome o;
    o.failure = c.failure;
    o.exitCode = c.exitCode;
    o.output = c.output;
    EXPECT_EQ(HowItEnded(o), c.ending) << c.failure << " / " << c.exitCode << " / " << c.output;
  }
}

// The lists of the sweep name files and entries it sweeps, with forms of
// their kind: a file or entry renamed or gone leaves no stale entry behind.
TEST(DataFaultSweepList, NamesOnlyRowsOfTheSweep) {
  const std::vector<Case> cases = AllCases();
  const auto swept = [&](Kind kind, const std::u16string &file, const char16_t *entry) {
    return std::any_of(cases.begin(), cases.end(), [&](const Case &c) {
      return c.kind == kind && c.file == file && (kind != Kind::Entry || c.entry == entry);
    });
  };
  for (const Known &k : KnownFailures())
    EXPECT_TRUE(swept(k.kind, k.file, k.entry) && k.forms != 0 && (k.forms & ~AllFormsOf(k.kind)) == 0 &&
                (k.kind == Kind::Entry) == (k.entry != nullptr))
        << plat::Utf16ToUtf8(k.file);
  for (const LivedThrough &l : LivedThroughFiles())
    EXPECT_TRUE(l.entry ? swept(Kind::Entry, l.file, l.entry) : swept(Kind::File, l.file, nullptr))
        << plat::Utf16ToUtf8(l.file);
  for (const Unread &u : UnreadOnTheRoad())
    EXPECT_TRUE(u.entry ? swept(Kind::Entry, u.file, u.entry) : swept(Kind::Flips, u.file, nullptr))
        << plat::Utf16ToUtf8(u.file);
  for (const IndexFormsOn &on : IndexFormEntries())
    EXPECT_TRUE(swept(Kind::Entry, on.file, on.entry) && !FindUnread(on.file, on.entry)) << plat::Utf16ToUtf8(on.entry);
}

// Every archive of the demo packed anew by the fixtures' writer from what it
// holds is the demo's archive byte for byte: an entry's row differs from
// the demo in that entry alone.
TEST(DataFaultSweepList, AnArchivePackedAnewIsTheDemosOwn) {
  Install install;
  ASSERT_FALSE(DemoArchives().empty());
  for (const ArchiveEntries &a : DemoArchives()) {
    std::vector<u8> demo;
    ASSERT_TRUE(lwfix::ReadFileBytes(plat::Utf16ToUtf8(install.Data() + u"/" + a.archive), &demo));
    lwfix::ArcImages images;
    std::string error;
    ASSERT_TRUE(lwfix::BuildSingleArchive(a.entries, &images, &error)) << error;
    EXPECT_TRUE(images.volumes.empty());
    EXPECT_EQ(images.index.Bytes(), demo) << plat::Utf16ToUtf8(a.archive);
  }
}

// The flips are the same on every run and machine: the seed is the file's
// name and the count, the bytes and values come from it alone, and they
// are as many distinct bytes as asked, each changed.
TEST(DataFaultSweepList, TheFlipsAreFixedByTheirSeed) {
  EXPECT_EQ(FlipSeed(u"wnd.arc", 16), FlipSeed(u"wnd.arc", 16));
  EXPECT_NE(FlipSeed(u"wnd.arc", 16), FlipSeed(u"wnd.arc", 1));
  EXPECT_NE(FlipSeed(u"wnd.arc", 16), FlipSeed(u"gd.arc", 16));
  // The values on any machine: FNV-1a of "wnd.arc#16", then splitmix64.
  u64 state = FlipSeed(u"wnd.arc", 16);
  EXPECT_EQ(state, 0x15e6a6faccc6fc88ull);
  EXPECT_EQ(NextRandom(&state), 0xbddbcd32acd2057dull);
  EXPECT_EQ(NextRandom(&state), 0x0fc3faf7700ce58aull);
  EXPECT_EQ(NextRandom(&state), 0xd374eab1e575d078ull);
  for (const u32 count : kFlipCounts) {
    const std::vector<u8> whole(1000, 0x5a);
    std::vector<u8> a = whole, b = whole;
    FlipBytes(&a, count, FlipSeed(u"x", count));
    FlipBytes(&b, count, FlipSeed(u"x", count));
    EXPECT_EQ(a, b);
    size_t changed = 0;
    for (size_t i = 0; i < whole.size(); ++i)
      changed += a[i] != whole[i];
    EXPECT_EQ(changed, count);
  }
  std::vector<u8> shorter(10, 0);
  FlipBytes(&shorter, 256, 1);
  EXPECT_EQ(std::count(shorter.begin(), shorter.end(), u8{0}), 0);
}

} // namespace
} // namespace e2e::datasweep
