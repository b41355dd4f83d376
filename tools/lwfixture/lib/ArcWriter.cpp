/*
 * Builds "ARCC" archives as byte images in memory and saves them, and reworks archives already on
 * disk. The tables point forward into the image, so a build works out offsets from the size
 * helpers before the bytes they name are written, and patches a zero field where an offset is
 * known too late. The size helpers and the append calls must therefore agree to the byte. The
 * reworking functions load a whole single archive, change the entry list or one field of the
 * rebuilt image, and save it all again.
 */
#include "lwfixture/lib/ArcWriter.h"

#include <algorithm>
#include <numeric>

#include "Lib/app/CRC.h"
#include "platform/base/TextCompare.h"
#include "platform/posix/File.h"
#include "platform/base/Text.h"

namespace lwfix {
namespace {

// Indexed("record", 3, ".head") gives "record[3].head". Block() and RecomputeCrc() find a block by
// this exact spelling.
std::string Indexed(const char* base, size_t i, const char* suffix = "") {
  return std::string(base) + "[" + std::to_string(i) + "]" + suffix;
}

// The size of the result is what the length fields store: code page 932 bytes, not UTF-16 units,
// so a kanji counts two. Scrambling happens in place and keeps that size.
std::vector<u8> EncodeName(std::u16string_view name) {
  const std::string sjis = plat::Utf16ToCp932(name);
  std::vector<u8> bytes(sjis.begin(), sjis.end());
  ArchiveScrambleName(bytes.data(), bytes.size());
  return bytes;
}

// The name as the reader will see it: through code page 932 and back.
std::u16string ReaderSpelling(std::u16string_view name) { return plat::Cp932ToUtf16(plat::Utf16ToCp932(name)); }

void WriteArcc(FixtureImage& img) {
  const u64 start = img.AppendTag(kArcTagArcc);
  img.AppendU32(kArcVersion);
  img.AppendU32(0);
  img.CloseBlock("arcc", start);
}

// The address is split low word first: 0x100000010 becomes the words 0x10 and 1. For kinds other
// than the split index the argument is ignored and the four words stay zero.
void WriteHeader(FixtureImage& img, u32 kind, u32 count, u64 splitAddressTable) {
  const u64 start = img.AppendU16(kArcRecordMarker);
  img.AppendU32(kind);
  img.AppendU32(count);
  u32 words[4] = {};
  if (kind == kArcKindSplitIndex) {
    words[kArcSplitAddressWord] = static_cast<u32>(splitAddressTable);
    words[kArcSplitAddressWord + 1] = static_cast<u32>(splitAddressTable >> 32);
  }
  for (u32 w : words) img.AppendU32(w);
  img.CloseBlock("header", start);
}

// The name index, number index and name records of `entries`; answers where
// each entry's name record lies (records follow the tables in entry order).
bool WriteIndexTables(FixtureImage& img, const std::vector<ArcEntry>& entries, const std::vector<u16>& volumes,
                      ArcNameLess indexOrder, std::string* error) {
  const u32 n = static_cast<u32>(entries.size());
  std::vector<std::u16string> spelled;
  std::vector<std::vector<u8>> names;
  for (const ArcEntry& e : entries) {
    // Sorting and the duplicate test use the spelling after the round trip, since two names that
    // differ in UTF-16 may become one in code page 932.
    spelled.push_back(ReaderSpelling(e.name));
    names.push_back(EncodeName(e.name));
  }
  std::vector<u32> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // Sorts entry numbers, not entries, so that the entry numbers themselves stay as the caller gave
  // them.
  std::stable_sort(order.begin(), order.end(),
                   [&](u32 a, u32 b) { return ArchiveCompareNames(spelled[a], spelled[b]) < 0; });
  // Equal names are neighbours after the sort, so comparing adjacent pairs finds every duplicate.
  // For the names b, a, a the order is {1, 2, 0} and the first pair already fails. Nothing of the
  // tables has been appended at this point.
  for (u32 i = 1; i < n; ++i) {
    if (ArchiveCompareNames(spelled[order[i - 1]], spelled[order[i]]) == 0) {
      if (error) *error = "two entries have the same name (letter case is not told apart)";
      return false;
    }
  }
  // A foreign order comes after the duplicate test, because it need not bring equal names
  // together. The sort is stable, so names it holds equal keep the reader's order.
  if (indexOrder)
    std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return indexOrder(spelled[a], spelled[b]); });
  const u64 tables = img.Size();
  // Both tables have one slot per entry and the same size, and the records follow directly. Slots
  // are written before the records they point to, so each record's offset is summed up here first.
  const u64 recordsStart = tables + 2 * u64{ArchiveIndexTableSize(n)};
  std::vector<u64> recordAt(n);
  u64 at = recordsStart;
  for (u32 e = 0; e < n; ++e) {
    recordAt[e] = at;
    at += ArchiveNameRecordSize(static_cast<u32>(names[e].size()));
  }
  auto writeSlot = [&](const std::string& blockName, u32 entry) {
    const u64 start = img.AppendU16(kArcRecordMarker);
    // The slot holds a 32-bit offset from the start of the image. Name records lie ahead of any
    // file contents, so it grows with the names and not with the data.
    img.AppendU32(static_cast<u32>(recordAt[entry]));
    img.CloseBlock(blockName, start);
  };
  img.AppendTag(kArcTagNidx);
  // For the names b, a the order is {1, 0}: "nidx[0]" points to the record of entry 1, while
  // "eidx[0]" below points to that of entry 0.
  for (u32 i = 0; i < n; ++i) writeSlot(Indexed("nidx", i), order[i]);
  img.AppendTag(kArcTagEidx);
  for (u32 i = 0; i < n; ++i) writeSlot(Indexed("eidx", i), i);
  // Records must be appended in entry order with nothing between them, or the offsets in recordAt
  // no longer hold.
  for (u32 e = 0; e < n; ++e) {
    u64 start = img.AppendU16(kArcRecordMarker);
    img.AppendU16(volumes[e]);
    img.AppendU16(static_cast<u16>(e));  // address slot number = entry number
    img.AppendU16(static_cast<u16>(names[e].size()));
    img.CloseBlock(Indexed("record", e, ".head"), start);
    start = img.Append(names[e].data(), names[e].size());
    img.CloseBlock(Indexed("record", e, ".body"), start);
  }
  return true;
}

