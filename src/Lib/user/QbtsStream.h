#pragma once
// CQbtsStream: the lines of a message as the scenario hands them over, packed
// into one growable buffer, with a cursor that marks how much of it is
// committed. Everything appended after the cursor is a draft: the next
// AppendText or AppendLines drops it first, so a caller can rebuild the text
// of the current page as often as it likes and keep it with one commit.
//
//   CQbtsStream s;
//   s.AppendText("first\nsecond");   // two lines, both drafts
//   s.CommitCursor();                // now kept
//   s.AppendText("...");             // continues "second"
//
// Buffer layout (little-endian): u32 line count, then each line as a u32 byte
// length and its bytes. Lines are code-page-932 text with inline control
// codes: a byte below 0x20 is a code with a fixed payload (see
// GetControlCodeLength); the stream gives them no further meaning.
//
// Only the low byte of the line count is ever read back, so a stream holds at
// most 255 lines: a 256th line is refused.
#include "platform/base/Types.h"
#include "platform/posix/File.h"

constexpr u32 kQbtsDefaultMaxLineLength = 0x10000000u;
constexpr u32 kQbtsMaxLines = 255;
constexpr u32 kQbtsMaxTextBytes = 1024;  // AppendText refuses longer strings
constexpr u32 kQbtsHeaderSize = 18;      // magic, length, cursor, CRC

class CQbtsStream {
 public:
  explicit CQbtsStream(u32 maxLineLength = kQbtsDefaultMaxLineLength);
  ~CQbtsStream();
  CQbtsStream(const CQbtsStream&) = delete;
  CQbtsStream& operator=(const CQbtsStream&) = delete;

  // Frees the buffer; the object stays usable.
  void Release();
  // No lines, cursor at the start; keeps the buffer.
  void Clear();
  // Sets the capacity to exactly n (n > 3 and at least the used length).
  HRESULT Reserve(u32 n);

  // `record` is a line record: u32 length, then the bytes. Without
  // `newLine` the bytes continue the last line (or start the first).
  HRESULT AppendLine(const void* record, bool newLine);
  HRESULT RewindToCursor();
  // A NUL-terminated string of at most 1024 bytes, split at 0x0A bytes.
  HRESULT AppendText(const char* text);
  // n packed line records; the first continues the last line.
  HRESULT AppendLines(u32 n, const void* firstRecord);
  // A block in the buffer layout (u32 count, records).
  HRESULT AppendLineBlock(const void* block);
  HRESULT AppendLineBreak();
  HRESULT CommitCursor();
  HRESULT CopyFrom(const CQbtsStream* other);

  // The "QBTS" block at the file's current position.
  HRESULT ReadFromFile(plat::FileHandle file);
  HRESULT WriteToFile(plat::FileHandle file) const;
  HRESULT LoadFromPath(const char16_t* path);
  HRESULT SaveToPath(const char16_t* path) const;

  // Mode 0: the whole stream; mode 1: what follows the committed cursor.
  // Lines joined by 0x0A and NUL-terminated. A null destination asks for the
  // size (NUL included); otherwise the length without the NUL, or -1.
  i32 GetJoinedText(u32 mode, char* dest, u32 size) const;
  // Bytes of one line (mode 1: index 0 is the committed line's draft part);
  // a null destination asks for the size; -1 for a bad index or small buffer.
  i32 GetLine(u32 mode, u32 index, char* dest, u32 size) const;

  u32 LineCount() const { return buffer_ ? (Get32(0) & 0xFF) : 0; }
  u32 UsedLength() const { return used_; }
  u32 Capacity() const { return capacity_; }
  u32 CommittedLineCount() const { return committedCount_; }
  u32 CommittedLineLength() const { return committedLength_; }
  u32 MaxLineLength() const { return maxLineLength_; }
  const u8* Data() const { return buffer_; }

 private:
  u32 Get32(u32 offset) const;
  void Put32(u32 offset, u32 v);
  HRESULT Grow(u32 needed);
  HRESULT AppendBytes(const u8* bytes, u32 n, bool newLine);
  // Offset just past the first `count` lines (from 4); false when they run
  // past `limit`.
  bool WalkLines(u32 count, u32 limit, u32* end) const;
  // Where the draft part begins: offset of its first byte and of the line
  // it lies in (mode 1), or the first line (mode 0).
  void DraftStart(u32 mode, u32* lineOffset, u32* skip, u32* lineIndex) const;

  u32 capacity_ = 0;
  u32 used_ = 0;
  u8* buffer_ = nullptr;
  u32 committedCount_ = 0;
  u32 committedLength_ = 0;
  u32 committedOffset_ = 0;
  u32 lastLineOffset_ = 0;
  u32 maxLineLength_ = kQbtsDefaultMaxLineLength;
};

// Item lengths and display widths of message-text bytes.
u32 GetControlCodeLength(u8 first);
// `payload` is the byte after `first` (read only for code 0x03).
i32 GetControlCodeWidth(u8 first, const u8* payload);
// The three widths of code 0x03, chosen by its payload byte 0, 1 or 2.
bool SetControlCode3Widths(i32 w0, i32 w1, i32 w2);
// Display width of `n` bytes; -1 when the last item runs past the end.
i32 CountDisplayChars(const u8* bytes, u32 n);
// CountDisplayChars of a line record (u32 length, bytes); 0 for null.
i32 GetTextLineDisplayLength(const void* record);
