/*
 * Reads definition files, either as Shift_JIS text or in a binary form with CRCs, and turns them
 * into statements. DefSource hands out bytes, DefReader makes tokens and statements of them, and
 * WalkStatements loops until the end of the file, giving each statement to a callback. For the
 * loading functions the callback is Dispatcher, which finds the statement's name in the table of
 * the current block, checks its arguments and calls its handler; ReadDefinitionStatements collects
 * the statements without a table. Handlers run while the file is still being read, so those before
 * a fault have already taken effect. The number helpers at the end serve token checking and
 * callers that need values.
 */
#include "Lib/user/DefFileFormA.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"

namespace {

constexpr HRESULT kHrEndOfData = hr::HandleEof;

// For a failure found here; Passed is for one handed up by a call and logs its code. A failure
// that climbs several levels leaves a trail of positions.
HRESULT Traced(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

HRESULT Passed(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

size_t Len(const char16_t* s) { return plat::StrLen16(s); }

// Exact comparison, so statement names are case-sensitive.
bool Equal(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Text too long for the token is cut without an error, and the result is zero-terminated in either
// case. Lookup and the handlers see this cut text.
void StoreText(DefFileToken* token, std::string_view sjis) {
  const std::u16string text = plat::Cp932ToUtf16(sjis);
  const size_t n = std::min<size_t>(text.size(), kDefTokenUnits - 1);
  std::copy_n(text.data(), n, token->text);
  token->text[n] = 0;
}

// The definition data: `size` bytes from the handle's position, read in
// pieces; one byte can be stepped back over.
class DefSource {
 public:
  DefSource(plat::FileHandle file, u32 size) : file_(file), remaining_(size) {}

  // S_OK with a byte, S_FALSE at the end of the data, or the read's failure.
  HRESULT Next(u8* b) {
    // A refill takes what the read gives, even if it is less than asked, and lowers remaining_ by
    // that much. A read of no bytes while some are still due means the file is shorter than
    // promised and fails, unlike the regular end, which is hr::False.
    if (pos_ == filled_) {
      if (remaining_ == 0) return hr::False;
      const u32 want = std::min<u32>(remaining_, sizeof buffer_);
      u32 got = 0;
      if (!plat::ReadFile(file_, buffer_, want, &got)) return Passed(LW_HERE, plat::HResultFromLastError());
      if (got == 0) return Traced(LW_HERE, kHrEndOfData);
      remaining_ -= got;
      pos_ = 0;
      filled_ = got;
    }
    *b = buffer_[pos_++];
    return hr::Ok;
  }
  // Good for one step after a Next that gave a byte: a refill sets pos_ to 0 and takes a byte at
  // once, so pos_ is at least 1 then. The byte before a refill is gone.
  void Back() {
    if (pos_ > 0) --pos_;
  }
  // Exactly n bytes, or 0x80070026 when fewer remain.
  HRESULT Read(void* out, u32 n) {
    // Tested first, so a request that is too long consumes nothing.
    if (Available() < n) return Traced(LW_HERE, kHrEndOfData);
    u8* p = static_cast<u8*>(out);
    for (u32 i = 0; i < n; ++i) {
      const HRESULT h = Next(p + i);
      if (h != hr::Ok) return Failed(h) ? h : Traced(LW_HERE, kHrEndOfData);
    }
    return hr::Ok;
  }
  // Bytes not yet fetched plus those waiting in the buffer: with 100 left in the file, 4096 filled
  // and 4090 used, 106.
  u64 Available() const { return u64{remaining_} + (filled_ - pos_); }

 private:
  plat::FileHandle file_;
  u32 remaining_;
  u8 buffer_[4096];
  u32 pos_ = 0;
  u32 filled_ = 0;
};

class DefReader {
 public:
  DefReader(plat::FileHandle file, u32 size, bool binary, DefFileErrorCallback onError, void* user)
      : source_(file, size), binary_(binary), onError_(onError), user_(user) {}

  // Reports a message with the reader's position, through the callback or the
  // debug trace.
  void Report(const char16_t* format, ...) {
    char16_t message[kDefMessageUnits];
    va_list args;
    va_start(args, format);
    plat::FormatV(message, kDefMessageUnits, format, args);
    va_end(args);
    if (onError_) {
      onError_(LW_HERE, message, user_);
    } else {
      // The finished message goes in as an argument, so a '%' that came from the file's text is
      // not taken for a format directive.
      TraceDebugString(LW_HERE, u"%s", message);
    }
  }

  u32 Line() const { return binary_ ? 1 : line_; }

  HRESULT ReadHeader();
  // One statement: its tokens and its kind (kDefEndOfFile at the end).
  HRESULT ReadStatement(DefFileTokenList* tokens, u32* kind) {
    return binary_ ? ReadBinaryStatement(tokens, kind) : ReadTextStatement(tokens, kind);
  }

 private:
  HRESULT SkipBlanks();
  // Consumes the second byte of a double-byte character.
  HRESULT TrailByte();
  HRESULT ReadTextToken(std::string* bytes, bool* isString, bool* got);
  HRESULT ReadTextStatement(DefFileTokenList* tokens, u32* kind);
  HRESULT ReadBinary(void* out, u32 n, u16* crc);
  HRESULT ReadBinaryStatement(DefFileTokenList* tokens, u32* kind);

  DefSource source_;
  bool binary_;
  DefFileErrorCallback onError_;
  void* user_;
  // Counts '\n' alone, so a "\r\n" pair is one line.
  u32 line_ = 1;
};

HRESULT DefReader::TrailByte() {
  u8 b = 0;
  const HRESULT h = source_.Next(&b);
  if (Failed(h)) return Passed(LW_HERE, h);
  if (h == hr::False) return Traced(LW_HERE, kHrBrokenData);  // a lead byte ends the file
  return hr::Ok;
}

// Ok means that a byte of a token is next and still unread; hr::False means that the data ended
// among blanks or in a comment.
HRESULT DefReader::SkipBlanks() {
  for (;;) {
    u8 b = 0;
    HRESULT h = source_.Next(&b);
    if (h != hr::Ok) return h;
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\v' || b == '\f') {
      if (b == '\n') ++line_;
      continue;
    }
    if (b == '#') {
      // Characters, not bytes: a double-byte character's second byte never
      // ends the comment, and a lead byte as the last byte is an error here
      // as anywhere else.
      while ((h = source_.Next(&b)) == hr::Ok && b != '\r' && b != '\n') {
        if (plat::IsCp932LeadByte(b) && Failed(h = TrailByte())) return h;
      }
      if (h != hr::Ok) return h;
      if (b == '\n') ++line_;
      continue;
    }
    source_.Back();
    return hr::Ok;
  }
}

// The end of the data is no error here: the result is Ok with *got false, and ReadTextStatement
// decides whether a statement was cut off. The quotes of a string are not part of its bytes, and
// isString is the one sign that they were there.
HRESULT DefReader::ReadTextToken(std::string* bytes, bool* isString, bool* got) {
  bytes->clear();
  *isString = false;
  *got = false;
  HRESULT h = SkipBlanks();
  if (Failed(h)) return Passed(LW_HERE, h);
  if (h == hr::False) return hr::Ok;
  u8 b = 0;
  if ((h = source_.Next(&b)) != hr::Ok) return Failed(h) ? Passed(LW_HERE, h) : hr::Ok;
  *got = true;
  auto append = [&](u8 c) -> HRESULT {
    // Keeps a text token within the limit that the binary form also has; a longer one is refused,
    // not cut.
    if (bytes->size() >= kDefTokenBytesMax) return Traced(LW_HERE, kHrBrokenData);
    bytes->push_back(static_cast<char>(c));
    return hr::Ok;
  };
  if (b == '"') {
    *isString = true;
    for (;;) {
      h = source_.Next(&b);
      if (Failed(h)) return Passed(LW_HERE, h);
      if (h == hr::False || b == '"') return hr::Ok;  // an open string ends with the file
      if (Failed(h = append(b))) return h;
      // The second byte is taken along without being compared with '"', so a character is not
      // split. There is no escape: a '"' outside a pair closes the string.
      if (plat::IsCp932LeadByte(b)) {
        h = source_.Next(&b);
        if (Failed(h)) return Passed(LW_HERE, h);
        if (h == hr::False) return Traced(LW_HERE, kHrBrokenData);  // a lead byte ends the file
        if (Failed(h = append(b))) return h;
      }
    }
  }
  // A word: its first character whatever it is (a double-byte character is
  // refused), then ASCII letters, digits and '_'.
  if (plat::IsCp932LeadByte(b)) return Traced(LW_HERE, kHrBrokenData);
  // Taking the first byte untested lets a sign begin a number, so "-12" is one token. A ';', '{'
  // or '}' stands alone when the byte after it is not a word character.
  if (Failed(h = append(b))) return h;
  for (;;) {
    h = source_.Next(&b);
    if (Failed(h)) return Passed(LW_HERE, h);
    if (h == hr::False) return hr::Ok;
    const bool word = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
    if (!word) {
      // The character that ends the word is read whole: a lead byte with no
      // byte after it fails this token, so the statement it ends never
      // reaches its handler.
      if (plat::IsCp932LeadByte(b) && source_.Available() == 0) return Traced(LW_HERE, kHrBrokenData);
      // The ending byte was read just to see that the word is over. It may be the ';' or the quote
      // that begins the next token, so it goes back.
      source_.Back();
      return hr::Ok;
    }
    if (Failed(h = append(b))) return h;
  }
}

// Gathers tokens until a bare ';', '{' or '}', which sets the kind and is not stored itself. For
// "name 1 2;" the list holds name, 1 and 2 with kind kDefStatement.
HRESULT DefReader::ReadTextStatement(DefFileTokenList* tokens, u32* kind) {
  tokens->clear();
  for (;;) {
    std::string bytes;
    bool isString = false, got = false;
    if (HRESULT h = ReadTextToken(&bytes, &isString, &got); Failed(h)) return h;
    if (!got) {
      if (tokens->empty()) {
        *kind = kDefEndOfFile;
        return hr::Ok;
      }
      Report(u"%u 行目 : ステートメント終端 ';' がありません。予期しないファイル終端です。", Line());
      return Traced(LW_HERE, kHrBrokenData);
    }
    // The isString test keeps a quoted ";" an ordinary argument.
    if (!isString && bytes.size() == 1 && (bytes[0] == ';' || bytes[0] == '{' || bytes[0] == '}')) {
      *kind = bytes[0] == ';' ? kDefStatement : bytes[0] == '{' ? kDefBlockStart : kDefBlockEnd;
      return hr::Ok;
    }
    DefFileToken token;
    StoreText(&token, bytes);
    if (isString) {
      token.type = kDefTokenString;
    } else {
      const u8 first = static_cast<u8>(bytes[0]);
      // Bytes from 0x80 up count as letters here. Since lead bytes were refused by ReadTextToken,
      // this admits single-byte characters such as half-width katakana as the start of an
      // identifier.
      if (first >= 0x80 || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_') {
        token.type = kDefTokenIdentifier;
      } else if (IsDefNumberText(token.text)) {
        token.type = kDefTokenNumber;
      } else {
        Report(u"%u 行目 : \"%s\" は使用できない文字を含んでいます。", Line(), token.text);
        return Traced(LW_HERE, kHrBrokenData);
      }
    }
    tokens->push_back(token);
  }
}

// Reads exactly n bytes and adds them to the caller's running CRC, so one record can be read in
// several parts under one check.
HRESULT DefReader::ReadBinary(void* out, u32 n, u16* crc) {
  const HRESULT h = source_.Read(out, n);
  if (Failed(h)) {
    Report(u"ファイル読み込みに失敗しました。");
    return Passed(LW_HERE, h);
  }
  if (crc) Crc16(out, n, crc);
  return hr::Ok;
}

HRESULT DefReader::ReadHeader() {
  u16 crc = 0;
  u8 head[kDefBinaryHeaderSize];
  if (HRESULT h = ReadBinary(head, 4, &crc); Failed(h)) return h;
  // Compared before the rest of the header is read, so a file of another kind is reported as such
  // and not as a damaged one.
  if (!std::equal(head, head + 4, kDefBinaryMagic)) {
    Report(u"異なるファイル形式か、ファイルが壊れています。");
    return Traced(LW_HERE, kHrBrokenData);
  }
  if (HRESULT h = ReadBinary(head + 4, kDefBinaryHeaderSize - 4, &crc); Failed(h)) return h;
  if (!Crc16Checks(crc)) {
    Report(u"ファイルが壊れています。");
    return Traced(LW_HERE, kHrBrokenData);
  }
  // Low byte first. It is looked at after the CRC has passed, so a damaged header is not mistaken
  // for an unsupported version.
  const u32 version = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<u32>(head[7]) << 24);
  if (version != kDefBinaryVersion) {
    Report(u"未対応のファイルバージョンです。");
    return Traced(LW_HERE, kHrBrokenData);
  }
  return hr::Ok;
}

// The end of the file is a record with its own kind in this form; data that merely stops is a read
// failure. The kind is passed on as stored, and the callbacks of WalkStatements refuse values they
// do not know.
HRESULT DefReader::ReadBinaryStatement(DefFileTokenList* tokens, u32* kind) {
  tokens->clear();
  u16 crc = 0;
  u8 record[kDefBinaryStatementSize];
  if (HRESULT h = ReadBinary(record, kDefBinaryStatementSize, &crc); Failed(h)) return h;
  if (!Crc16Checks(crc)) {
    Report(u"ファイルが壊れています。");
    return Traced(LW_HERE, kHrBrokenData);
  }
  *kind = record[4] | (record[5] << 8) | (record[6] << 16) | (static_cast<u32>(record[7]) << 24);
  const u32 count = record[8] | (record[9] << 8);
  for (u32 i = 0; i < count; ++i) {
    u8 head[kDefBinaryTokenHeadSize];
    crc = 0;
    if (HRESULT h = ReadBinary(head, kDefBinaryTokenHeadSize, &crc); Failed(h)) return h;
    const u32 length = head[2] | (head[3] << 8);
    const u32 type = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<u32>(head[7]) << 24);
    // A type outside the three would reach handlers that switch on it.
    if (!Crc16Checks(crc) || length > kDefTokenBytesMax || type > kDefTokenNumber) {
      Report(u"ファイルが壊れています。");
      return Traced(LW_HERE, kHrBrokenData);
    }
    // The two extra bytes hold the CRC that follows the text. The length test above is what keeps
    // the read inside this buffer.
    u8 text[kDefTokenBytesMax + 2];
    crc = 0;
    if (HRESULT h = ReadBinary(text, length + 2, &crc); Failed(h)) return h;
    if (!Crc16Checks(crc)) {
      Report(u"ファイルが壊れています。");
      return Traced(LW_HERE, kHrBrokenData);
    }
    // The CRC covers the text as it stands in the file, so the text is unscrambled after the
    // check. The two CRC bytes are left out.
    DefScrambleToken(text, length);
    DefFileToken token;
    token.type = type;
    StoreText(&token, std::string_view(reinterpret_cast<const char*>(text), length));
    tokens->push_back(token);
  }
  return hr::Ok;
}

// A table ends with an entry whose name is null. The first match wins, and a null table has no
// entries.
const DefFileStatement* Lookup(const DefFileStatement* table, const char16_t* name) {
  for (; table && table->name; ++table) {
    if (Equal(table->name, name)) return table;
  }
  return nullptr;
}

// Checks the arguments against the entry's format and calls its handler.
HRESULT CheckAndCall(DefReader& reader, const DefFileStatement& entry, const DefFileTokenList& tokens, u32 kind,
                     void* user) {
  const char16_t* f = entry.format ? entry.format : u"";
  const char16_t* name = entry.name;
  // The format has one character for each argument after the name: i identifier, s string, n
  // number, ? anything, while * takes all that follow. With "sn*", the statement "name "a" 5 x y"
  // matches s and n, and * stays in place for x and y.
  for (size_t i = 1; i < tokens.size(); ++i) {
    const char16_t c = *f;
    if (c == 0) {
      // Extra arguments are reported one by one but do not fail the statement, and the handler
      // receives them too.
      reader.Report(u"%u 行目 : %s の引数が多すぎます。", reader.Line(), name);
      continue;
    }
    if (c == u'*') continue;
    if (c == u'?') {
      ++f;
      continue;
    }
    const u32 argument = static_cast<u32>(i);
    if (c == u'i' || c == u's' || c == u'n') {
      const u32 wanted = c == u'i' ? kDefTokenIdentifier : c == u's' ? kDefTokenString : kDefTokenNumber;
      if (tokens[i].type != wanted) {
        const char16_t* what = c == u'i'   ? u"%u 行目 : %s : 第 %u 引数は識別子でなければなりません。"
                               : c == u's' ? u"%u 行目 : %s : 第 %u 引数は文字列でなければなりません。"
                                           : u"%u 行目 : %s : 第 %u 引数は数値でなければなりません。";
        reader.Report(what, reader.Line(), name, argument);
        return Traced(LW_HERE, kHrBrokenData);
      }
      ++f;
      continue;
    }
    reader.Report(u"%s : フォーマット定義に無効な文字 %c が含まれています。", name, c);
    return Traced(LW_HERE, kHrBrokenData);
  }
  // Whatever is left of the format is still owed, '?' included. "*" alone accepts no arguments,
  // but "n*" needs at least one.
  if (*f != 0 && *f != u'*') {
    reader.Report(u"%u 行目 : %s の引数が足りません。", reader.Line(), name);
    return Traced(LW_HERE, hr::Fail);
  }
  // An entry without a handler is still checked and then accepted.
  if (!entry.handler) return hr::Ok;
  const HRESULT h = entry.handler(tokens, kind, user);
  // Success codes other than Ok end here, so the callers above see Ok or a failure.
  if (Failed(h)) return Passed(LW_HERE, h);
  return hr::Ok;
}

struct Dispatcher {
  DefReader& reader;
  void* user;
  // The names valid in the current block; the tables of the blocks around it wait in stack,
  // innermost last.
  const DefFileStatement* table;
  std::vector<const DefFileStatement*> stack;

