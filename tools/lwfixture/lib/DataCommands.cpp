// The "arc" and "def" sub-commands.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"

namespace lwfix {
namespace {

namespace fs = std::filesystem;

// Returns 2 so that callers can complain and leave in one statement. The commands here keep 2 for
// a wrong command line and 1 for work that failed.
int Usage(const char* text) {
  std::fprintf(stderr, "usage: lwfixture %s\n", text);
  return 2;
}

}  // namespace

namespace {

// "arc --break cut|zeroed|empty ARCHIVE ENTRY": one entry of a single
// archive broken in place, the archive packed anew around it, as a fault
// the game must name is made by hand. "length-past-end" and
// "place-past-end" leave the entry whole and make its index lie about it
// instead, and "place-of ARCHIVE ENTRY OTHER" points it at OTHER's data,
// the check sums sealed anew.
int BreakEntry(const CommandArgs& args, const char* usage) {
  // The arguments still include "--break" itself: the form is args[1], the archive args[2], the
  // entry args[3] and the other entry args[4]. This check must come before any of them is read.
  if (args.size() < 4) return Usage(usage);
  const struct {
    const char* name;
    ArcEntryBreak form;
  } forms[] = {{"cut", ArcEntryBreak::Cut}, {"zeroed", ArcEntryBreak::Zeroed}, {"empty", ArcEntryBreak::Empty}};
  const struct {
    const char* name;
    ArcIndexLie lie;
    // Counts "--break" too, so "place-of" with its three operands needs 5.
    size_t args;
  } lies[] = {{"length-past-end", ArcIndexLie::LengthPastEnd, 4},
              {"place-past-end", ArcIndexLie::PlacePastEnd, 4},
              {"place-of", ArcIndexLie::PlaceOfAnother, 5}};
  const auto form = std::find_if(std::begin(forms), std::end(forms), [&](const auto& f) { return args[1] == f.name; });
  const auto lie = std::find_if(std::begin(lies), std::end(lies), [&](const auto& l) { return args[1] == l.name; });
  // The two tables share no name, so past this line exactly one of the iterators points to a row.
  // The choice below relies on that when it reads form->form.
  if (form == std::end(forms) && lie == std::end(lies)) return Usage(usage);
  if (args.size() != (lie == std::end(lies) ? 4 : lie->args)) return Usage(usage);
  const std::u16string archive = plat::Utf8ToUtf16(args[2]), entry = plat::Utf8ToUtf16(args[3]);
  std::string error;
  const bool done = lie == std::end(lies)
                        ? BreakArchiveEntry(archive, entry, form->form, &error)
                        : LieInArchiveIndex(archive, entry, lie->lie, args.size() > 4 ? plat::Utf8ToUtf16(args[4]) : u"",
                                            &error);
  if (!done) {
    std::fprintf(stderr, "lwfixture arc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int RunArcCommand(const CommandArgs& args) {
  const char* usage =
      "arc [--volume-base NAME [--volume-ext EXT] [--digits N] [--per-volume K]] OUT.arc SOURCE_DIR\n"
      "       lwfixture arc --break cut|zeroed|empty|length-past-end|place-past-end ARCHIVE.arc ENTRY\n"
      "       lwfixture arc --break place-of ARCHIVE.arc ENTRY OTHER";
  // Recognised as the first argument only; further on it falls into the option loop and ends in
  // the usage.
  if (!args.empty() && args[0] == "--break") return BreakEntry(args, usage);
  ArcSplitOptions split;
  bool isSplit = false;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Every option takes the next argument as its value, whatever that looks like. Only
    // "--volume-base" asks for a split archive; the other options given without it are parsed but
    // have no effect.
    if (a.rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) return Usage(usage);
      const std::string& v = args[++i];
      if (a == "--volume-base") {
        split.baseName = plat::Utf8ToUtf16(v);
        isSplit = true;
      } else if (a == "--volume-ext") {
        split.extension = plat::Utf8ToUtf16(v);
      } else if (a == "--digits") {
        split.digits = static_cast<u16>(std::stoul(v));
      } else if (a == "--per-volume") {
        split.entriesPerVolume = static_cast<u32>(std::stoul(v));
      } else {
        return Usage(usage);
      }
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Usage(usage);
  const fs::path source(positional[1]);
  std::error_code ec;
  // With the error code passed in, a path that does not exist answers false here instead of
  // throwing.
  if (!fs::is_directory(source, ec)) {
    std::fprintf(stderr, "lwfixture arc: %s is not a folder\n", positional[1].c_str());
    return 1;
  }
  // Every file below the folder, in byte order of the relative path, so the
  // output does not depend on the order the file system lists them in.
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(source, ec)) {
    // Folders themselves are not entries, so an empty one leaves no trace in the archive.
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), source).generic_string());
  }
  // Entry numbers follow this order. It is taken while the separator is still '/', which sorts
  // before digits, so "a/b" comes ahead of "a0"; after the change to '\' it would come behind.
  std::sort(files.begin(), files.end());
  std::vector<ArcEntry> entries;
  for (const std::string& rel : files) {
    ArcEntry entry;
    std::string name = rel;
    // The archive spells "gd/a.png" as "gd\a.png", while rel keeps the slash for opening the file
    // below.
    std::replace(name.begin(), name.end(), '/', '\\');
    entry.name = plat::Utf8ToUtf16(name);
    if (!ReadFileBytes((source / rel).string(), &entry.data)) {
      std::fprintf(stderr, "lwfixture arc: cannot read %s\n", rel.c_str());
      return 1;
    }
    entries.push_back(std::move(entry));
  }
  ArcImages images;
  std::string error;
  // A folder without files gives an empty list, which the build refuses with its own message.
  const bool built = isSplit ? BuildSplitArchive(entries, split, &images, &error)
                             : BuildSingleArchive(entries, &images, &error);
  if (!built) {
    std::fprintf(stderr, "lwfixture arc: %s\n", error.c_str());
    return 1;
  }
  if (!images.Save(plat::Utf8ToUtf16(positional[0]))) {
    std::fprintf(stderr, "lwfixture arc: cannot write %s\n", positional[0].c_str());
    return 1;
  }
  return 0;
}

int RunDefCommand(const CommandArgs& args) {
  const char* usage = "def (--text | --binary) OUT SOURCE";
  if (args.size() != 3 || (args[0] != "--text" && args[0] != "--binary")) return Usage(usage);
  std::vector<u8> source;
  if (!ReadFileBytes(args[2], &source)) {
    std::fprintf(stderr, "lwfixture def: cannot read %s\n", args[2].c_str());
    return 1;
  }
  std::string_view utf8(reinterpret_cast<const char*>(source.data()), source.size());
  // A byte order mark left in place would be converted along with the text and stand before the
  // first definition. On input shorter than three bytes substr just gives a shorter view.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  // Both forms start from this code page 932 text: "--text" writes it unchanged, "--binary"
  // compiles it.
  const std::string sjis = plat::Utf16ToCp932(plat::Utf8ToUtf16(utf8));
  if (args[0] == "--text") {
    if (!WriteFileBytes(args[1], sjis.data(), sjis.size())) return 1;
    return 0;
  }
  FixtureImage image;
  std::string error;
  if (!ConvertDefTextToBinary(sjis, &image, &error)) {
    std::fprintf(stderr, "lwfixture def: %s: %s\n", args[2].c_str(), error.c_str());
    return 1;
  }
  if (!image.Save(plat::Utf8ToUtf16(args[1]))) return 1;
  return 0;
}

}  // namespace lwfix
