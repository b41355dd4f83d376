#pragma once
// The text history of a game state: the text the player has read, one
// display line per entry, so that the backlog can show it again with names,
// ruby and voices, and so that a local save carries it.
//
// CTextRecord is a bounded queue of CTextLine entries, oldest first. Every
// text the adventure part shows is added with AddTextHistoryLine: each source
// line of the text is cut into display lines of at most the record's
// display-line bytes (on character boundaries), and a blank line separates
// consecutive texts. Lines added since the last Commit are not saved, so a
// save taken while a text is on screen holds the history as it was before
// that text; loading the save shows the text again and adds it anew.
//
//   CTextRecord* history = GetTextHistory();
//   AddTextHistoryLine(stream.Data() + 4, stream.LineCount(), 0, nullptr, 0, textFont, nameFont, 0,
//                      &ruby, 0, 0);   // when the text is handed to the window
//   history->Commit();                 // once the text is finished with
//
// Saved as the block "TREC" {tag, committed serial u16, committed line count
// of the last text u32, number of lines u32, CRC} followed by one data chunk
// per line whose payload is "TLIN" {voice count, voices, reserved -1, kind
// u16, serial u16, font id, text length, CRC}, the text with its CRC and the
// line's "RUBY" block.
#include <deque>
#include <memory>
#include <string>

#include "Common/TextControl/TextRubyInfoBuffer.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

// No current text history (no registered game save data, or its state has none).
constexpr HRESULT kHrNoTextHistory = static_cast<HRESULT>(0x8000000Au);
constexpr u32 kTextLineMaxVoices = 6;
// A line's text is shorter than this, when it is set and when it is read.
constexpr u32 kTextLineTextLimit = 1024;
constexpr u32 kTextHistoryMinRecords = 4;
// The game state's limits: lines held (an append that reaches the limit
// drops the oldest line, so a growing history holds one line less) and bytes
// per display line.
constexpr u32 kGameTextHistoryRecords = 500;
constexpr i32 kGameTextHistoryLineBytes = 72;

namespace textline {
constexpr u16 Continued = 0;  // a further display line of a text
constexpr u16 First = 1;      // the first display line of a text
constexpr u16 Blank = 2;      // the separator between two texts
}  // namespace textline

// One display line of the history.
class CTextLine {
 public:
  CTextLine() = default;
  virtual ~CTextLine() = default;
  CTextLine(const CTextLine&) = delete;
  CTextLine& operator=(const CTextLine&) = delete;

  // Empty text, no voices or ruby, kind 0, serial 0, font 0, reserved -1.
  void Reset();
  // One display line cut from a text: `bytes` (length bytes, kept up to the
  // first zero byte), the text's voices (more than 6: the first 6), its
  // serial and font, the line's kind, and the text's ruby records, of which
  // those on source line `lineIndex` (counted from `lineBase`; -1 for a name
  // line) are kept relative to this line. A piece of kTextLineTextLimit
  // bytes or more is refused with E_INVALIDARG.
  HRESULT Set(const u8* bytes, u32 length, u32 voiceCount, const u32* voices, u32 unused, u16 serial, u32 fontId,
              u16 kind, const CTextRubyInfoBuffer* ruby, u16 lineBase, u16 columnBase, i32 lineIndex);
  const std::string& GetText() const { return text_; }
  HRESULT CopyFrom(const CTextLine* other);
  // One "TLIN" record at the file's position.
  HRESULT Save(plat::FileHandle file) const;
  HRESULT Load(plat::FileHandle file);

  u32 VoiceCount() const { return voiceCount_; }
  u32 Voice(u32 index) const { return index < voiceCount_ ? voices_[index] : 0; }
  u16 Kind() const { return kind_; }
  u16 Serial() const { return serial_; }
  u32 FontId() const { return fontId_; }
  i32 Reserved() const { return reserved_; }
  const CTextRubyInfoBuffer& Ruby() const { return ruby_; }

 private:
  u32 voiceCount_ = 0;
  u32 voices_[kTextLineMaxVoices] = {};
  i32 reserved_ = -1;
  u16 kind_ = textline::Continued;
  u16 serial_ = 0;
  std::string text_;
  CTextRubyInfoBuffer ruby_;
  u32 fontId_ = 0;
};

class CTextRecord {
 public:
  CTextRecord() = default;
  virtual ~CTextRecord() = default;
  CTextRecord(const CTextRecord&) = delete;
  CTextRecord& operator=(const CTextRecord&) = delete;

  // Adds a text: `firstRecord` points at `count` line records {u32 length,
  // bytes} of the text's line stream. With `nameFirst` set the first record
  // is the speaker's name (name font, line index -1). Font ids of -1 mean 0.
  // On a failure the lines appended before stay.
  HRESULT AddText(const void* firstRecord, u32 count, u32 voiceCount, const u32* voices, u32 unused, i32 textFont,
                  i32 nameFont, u8 nameFirst, const CTextRubyInfoBuffer* ruby, u16 lineBase, u16 columnBase);
  // 0: one blank line; n > 0: n minus the line count of the last text blank lines.
  HRESULT AddLines(u32 count);
  // The lines added so far become part of what is saved.
  HRESULT Commit();
  // Oldest first; null past the end.
  CTextLine* GetLine(u32 index) const { return index < lines_.size() ? lines_[index].get() : nullptr; }
  u32 GetLineCount() const { return static_cast<u32>(lines_.size()); }
  // At least 4; a longer history loses its oldest lines.
  HRESULT SetMaxRecords(u32 n);
  // Bytes per display line; 0 is refused, a negative value means no cut.
  HRESULT SetDisplayParam(i32 n);
  // Deletes every line; serials back to 1, counts to 0; the limits stay.
  void Clear();
  // The "TREC" block with the committed lines, at the file's position.
  HRESULT Save(plat::FileHandle file) const;
  // Reads a "TREC" block; the record changes only when the whole block read.
  HRESULT Load(plat::FileHandle file);
  // This record becomes a copy of the other (its own limits apply).
  HRESULT CopyFrom(const CTextRecord* other);
  // Exchanges lines, serials and counts (the limits stay with each record).
  void SwapContents(CTextRecord* other);

  u32 GetMaxRecords() const { return limit_; }
  i32 GetDisplayParam() const { return maxBytes_; }
  u16 Serial() const { return serial_; }
  u32 LastLineCount() const { return lastLineCount_; }
  u32 UncommittedCount() const { return uncommitted_; }
  u16 CommittedSerial() const { return committedSerial_; }
  u32 CommittedLineCount() const { return committedLineCount_; }

 private:
  HRESULT Append(std::unique_ptr<CTextLine> line);
  void TrimToTextStart();
  void AddUncommitted(u32 n);

  std::deque<std::unique_ptr<CTextLine>> lines_;
  u32 limit_ = kTextHistoryMinRecords;
  i32 maxBytes_ = -1;
  u16 serial_ = 1;
  u32 lastLineCount_ = 0;
  u32 uncommitted_ = 0;
  u16 committedSerial_ = 1;
  u32 committedLineCount_ = 0;
};

// The text history of the current game state, or null.
CTextRecord* GetTextHistory();
// Adds a text to the current history after a blank line (CTextRecord::AddLines
// and AddText); 0x8000000A without a current history.
HRESULT AddTextHistoryLine(const void* firstRecord, u32 count, u32 voiceCount, const u32* voices, u32 unused,
                           i32 textFont, i32 nameFont, u8 nameFirst, const CTextRubyInfoBuffer* ruby, u16 lineBase,
                           u16 columnBase);
// Empties the current history, if there is one (new game, scene replay).
void ClearTextHistory();