  HRESULT Dispatch(const DefFileTokenList& tokens, u32 kind) {
    if (kind == kDefStatement || kind == kDefBlockStart) {
      if (tokens.empty()) {
        // A ';' or '{' with no statement before it.
        reader.Report(u"%u 行目 : ステートメント名がありません。", reader.Line());
        return Traced(LW_HERE, kHrBrokenData);
      }
      const DefFileStatement* entry = Lookup(table, tokens[0].text);
      if (!entry) {
        reader.Report(u"%u 行目 : %s は無効な識別子です。", reader.Line(), tokens[0].text);
        return Traced(LW_HERE, hr::Fail);
      }
      // An entry opens a block just when it has a table of children. The same entry may also end
      // in ';', and then the table stays as it is.
      if (kind == kDefBlockStart && !entry->children) {
        reader.Report(u"%u 行目 : 無効なブロック開始 '{' です。", reader.Line());
        return Traced(LW_HERE, kHrBrokenData);
      }
      // The handler runs before the table changes, so a block's opening statement is handled
      // before the block counts as entered and a failure does not leave it half open.
      if (HRESULT h = CheckAndCall(reader, *entry, tokens, kind, user); Failed(h)) return h;
      if (kind == kDefBlockStart) {
        stack.push_back(table);
        table = entry->children;
      }
      return hr::Ok;
    }
    if (kind == kDefBlockEnd) {
      if (stack.empty()) {
        reader.Report(u"対応するブロック開始がありません。");
        return Traced(LW_HERE, kHrBrokenData);
      }
      // Searched in the table of the block being closed, not in the outer one. A child table
      // therefore needs an entry of this name even if no handler has to run, or its '}' fails.
      const DefFileStatement* entry = Lookup(table, u"$EndBlock");
      if (!entry) {
        reader.Report(u"%u 行目 : %s は無効な識別子です。", reader.Line(), u"$EndBlock");
        return Traced(LW_HERE, hr::Fail);
      }
      if (HRESULT h = CheckAndCall(reader, *entry, tokens, kind, user); Failed(h)) return h;
      table = stack.back();
      stack.pop_back();
      return hr::Ok;
    }
    // Reached by a kind that is none of the three, which a binary record can carry.
    return Traced(LW_HERE, hr::InvalidArg);
  }
};

// Runs the reader over every statement; `each` gets (tokens, kind) for
// kinds 0 to 2 and stops the walk with a failure.
template <typename Each>
HRESULT WalkStatements(DefReader& reader, bool binary, u32* openBlocks, Each each) {
  if (binary) {
    if (HRESULT h = reader.ReadHeader(); Failed(h)) return Passed(LW_HERE, h);
  }
  DefFileTokenList tokens;
  tokens.reserve(10);
  for (;;) {
    u32 kind = 0;
    if (HRESULT h = reader.ReadStatement(&tokens, &kind); Failed(h)) return Passed(LW_HERE, h);
    if (kind == kDefEndOfFile) {
      if (*openBlocks != 0) {
        reader.Report(u"%u 行目 : ブロック終端がありません。予期しないファイル終端です。", reader.Line());
        return Traced(LW_HERE, kHrBrokenData);
      }
      return hr::Ok;
    }
    if (HRESULT h = each(tokens, kind); Failed(h)) return Passed(LW_HERE, h);
  }
}

// 99 is larger than any radix in use, so one comparison with the radix refuses both non-digits and
// digits too high for it.
u32 HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

}  // namespace