// Writes the positions as given; the caller chooses what they count from. The main index of a
// single archive holds offsets in the file, the split forms hold offsets past a volume's own
// address table.
void WriteAddressTable(FixtureImage& img, const std::vector<u64>& positions, const char* blockBase) {
  img.AppendTag(kArcTagAddr);
  for (size_t k = 0; k < positions.size(); ++k) {
    const u64 start = img.AppendU16(kArcRecordMarker);
    img.AppendU64(positions[k]);
    img.CloseBlock(Indexed(blockBase, k), start);
  }
}

// One "FILE" chunk with its content and the two bytes after it.
void WriteFileChunk(FixtureImage& img, const ArcEntry& e, size_t entry) {
  const u64 start = img.AppendTag(kArcTagFile);
  img.AppendU32(e.fileWord);
  // Eight 16-bit values with the day of the week ahead of the day. They fill bytes 8 to 23 of the
  // chunk, which puts the content size at 24, where arcfield::kFileSize expects it.
  for (u16 v : {e.time.year, e.time.month, e.time.dayOfWeek, e.time.day, e.time.hour, e.time.minute, e.time.second,
                e.time.milliseconds}) {
    img.AppendU16(v);
  }
  img.AppendU32(static_cast<u32>(e.data.size()));
  img.AppendTag(kArcTagDaen);
  // The block ends before the contents, so changing the size field calls for resealing this block
  // alone. The contents have their own check value in the two bytes after them, which an empty
  // entry has too.
  img.CloseBlock(Indexed("file", entry), start);
  img.Append(e.data.data(), e.data.size());
  u16 crc = 0;
  Crc16(e.data.data(), static_cast<u32>(e.data.size()), &crc);
  img.AppendU16(crc);
}

bool CheckEntries(const std::vector<ArcEntry>& entries, std::string* error) {
  // Entry numbers are stored in 16 bits. With 65535 entries the last number is 65534, so the cast
  // in WriteIndexTables loses nothing.
  if (entries.empty() || entries.size() > 0xFFFF) {
    if (error) *error = "an archive holds 1 to 65535 entries";
    return false;
  }
  return true;
}

}  // namespace

