#pragma once
// Reader of the program's definition files: named statements with arguments,
// and blocks that nest further statements. A file exists as text (".dtax",
// code page 932) or in the binary form ("DTFA"); both give the same
// statements. Each caller passes a table of the statements it accepts, with
// the kinds of their arguments, a handler for each, and a nested table for
// each statement that opens a block:
//
//   const DefFileStatement kSkinBlock[] = {
//       {u"DefaultPosition", u"nn", &OnPosition, nullptr},
//       {u"$EndBlock", u"", &OnEnd, nullptr},
//       {nullptr, nullptr, nullptr, nullptr}};
//   const DefFileStatement kTop[] = {{u"Skin", u"s", &OnSkin, kSkinBlock}, {nullptr, nullptr, nullptr, nullptr}};
//
// Format letters: i identifier, s string, n number, ? any one token, * any
// number of further tokens. Handlers are called in file order; every fault is
// reported once, with its line number, through the error callback.
#include <vector>

#include "Lib/app/SourcePos.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

constexpr u32 kDefTokenIdentifier = 0;
constexpr u32 kDefTokenString = 1;
constexpr u32 kDefTokenNumber = 2;

// Statement kinds: ended by ';', opening a block with '{', closing it with '}',
// and the end of the file.
constexpr u32 kDefStatement = 0;
constexpr u32 kDefBlockStart = 1;
constexpr u32 kDefBlockEnd = 2;
constexpr u32 kDefEndOfFile = 3;

constexpr u32 kDefTokenUnits = 260;     // UTF-16 units of a token, with the terminator
constexpr u32 kDefTokenBytesMax = 260;  // code page 932 bytes of a token in the file
constexpr u32 kDefMessageUnits = 2048;

// Binary form: a header, then per statement a record followed by its tokens.
constexpr char kDefBinaryMagic[4] = {'D', 'T', 'F', 'A'};
constexpr char kDefBinaryStatementTag[4] = {'D', 'A', 'T', 'A'};
constexpr u32 kDefBinaryVersion = 0x00020000;
constexpr u32 kDefBinaryHeaderSize = 10;
constexpr u32 kDefBinaryStatementSize = 12;
constexpr u32 kDefBinaryTokenHeadSize = 10;
// Token texts are code page 932 bytes XORed with fmtkey::kDefFileToken.
void DefScrambleToken(u8* bytes, size_t n);

struct DefFileToken {
  char16_t text[kDefTokenUnits] = {};
  u32 type = kDefTokenIdentifier;
};
// Name first, then the arguments numbered from 1.
using DefFileTokenList = std::vector<DefFileToken>;

using DefFileHandler = HRESULT (*)(const DefFileTokenList& tokens, u32 kind, void* user);

// One entry of a statement table; a table ends with an entry whose name is
// null. A table used as `children` holds an entry "$EndBlock" (empty format),
// called with kDefBlockEnd when its block closes.
struct DefFileStatement {
  const char16_t* name;
  const char16_t* format;
  DefFileHandler handler;
  const DefFileStatement* children;
};

using DefFileErrorCallback = void (*)(const SourcePos* where, const char16_t* message, void* user);

// Reads `size` bytes of definition data from the handle's current position
// (a loose file or an archive entry). S_OK when the whole file was read and
// every handler succeeded; otherwise the first failure. Without a callback
// the messages go to the debug trace.
HRESULT LoadDefinitionFile(plat::FileHandle file, u32 size, bool binary, const DefFileStatement* table,
                           DefFileErrorCallback onError, void* user);
HRESULT LoadDefinitionFileByName(const char16_t* path, bool binary, const DefFileStatement* table,
                                 DefFileErrorCallback onError, void* user);

// The code a definition file's refusal is told with as that file's fault:
// the statements the reader answers E_FAIL for (a name it does not know, an
// argument missing) make the file as broken as every other refusal does.
HRESULT DefFileFaultCode(HRESULT code);

// The value of a number token's text, or of a colour literal "0r..." in a string.
i32 ParseIntLiteral(const char16_t* text);
// Whether an unquoted token text is a number.
bool IsDefNumberText(const char16_t* text);

// The statements of a file without any table, as the converter between the
// two forms needs them. Syntax faults are reported as by LoadDefinitionFile.
struct DefFileRawStatement {
  u32 kind = kDefStatement;
  DefFileTokenList tokens;
};
HRESULT ReadDefinitionStatements(plat::FileHandle file, u32 size, bool binary,
                                 std::vector<DefFileRawStatement>* out, DefFileErrorCallback onError, void* user);