// XOR with one fixed value undoes itself, so the same call scrambles and restores.
void DefScrambleToken(u8* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) bytes[i] ^= fmtkey::kDefFileToken;
}

// Reads `size` bytes from where the handle stands and does not seek first, so the definitions may
// lie inside a larger file. A size of 0 is refused as an invalid argument.
HRESULT LoadDefinitionFile(plat::FileHandle file, u32 size, bool binary, const DefFileStatement* table,
                           DefFileErrorCallback onError, void* user) {
  if (file == plat::kInvalidFile || size == 0 || !table) return Traced(LW_HERE, hr::InvalidArg);
  DefReader reader(file, size, binary, onError, user);
  Dispatcher dispatcher{reader, user, table, {}};
  dispatcher.stack.reserve(10);
  u32 open = 0;
  return WalkStatements(reader, binary, &open, [&](const DefFileTokenList& tokens, u32 kind) {
    const HRESULT h = dispatcher.Dispatch(tokens, kind);
    // Copied after the dispatch, when the block has been pushed or popped, so WalkStatements sees
    // the new depth.
    open = static_cast<u32>(dispatcher.stack.size());
    return h;
  });
}

// Clears `out` first; after a failure it holds the statements read before the fault. Names and
// arguments are not checked, just that names are present and blocks are balanced.
HRESULT ReadDefinitionStatements(plat::FileHandle file, u32 size, bool binary,
                                 std::vector<DefFileRawStatement>* out, DefFileErrorCallback onError, void* user) {
  if (file == plat::kInvalidFile || size == 0 || !out) return Traced(LW_HERE, hr::InvalidArg);
  out->clear();
  DefReader reader(file, size, binary, onError, user);
  u32 open = 0;
  const HRESULT h = WalkStatements(reader, binary, &open, [&](const DefFileTokenList& tokens, u32 kind) -> HRESULT {
    if (kind > kDefBlockEnd) return Traced(LW_HERE, hr::InvalidArg);
    // The closing '}' may come without tokens, so the test for a missing name applies to the other
    // two kinds.
    if (kind == kDefBlockEnd) {
      if (open == 0) {
        reader.Report(u"対応するブロック開始がありません。");
        return Traced(LW_HERE, kHrBrokenData);
      }
      --open;
    } else if (tokens.empty()) {
      reader.Report(u"%u 行目 : ステートメント名がありません。", reader.Line());
      return Traced(LW_HERE, kHrBrokenData);
    }
    if (kind == kDefBlockStart) ++open;
    out->push_back(DefFileRawStatement{kind, tokens});
    return hr::Ok;
  });
  return h;
}