// Works on a local image and moves it to *out at the very end, so a failed build leaves *out as it
// was.
bool BuildSingleArchive(const std::vector<ArcEntry>& entries, ArcImages* out, std::string* error,
                        ArcNameLess indexOrder) {
  if (!CheckEntries(entries, error)) return false;
  const u32 n = static_cast<u32>(entries.size());
  FixtureImage img;
  WriteArcc(img);
  WriteHeader(img, kArcKindSingle, n, 0);
  const u64 nameStart = img.AppendTag(kArcTagName);
  // The table's place depends on the length of the names, so zero holds the field until the tables
  // are written.
  const u64 addressField = img.AppendU64(0);
  img.CloseBlock("name", nameStart);
  if (!WriteIndexTables(img, entries, std::vector<u16>(n, 0), indexOrder, error)) return false;
  // The address table follows the name records; the "FILE" chunks follow it.
  const u64 addressTable = img.Size();
  std::vector<u64> positions(n);
  // Positions count from the start of the file. If the table began at 200 and took 40 bytes, entry
  // 0 would lie at 240, and with a stretch of 50 bytes entry 1 would lie at 290.
  u64 at = addressTable + ArchiveAddressTableSize(n);
  for (u32 e = 0; e < n; ++e) {
    positions[e] = at;
    at += ArchiveEntryStretchSize(static_cast<u32>(entries[e].data.size()));
  }
  WriteAddressTable(img, positions, "addr");
  for (u32 e = 0; e < n; ++e) WriteFileChunk(img, entries[e], e);
  img.SetU64(addressField, addressTable);
  // The block was closed over the zero address, so its check sum must be made again after the
  // patch.
  img.RecomputeCrc("name");
  out->index = std::move(img);
  out->volumes.clear();
  return true;
}

// Fills *out as it goes: when the names turn out to clash, the volumes and the start of the index
// are already in it, so use *out only after true.
bool BuildSplitArchive(const std::vector<ArcEntry>& entries, const ArcSplitOptions& options, ArcImages* out,
                       std::string* error, ArcNameLess indexOrder) {
  if (!CheckEntries(entries, error)) return false;
  // Zero would divide by zero below and keep the volume loop from advancing.
  if (options.entriesPerVolume == 0) {
    if (error) *error = "a volume holds at least one entry";
    return false;
  }
  const u32 n = static_cast<u32>(entries.size());
  std::vector<u16> volumeOf(n);
  // With firstVolume 5 and two entries per volume, five entries go to volumes 5, 5, 6, 6 and 7.
  for (u32 e = 0; e < n; ++e) volumeOf[e] = static_cast<u16>(options.firstVolume + e / options.entriesPerVolume);

  // Volumes first: the index's address slots hold positions within them.
  std::vector<u64> slotValues(n);
  out->volumes.clear();
  for (u32 first = 0; first < n; first += options.entriesPerVolume) {
    // The last volume takes what is left: five entries at two per volume make 2, 2 and 1.
    const u32 count = std::min(options.entriesPerVolume, n - first);
    ArcVolumeImage vol;
    vol.number = volumeOf[first];
    vol.fileName = ArchiveVolumeName(options.baseName, options.extension, options.digits, vol.number);
    FixtureImage& img = vol.image;
    WriteArcc(img);
    WriteHeader(img, kArcKindVolume, count, 0);
    // Positions in a volume count from the end of its address table, so stretches of 50 and 70
    // bytes give 0, 50 and 120. The same values go into the volume's table and the index's slots.
    const u64 stretchEnd = kArcVolumeChunksSize + ArchiveAddressTableSize(count);
    std::vector<u64> local(count);
    u64 at = stretchEnd;
    for (u32 j = 0; j < count; ++j) {
      local[j] = at - stretchEnd;
      slotValues[first + j] = local[j];
      at += ArchiveEntryStretchSize(static_cast<u32>(entries[first + j].data.size()));
    }
    WriteAddressTable(img, local, "vaddr");
    // Chunks are named by entry number across the whole archive, address slots by their place in
    // the volume: the second volume of two-entry volumes holds "vaddr[0]" and "file[2]".
    for (u32 j = 0; j < count; ++j) WriteFileChunk(img, entries[first + j], first + j);
    out->volumes.push_back(std::move(vol));
  }

  FixtureImage& img = out->index;
  // A reused *out may hold an earlier index, and appending to it would shift every offset.
  img = FixtureImage{};
  WriteArcc(img);
  WriteHeader(img, kArcKindSplitIndex, n, 0);
  const std::vector<u8> base = EncodeName(options.baseName);
  const std::vector<u8> ext = EncodeName(options.extension);
  u64 start = img.AppendTag(kArcTagName);
  img.AppendU16(static_cast<u16>(base.size()));
  img.AppendU16(static_cast<u16>(ext.size()));
  img.AppendU16(options.digits);
  img.CloseBlock("name.lengths", start);
  // No separator stands between the two texts; the lengths written before them tell where the base
  // ends.
  start = img.Append(base.data(), base.size());
  img.Append(ext.data(), ext.size());
  img.CloseBlock("name.text", start);
  if (!WriteIndexTables(img, entries, volumeOf, indexOrder, error)) return false;
  const u64 addressTable = img.Size();
  WriteAddressTable(img, slotValues, "addr");
  // The words start 10 bytes into the header, after the marker (2), kind (4) and count (4), and
  // each takes 4. The patch covers both halves of the address that WriteHeader left zero.
  const u64 words = img.Block("header")->offset + arcfield::kHeaderWords + 4 * kArcSplitAddressWord;
  img.SetU64(words, addressTable);
  img.RecomputeCrc("header");
  return true;
}

