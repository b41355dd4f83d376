#pragma once
// Writer of local save files and global saves for tests, apart from the
// engine's own writer: the head with its "LOCL" and "HDR_" blocks, a
// thumbnail (any bytes standing for the PNG), the directory and the blobs,
// sealed with the MD5 of everything before it. Knobs: patch a field and
// Seal() again (checks and digest recomputed), flip a byte with a stale
// check, cut. Parse() names the blocks of a file the engine wrote.
#include <string>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "platform/base/Types.h"

namespace lwfix {

struct LocalSaveParams {
  u32 version = 0x10300;
  u32 secondVersion = 0x10000;
  u64 reserved = 0;  // the universal save time
  u64 saveTime = 0;
  u64 playTime = 0;
  u8 difficulty = 0;
  u16 reservedWord = 0;
  u32 markBits = 0;
  u8 scriptValue = 0;
  u8 flagBits = 0;
  std::u16string title;    // the first 18 characters are stored
  std::u16string comment;  // the first 32
  std::vector<u8> thumbnail;
  std::vector<u8> blobs[4];
};

class LocalSaveImage {
 public:
  static LocalSaveImage Of(const LocalSaveParams& p);
  // Names the blocks of an existing file ("LOCL", "HDR_", "directory").
  static LocalSaveImage Parse(const std::vector<u8>& bytes);

  FixtureImage& Image() { return image_; }
  const FixtureImage& Image() const { return image_; }
  const std::vector<u8>& Bytes() const { return image_.Bytes(); }
  u32 DirectoryOffset() const { return image_.GetU32(27); }
  u32 BlobOffset(u32 i) const { return image_.GetU32(DirectoryOffset() + 8 * i); }
  u32 BlobSize(u32 i) const { return image_.GetU32(DirectoryOffset() + 8 * i + 4); }
  // Recomputes the block checks (when asked) and the digest at the end.
  void Seal(bool checks = true);
  // The digest alone, over all but the last 16 bytes as they stand.
  void RedoDigest();

 private:
  FixtureImage image_;
};

// A save chunk header {tag, version, size, CRC}.
std::vector<u8> SaveChunkHeader(const char (&tag)[4], u32 version, u32 size);
// The same appended to an image as the block `name`; its size field is then
// set to cover everything appended behind it by CloseSaveChunk.
u64 AppendSaveChunkHeader(FixtureImage* image, const char (&tag)[4], u32 version, const std::string& name);
void CloseSaveChunk(FixtureImage* image, const std::string& name);
// The "GCMD" status chunk of three values.
std::vector<u8> StatusChunk(i32 a, i32 b, i32 c);

struct GlobalSaveParams {
  u32 version = 0x10000, secondWord = 0x10000;
  u32 cgSeen[22] = {}, cgViewed[22] = {};
  u32 replayUnlocked = 0, replayViewed = 0, musicUnlocked = 0, musicHeard = 0, voiceCharacters = 0x3C;
  std::u16string name1 = u"--", name2 = u"--";
  u32 titleFlags = 0, extraFlags = 0, reserved[2] = {};
  std::vector<u8> flags1, flags2, variables;  // "SWTC", "SWTC", "SVAR" blocks as written
  bool gameBlock = true;
  std::vector<u8> gameFields = std::vector<u8>(192, 0);  // the "PSGD" fields after the tag
};
// Blocks: "GLBL", "CG1", "CG2", "RMSN1", "RMSN2", "SONG1", "SONG2", "RMSN3", "OTHR", "PSGD".
FixtureImage GlobalSaveImage(const GlobalSaveParams& p);
// An empty "SWTC" block (no files).
std::vector<u8> EmptyReadFlags();

}  // namespace lwfix