HRESULT LoadDefinitionFileByName(const char16_t* path, bool binary, const DefFileStatement* table,
                                 DefFileErrorCallback onError, void* user) {
  if (!path) return Traced(LW_HERE, hr::InvalidArg);
  plat::File file;
  if (!file.Open(std::u16string_view(path, Len(path)), plat::kAccessRead, plat::kShareRead,
                 plat::FileDisposition::OpenExisting)) {
    return Passed(LW_HERE, plat::HResultFromLastError());
  }
  i64 size = 0;
  if (!plat::GetFileSize(file.Get(), &size)) return Passed(LW_HERE, plat::HResultFromLastError());
  // The size is narrowed to 32 bits below; without this test a file of 4 GiB plus 10 bytes would
  // be read as one of 10.
  if (size >= 0x100000000ll) return Traced(LW_HERE, kHrBrokenData);
  const HRESULT h = LoadDefinitionFile(file.Get(), static_cast<u32>(size), binary, table, onError, user);
  if (Failed(h)) return Passed(LW_HERE, h);
  return h;
}

// Unknown names and missing arguments come back as the general hr::Fail; this turns it into the
// code for broken data and leaves other codes alone.
HRESULT DefFileFaultCode(HRESULT code) { return code == hr::Fail ? kHrBrokenData : code; }