bool ArcImages::Save(std::u16string_view path) const {
  if (!index.Save(path)) return false;
  const size_t cut = path.find_last_of(u"\\/");
  // The cut keeps the separator: "out/a/data.arc" gives "out/a/". Without one the folder is empty
  // and the volumes get bare relative names.
  const std::u16string folder(cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut + 1));
  for (const ArcVolumeImage& v : volumes) {
    if (!v.image.Save(folder + v.fileName)) return false;
  }
  return true;
}

bool WriteSingleArchive(std::u16string_view path, const std::vector<ArcEntry>& entries, std::string* error) {
  ArcImages images;
  if (!BuildSingleArchive(entries, &images, error)) return false;
  if (!images.Save(path)) {
    if (error) *error = plat::Utf16ToUtf8(path) + ": cannot be written";
    return false;
  }
  return true;
}

// Tells failure by the result alone: the build gets no error string, and nothing is saved unless
// it succeeds.
bool WriteSplitArchive(std::u16string_view path, const std::vector<ArcEntry>& entries, const ArcSplitOptions& options) {
  ArcImages images;
  return BuildSplitArchive(entries, options, &images, nullptr) && images.Save(path);
}

bool ReadSingleArchive(std::u16string_view path, std::vector<ArcEntry>* out, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = plat::Utf16ToUtf8(path) + ": " + why;
    return false;
  };
  const std::u16string arc(path);
  out->clear();
  // Starts at 1 so that the first entry is opened at all; that call then fills in the real count,
  // which the loop condition picks up.
  u32 count = 1;
  for (u32 i = 0; i < count; ++i) {
    plat::FileHandle h = plat::kInvalidFile;
    ArchiveEntryInfo info;
    if (u32 e = ArchiveOpenEntryByIndex(&h, arc.c_str(), i, &count, &info); e != kArcOk)
      return fail("entry " + std::to_string(i) + " cannot be opened (" + std::to_string(e) + ")");
    ArcEntry entry;
    entry.name = info.name;
    entry.fileWord = info.fileWord;
    entry.time = info.time;
    entry.data.resize(info.contentSize);
    u32 got = 0;
    // An empty entry needs no read, and a short read counts as failure. The handle is closed
    // before the result is looked at, so both outcomes release it.
    const bool read = info.contentSize == 0 || (plat::ReadFile(h, entry.data.data(), info.contentSize, &got) &&
                                                got == info.contentSize);
    plat::CloseFile(h);
    if (!read) return fail("entry " + std::to_string(i) + " cannot be read");
    out->push_back(std::move(entry));
  }
  return true;
}

