// Definition-file reader on arbitrary bytes, in both forms (the first byte
// picks one), against a table that takes nested blocks.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "Lib/user/DefFileFormA.h"

namespace {
// Feeds one input to the reader twice: first by path through the statement table, where Accept
// tries each token as an integer and lets the load go on, then by handle as raw statements.
// Results are ignored, since a refused input is a normal outcome.
HRESULT Accept(const DefFileTokenList& tokens, u32, void*) {
  for (const DefFileToken& t : tokens) ParseIntLiteral(t.text);
  return hr::Ok;
}
void Ignore(const SourcePos*, const char16_t*, void*) {}

extern const DefFileStatement kBlock[];
// Skin names this same table for its inner block, so the input decides how deep blocks nest; the
// null row ends the table.
const DefFileStatement kBlock[] = {{u"Skin", u"s", &Accept, kBlock},     {u"Pos", u"nn", &Accept, nullptr},
                                   {u"Opt", u"*", &Accept, nullptr},      {u"Any", u"?i", &Accept, nullptr},
                                   {u"$EndBlock", u"", &Accept, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool binary = data[0] & 1;
  const std::u16string path = FuzzFolder() + u"d.def";
  if (!WriteFuzzFile(path, data + 1, size - 1)) return 0;
  LoadDefinitionFileByName(path.c_str(), binary, kBlock, &Ignore, nullptr);
  plat::File f;
  if (size > 1 && f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) {
    std::vector<DefFileRawStatement> raw;
    ReadDefinitionStatements(f.Get(), static_cast<u32>(size - 1), binary, &raw, &Ignore, nullptr);
  }
  return 0;
}