bool IsDefNumberText(const char16_t* text) {
  const size_t n = Len(text);
  if (n == 0) return false;
  // Three or more characters beginning with 0 need a radix letter and digits that fit it: "0x1F"
  // and "0b101" pass, "0b102" and "007" do not. Shorter text such as "07" goes to the decimal rule
  // below.
  if (n >= 3 && text[0] == u'0') {
    const char16_t form = text[1];
    for (size_t i = 2; i < n; ++i) {
      const char16_t c = text[i];
      const bool ok = (form == u'b' || form == u'B')   ? (c == u'0' || c == u'1')
                      : (form == u'o' || form == u'O') ? (c >= u'0' && c <= u'7')
                      : (form == u'x' || form == u'X') ? HexValue(c) < 16
                                                       : false;
      if (!ok) return false;
    }
    return true;
  }
  if (!(text[0] == u'+' || text[0] == u'-' || (text[0] >= u'0' && text[0] <= u'9'))) return false;
  for (size_t i = 1; i < n; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
  }
  return true;
}

// Returns 0 for null, for an unknown letter after the 0 and for a digit outside the radix, so a
// caller cannot tell these from a true zero. Decimal text is read up to the first character that
// is no digit: "12ab" gives 12.
i32 ParseIntLiteral(const char16_t* text) {
  if (!text) return 0;
  const size_t n = Len(text);
  if (n < 3 || text[0] != u'0') {
    // Decimal, as the C library reads it: blanks, a sign, digits; saturating.
    size_t i = 0;
    while (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')) ++i;
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-') negative = text[i++] == u'-';
    i64 value = 0;
    for (; text[i] >= u'0' && text[i] <= u'9'; ++i) {
      value = value * 10 + (text[i] - u'0');
      // Capping after every digit keeps a long run of digits from overflowing the i64. The cap is
      // one above INT32_MAX, so "-2147483648" comes out exact while "2147483648" is clamped to
      // 2147483647.
      if (value > 0x80000000ll) value = 0x80000000ll;
    }
    if (negative) value = -value;
    return static_cast<i32>(std::clamp<i64>(value, INT32_MIN, INT32_MAX));
  }
  const char16_t form = text[1];
  const char16_t* digits = text + 2;
  const size_t count = n - 2;
  u32 value = 0;
  auto place = [&](u32 bitsPerDigit, u32 radix) -> i32 {
    for (size_t i = 0; i < count; ++i) {
      const u32 d = HexValue(digits[i]);
      if (d >= radix) return 0;
      // The last digit lands in the lowest bits: "0x1F" is 1 << 4 | 15, or 31. The % 32 keeps the
      // shift count valid for longer text, whose surplus digits are then ORed in from bit 0 again.
      value |= d << ((bitsPerDigit * (count - 1 - i)) % 32);
    }
    return static_cast<i32>(value);
  };
  switch (form) {
    case u'b': case u'B': return place(1, 2);
    case u'o': case u'O': return place(3, 8);
    case u'x': case u'X': return place(4, 16);
    case u'r': case u'R': {
      // Reads up to eight hex digits as bytes in memory order, filling from the top and then
      // swapping: "0r1234" becomes 0x12340000 and then 0x3412. Missing digits count as zero, and
      // those past the eighth are ignored.
      const size_t used = std::min<size_t>(count, 8);
      for (size_t i = 0; i < used; ++i) {
        const u32 d = HexValue(digits[i]);
        if (d >= 16) return 0;
        value |= d << (4 * (7 - i));
      }
      // The first two digits give the lowest byte.
      value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
      return static_cast<i32>(value);
    }
    default: return 0;
  }
}
