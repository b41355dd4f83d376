#pragma once
// Compiled scenario files ("TIRN") and the cursor with which a script thread
// walks them.
//
// A file is a 40-byte header, three label tables (jump, call and return
// labels), a command section of 8-byte records and a pool of strings and raw
// data; every block ends with a CRC-16 trailer. CCdReader3Factor reads and
// checks a whole file into one block; CCdReader31 is a cursor over it.
//
// Every size, count and table record is checked against the file before it
// is used, so a crafted file gives kHrBrokenData (or the short-read code when
// the file ends before its sections do), never an access outside the block.
// Label values are not checked: a label at the end of the command section
// lies at its end, one beyond it sends the cursor to the first record.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

constexpr u32 kScenarioMagic = 0x4E524954;  // "TIRN" read little-endian
constexpr u32 kScenarioVersion = 0x00010000;
constexpr u32 kScenarioHeaderSize = 40;
constexpr u32 kScenarioRecordSize = 8;
// A string parameter whose pool offset is this continues at the pool cursor.
constexpr u32 kScenarioPoolContinue = 0xFFFFFFFF;
// The longest label name the reader accepts (bytes of code page 932); longer
// names cannot be asked for either (FindLabel converts at most this many).
constexpr u32 kScenarioLabelMax = 1024;

// Parameter record types.
namespace scnparam {
constexpr u16 Raw = 2;         // the record's last six bytes
constexpr u16 PoolAddress = 3;
constexpr u16 Integer = 4;
constexpr u16 String = 5;
constexpr u16 Variable = 6;
constexpr u16 Argument = 7;
constexpr u16 StringArgument = 8;
constexpr u16 RefInteger = 9;  // an integer that a call can pass on by reference
}  // namespace scnparam

// One record of a label table, after unscrambling.
struct CdLabel {
  u32 value;          // offset of the labelled command in the command section
  u32 length;         // bytes of the name
  const char* name;   // code page 932, not terminated, inside the reader's block
};

// The header as stored.
struct CdHeader {
  u32 magic;
  u32 version;
  u32 countA, sizeA;
  u32 countB, sizeB;
  u32 countC, sizeC;
  u32 sizeD;
  u32 sizeE;
};

class CCdReader3Factor {
 public:
  CCdReader3Factor() = default;
  virtual ~CCdReader3Factor() = default;
  CCdReader3Factor(const CCdReader3Factor&) = delete;
  CCdReader3Factor& operator=(const CCdReader3Factor&) = delete;

  // Reads a whole file of `size` bytes from the handle's position and closes
  // the handle after success. The size bounds every section: a header that
  // claims more than the file holds is refused before anything is allocated.
  virtual HRESULT Load(plat::FileHandle file, u32 size);
  // The same from bytes in memory (used by Load after one bounded read).
  HRESULT LoadFromMemory(const u8* data, u32 size);
  virtual HRESULT Unsupported(u32 unused);
  virtual void Clear();
  void Init();
  // Frees the file's block. The label tables and section views point into
  // it, so they go with it: nothing is left pointing at freed memory.
  void FreeBlock() { Init(); }

  bool IsLoaded() const { return block_ != nullptr; }

  // Offset of the label's command in the command section, or -1.
  static i32 FindLabel(const CdLabel* table, u32 count, const char16_t* name);

  const CdLabel* TableA() const { return tableA_.data(); }
  const CdLabel* TableB() const { return tableB_.data(); }
  const CdLabel* TableC() const { return tableC_.data(); }
  u32 CountA() const { return static_cast<u32>(tableA_.size()); }
  u32 CountB() const { return static_cast<u32>(tableB_.size()); }
  u32 CountC() const { return static_cast<u32>(tableC_.size()); }
  const u8* StartD() const { return d_; }
  const u8* StartE() const { return e_; }
  u32 SizeD() const { return sizeD_; }
  u32 SizeE() const { return sizeE_; }

 private:
  HRESULT ParseTable(const u8* stored, u32 count, u32 size, u8* out, std::vector<CdLabel>* table);

  std::unique_ptr<u8[]> block_;
  u32 blockSize_ = 0;
  std::vector<CdLabel> tableA_, tableB_, tableC_;
  const u8* d_ = nullptr;
  const u8* e_ = nullptr;
  u32 sizeD_ = 0;
  u32 sizeE_ = 0;
};

// A cursor over one loaded file: the current command-section record and the
// pool cursor. Positions are offsets, so the cursor can always tell whether
// a read stays inside the file.
class CCdReader31 {
 public:
  CCdReader31() = default;
  virtual ~CCdReader31() = default;

  // Binds to a file: first record, pool start, latched word 0.
  void Bind(const CCdReader3Factor* file);
  void Unbind();
  const CCdReader3Factor* File() const { return file_; }

  // Latches the first word of the current record and moves on; after the
  // last record the cursor wraps to the first, the latch becomes 0 and the
  // answer is 1.
  int NextRecord();
  // An offset beyond the section's end gives the first record; the offset
  // equal to its size lies at the end (no command there: see AtEnd).
  void SeekRecord(u32 offset);
  // Whether the cursor stands at the end of the command section (or is
  // unbound); the record fields then read 0.
  bool AtEnd() const;
  u32 RecordOffset() const { return record_; }
  u16 Latched() const { return latched_; }

  // Fields of the record under the cursor (0 while unbound).
  u16 Word0() const { return Field16(0); }
  u16 Word1() const { return Field16(2); }
  u16 Word2() const { return Field16(4); }
  u32 Value() const;
  // Address of the current record's auxiliary word (its last six bytes).
  const u8* AuxAddress() const;

  // Moves the pool cursor; false (nothing moved) past the pool's end.
  bool SeekPool(u32 offset);
  u32 PoolOffset() const { return pool_; }
  // Copies n unscrambled bytes from the pool cursor into the buffer (n + 1
  // bytes with the terminating zero) and advances. False, with an empty
  // text, when the pool holds fewer than n bytes from the cursor.
  bool ReadString(char* buffer, u32 n);
  // The same into a string.
  bool ReadString(std::string* out, u32 n);

  // Records from the current one on whose first word is `word`.
  u32 CountRecords(u16 word) const;
  // A block at the pool cursor: a u32 length, then that many bytes. Answers
  // the bytes (none for length 0) and moves the cursor behind them; a block
  // that would leave the pool answers none and leaves the cursor.
  const u8* ReadBlock(u32* outLength);
  // A string at the pool cursor whose length word (bytes stored) and bytes
  // are scrambled with `key`; of the stored bytes every second one (the
  // first, third, ...) is a code page 932 byte. Converted into `out`
  // (`capacity` units with the terminator); a buffer too small answers
  // E_INVALIDARG with the units needed in *needed. The cursor moves behind
  // the string on success; a string leaving the pool answers kHrBrokenData.
  HRESULT ReadScrambledString(u8 key, char16_t* out, u32 capacity, u32* needed);

 private:
  u16 Field16(u32 at) const;

  const CCdReader3Factor* file_ = nullptr;
  u32 record_ = 0;
  u32 pool_ = 0;
  u16 latched_ = 0;
};