// The check sums are computed from the changed contents by the rebuild, so the archive itself
// reads as sound and only the entry's data is damaged.
bool BreakArchiveEntry(std::u16string_view path, std::u16string_view name, ArcEntryBreak form, std::string* error) {
  std::vector<ArcEntry> entries;
  if (!ReadSingleArchive(path, &entries, error)) return false;
  auto e = std::find_if(entries.begin(), entries.end(), [&](const ArcEntry& x) { return plat::EqualsNoCase(x.name, name); });
  if (e == entries.end() || e->data.empty()) {
    if (error) *error = plat::Utf16ToUtf8(path) + ": no entry with contents named " + plat::Utf16ToUtf8(name);
    return false;
  }
  switch (form) {
    // Rounds down: 7 bytes leave 3, and a single byte leaves none.
    case ArcEntryBreak::Cut: e->data.resize(e->data.size() / 2); break;
    case ArcEntryBreak::Zeroed: std::fill_n(e->data.begin(), std::min<size_t>(64, e->data.size()), u8{0}); break;
    case ArcEntryBreak::Empty: e->data.clear(); break;
  }
  return WriteSingleArchive(path, entries, error);
}

// Builds a correct image first, then overwrites one field and reseals its block. Entries keep
// their order through reading and building, so the index found in the list also names the blocks.
bool LieInArchiveIndex(std::u16string_view path, std::u16string_view name, ArcIndexLie lie, std::u16string_view other,
                       std::string* error) {
  std::vector<ArcEntry> entries;
  if (!ReadSingleArchive(path, &entries, error)) return false;
  const auto find = [&](std::u16string_view wanted, size_t* at) {
    auto e = std::find_if(entries.begin(), entries.end(),
                          [&](const ArcEntry& x) { return plat::EqualsNoCase(x.name, wanted); });
    if (e == entries.end()) {
      if (error) *error = plat::Utf16ToUtf8(path) + ": no entry " + plat::Utf16ToUtf8(wanted);
      return false;
    }
    *at = static_cast<size_t>(e - entries.begin());
    return true;
  };
  size_t entry = 0, source = 0;
  if (!find(name, &entry) || (lie == ArcIndexLie::PlaceOfAnother && !find(other, &source))) return false;
  ArcImages images;
  if (!BuildSingleArchive(entries, &images, error)) return false;
  FixtureImage& img = images.index;
  const std::string file = Indexed("file", entry), addr = Indexed("addr", entry);
  switch (lie) {
    case ArcIndexLie::LengthPastEnd: {
      const u64 content = img.Block(file)->offset + kArcFileChunkSize;
      // In an image of 1000 bytes with contents starting at 900 the stated length becomes 101,
      // where 100 bytes remain.
      img.SetU32(img.Block(file)->offset + arcfield::kFileSize, static_cast<u32>(img.Size() - content + 1));
      img.RecomputeCrc(file);
      break;
    }
    case ArcIndexLie::PlacePastEnd:
      img.SetU64(img.Block(addr)->offset + arcfield::kAddrPosition, img.Size());
      img.RecomputeCrc(addr);
      break;
    case ArcIndexLie::PlaceOfAnother:
      // Addresses in a single archive are plain file offsets, so the other chunk's offset can be
      // stored as it is. Naming the same entry twice changes nothing.
      img.SetU64(img.Block(addr)->offset + arcfield::kAddrPosition, img.Block(Indexed("file", source))->offset);
      img.RecomputeCrc(addr);
      break;
  }
  if (!images.Save(path)) {
    if (error) *error = plat::Utf16ToUtf8(path) + ": cannot be written";
    return false;
  }
  return true;
}

// Later entries move down by one number. Dropping the sole entry fails in CheckEntries, before
// anything is saved, so the archive stays on disk as it was.
bool DropArchiveEntry(std::u16string_view path, std::u16string_view name, std::string* error) {
  std::vector<ArcEntry> entries;
  if (!ReadSingleArchive(path, &entries, error)) return false;
  const size_t before = entries.size();
  std::erase_if(entries, [&](const ArcEntry& e) { return plat::EqualsNoCase(e.name, name); });
  if (entries.size() == before) {
    if (error) *error = plat::Utf16ToUtf8(path) + ": no entry " + plat::Utf16ToUtf8(name);
    return false;
  }
  return WriteSingleArchive(path, entries, error);
}

}  // namespace lwfix
