/*
 * Writes the local save file and the global save, and holds the small chunk helpers that the other
 * builders share. Sizes and offsets that depend on later data are first written as 0 and patched
 * once known, which leaves the CRC of that block stale until it is recomputed. In a local save the
 * block CRCs must be settled before the closing MD5, since the digest covers them too; Seal keeps
 * that order.
 */
#include "lwfixture/lib/save/LocalSaveImage.h"

#include <algorithm>
#include <cstring>

#include "Lib/app/CRC.h"
#include "Lib/app/MD5.h"

namespace lwfix {
LocalSaveImage LocalSaveImage::Of(const LocalSaveParams& p) {
  LocalSaveImage out;
  FixtureImage& f = out.image_;
  f.Append("MIST", 4);
  f.Append("lanternwake", 11);
  const u64 locl = f.AppendTag({'L', 'O', 'C', 'L'});
  f.AppendU32(p.version);
  f.AppendU32(p.secondVersion);
  f.AppendU32(0);
  f.CloseBlock("LOCL", locl);
  const u64 hdr = f.AppendTag({'H', 'D', 'R', '_'});
  f.AppendU64(p.reserved);
  f.AppendU64(p.saveTime);
  f.AppendU64(p.playTime);
  f.Append(&p.difficulty, 1);
  f.AppendU16(p.reservedWord);
  f.AppendU32(p.markBits);
  f.Append(&p.scriptValue, 1);
  f.Append(&p.flagBits, 1);
  f.AppendUnits(p.title, 18);
  f.AppendUnits(p.comment, 32);
  f.CloseBlock("HDR_", hdr);
  f.AppendU32(static_cast<u32>(p.thumbnail.size()));
  f.Append(p.thumbnail.data(), p.thumbnail.size());
  const u64 dir = f.Size();
  // Fills the zero left in LOCL: 12 bytes past the start of its tag is file offset 27, where
  // DirectoryOffset reads. The CRC of LOCL is stale from here until Seal.
  f.SetU32(locl + 12, static_cast<u32>(dir));
  // The directory is four pairs of words and a CRC, 32 + 2 = 34 bytes. Without a thumbnail it lies
  // at 176, so the first blob is at 210.
  u32 offset = static_cast<u32>(dir + 34);
  for (const auto& b : p.blobs) {
    f.AppendU32(offset);
    f.AppendU32(static_cast<u32>(b.size()));
    offset += static_cast<u32>(b.size());
  }
  f.CloseBlock("directory", dir);
  for (const auto& b : p.blobs) f.Append(b.data(), b.size());
  f.Append(std::vector<u8>(16, 0).data(), 16);
  out.Seal();
  return out;
}

LocalSaveImage LocalSaveImage::Parse(const std::vector<u8>& bytes) {
  // The blocks are named by laying the format's segments down again; the
  // exact bytes (checks as they came) replace them at the end.
  LocalSaveImage out;
  FixtureImage& g = out.image_;
  const u32 dir = bytes.size() >= 31 ? (bytes[27] | bytes[28] << 8 | bytes[29] << 16 | static_cast<u32>(bytes[30]) << 24) : 0;
  // Keeps the fixed reads below in range and dir - 172 from wrapping; the sum is taken in 64 bits
  // so that it cannot wrap either. Bytes that do not fit are kept whole, with no blocks named.
  if (bytes.size() < 176 || dir < 172 || static_cast<u64>(dir) + 34 > bytes.size()) {
    g.Append(bytes.data(), bytes.size());
    return out;
  }
  g.Append(bytes.data(), 15);
  // The two CRC bytes are skipped in the source because CloseBlock adds its own: 15 + 16 + 2 = 33,
  // where HDR_ starts, and 33 + 137 + 2 = 172. The block offsets thus match the file.
  g.CloseBlock("LOCL", g.Append(bytes.data() + 15, 16));
  g.CloseBlock("HDR_", g.Append(bytes.data() + 33, 137));
  g.Append(bytes.data() + 172, dir - 172);
  g.CloseBlock("directory", g.Append(bytes.data() + dir, 32));
  g.Append(bytes.data() + dir + 34, bytes.size() - dir - 34);
  g.Bytes() = bytes;
  return out;
}

void LocalSaveImage::Seal(bool checks) {
  if (checks) image_.RecomputeAllCrcs();
  RedoDigest();
}

void LocalSaveImage::RedoDigest() {
  std::vector<u8>& b = image_.Bytes();
  // A shorter image, for example after a cut, has no room for a digest and is left alone.
  if (b.size() < 16) return;
  CMD5 md5;
  md5.Init();
  md5.Update(b.data(), static_cast<u32>(b.size() - 16));
  md5.Final(b.data() + b.size() - 16);
}

std::vector<u8> SaveChunkHeader(const char (&tag)[4], u32 version, u32 size) {
  FixtureImage f;
  const u64 at = f.AppendTag(tag);
  f.AppendU32(version);
  f.AppendU32(size);
  f.CloseBlock("header", at);
  return f.Bytes();
}

u64 AppendSaveChunkHeader(FixtureImage* image, const char (&tag)[4], u32 version, const std::string& name) {
  const u64 at = image->AppendTag(tag);
  image->AppendU32(version);
  image->AppendU32(0);
  image->CloseBlock(name, at);
  return at;
}

// The 14 is the header itself: tag, version, size and a 2-byte CRC. The size counts what has been
// appended so far, so call this after the chunk's last byte and before anything that follows the
// chunk. A name that is not found changes nothing.
void CloseSaveChunk(FixtureImage* image, const std::string& name) {
  const FixtureBlock* b = image->Block(name);
  if (!b) return;
  image->SetU32(b->offset + 8, static_cast<u32>(image->Size() - b->offset - 14));
  image->RecomputeCrc(name);
}

std::vector<u8> StatusChunk(i32 a, i32 b, i32 c) {
  FixtureImage f;
  f.Append(SaveChunkHeader({'G', 'C', 'M', 'D'}, 0, 14).data(), 14);
  const u64 at = f.AppendU32(static_cast<u32>(a));
  f.AppendU32(static_cast<u32>(b));
  f.AppendU32(static_cast<u32>(c));
  f.CloseBlock("values", at);
  return f.Bytes();
}

std::vector<u8> EmptyReadFlags() {
  FixtureImage f;
  const u64 at = f.AppendTag({'S', 'W', 'T', 'C'});
  f.AppendU32(0);
  f.CloseBlock("SWTC", at);
  return f.Bytes();
}

FixtureImage GlobalSaveImage(const GlobalSaveParams& p) {
  FixtureImage f;
  f.Append("MIST", 4);
  f.Append("lanternwake", 11);
  u64 at = f.AppendTag({'G', 'L', 'B', 'L'});
  f.AppendU32(p.version);
  f.AppendU32(p.secondWord);
  f.CloseBlock("GLBL", at);
  auto chunk = [&f](const char* name, const char (&tag)[4], const u32* words, u32 n) {
    const u64 start = f.AppendTag(tag);
    // The length is in bytes and leaves out the tag, itself and the CRC: 22 words give 88. Tags
    // occur more than once, so the order of the chunks tells them apart.
    f.AppendU32(n * 4);
    for (u32 i = 0; i < n; ++i) f.AppendU32(words[i]);
    f.CloseBlock(name, start);
  };
  chunk("CG1", {'C', 'G', 0, 0}, p.cgSeen, 22);
  chunk("CG2", {'C', 'G', 0, 0}, p.cgViewed, 22);
  chunk("RMSN1", {'R', 'M', 'S', 'N'}, &p.replayUnlocked, 1);
  chunk("RMSN2", {'R', 'M', 'S', 'N'}, &p.replayViewed, 1);
  chunk("SONG1", {'S', 'O', 'N', 'G'}, &p.musicUnlocked, 1);
  chunk("SONG2", {'S', 'O', 'N', 'G'}, &p.musicHeard, 1);
  chunk("RMSN3", {'R', 'M', 'S', 'N'}, &p.voiceCharacters, 1);
  // These come as finished blocks with their checks inside, so they are copied without a new CRC
  // or name.
  f.Append(p.flags1.data(), p.flags1.size());
  f.Append(p.flags2.data(), p.flags2.size());
  f.Append(p.variables.data(), p.variables.size());
  at = f.AppendTag({'O', 'T', 'H', 'R'});
  f.AppendUnits(p.name1, 7);
  f.AppendUnits(p.name2, 7);
  f.AppendU32(p.titleFlags);
  f.AppendU32(p.extraFlags);
  f.AppendU32(p.reserved[0]);
  f.AppendU32(p.reserved[1]);
  f.CloseBlock("OTHR", at);
  if (p.gameBlock) {
    at = f.AppendTag({'P', 'S', 'G', 'D'});
    f.Append(p.gameFields.data(), p.gameFields.size());
    f.CloseBlock("PSGD", at);
  }
  return f;
}

}  // namespace lwfix
