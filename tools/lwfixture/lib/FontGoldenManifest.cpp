#include "lwfixture/lib/FontGoldenManifest.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "Lib/app/MD5.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/font/Font.h"
#include "platform/font/FontLibrary.h"
#include "platform/gfx/Image.h"

namespace lwfix {

namespace {
std::string FileMd5(const std::string& path) {
  std::vector<u8> bytes;
  // A word in place of the digest lets an unreadable file show up as a difference in the
  // comparison.
  if (!ReadFileBytes(path, &bytes)) return "unreadable";
  CMD5 md5;
  md5.Init();
  md5.Update(bytes.data(), static_cast<u32>(bytes.size()));
  return plat::Utf16ToUtf8(md5.FinalHex());
}
}  // namespace

std::map<std::string, std::string> FontGoldenInputs() {
  using namespace plat::font;
  std::map<std::string, std::string> in;
  in["freetype"] = FontLibrary::Instance().Version().Text();
  size_t n = 0;
  const StandInFace* rows = StandInFaces(&n);
  for (size_t i = 0; i < n; ++i) {
    std::unique_ptr<Font> f;
    FontSource src;
    if (CreateFont(FontDesc{std::u16string(rows[i].standardName), 24}, &f) == hr::Ok && GetFontSource(f.get(), &src) &&
        src.face.origin == FaceOrigin::StandIn)
      in[rows[i].family] = FileMd5(src.face.path);
    else
      in[rows[i].family] = "missing";
  }
  return in;
}

std::string FontGoldenMismatch(const std::string& name) {
  const auto now = FontGoldenInputs();
  const std::string path = plat::gfx::GoldenPath(name);
  // Update mode writes the record and compares nothing; an empty result then means that the
  // writing worked.
  if (plat::gfx::UpdatingGoldens()) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path);
    out << "# Inputs of the glyph goldens in this folder; made again with UPDATE_GOLDENS=1.\n";
    for (const auto& [k, v] : now) out << k << ' ' << v << '\n';
    return out ? std::string() : "cannot write " + path;
  }
  std::ifstream in(path);
  if (!in) return "no manifest " + path + " (run with UPDATE_GOLDENS=1 to make the goldens)";
  std::map<std::string, std::string> was;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string k, v;
    fields >> k >> v;
    was[k] = v;
  }
  std::string why;
  // Compares the keys of the present inputs only. A key the record lacks counts as "(none)" and is
  // reported; a leftover line in the record is not.
  for (const auto& [k, v] : now) {
    const std::string old = was.count(k) ? was[k] : "(none)";
    if (old == v) continue;
    if (k == "freetype")
      why += "FreeType changed: goldens made with " + old + ", this is " + v + ". ";
    else
      why += "font file changed: " + k + " was MD5 " + old + ", now " + v + ". ";
  }
  // The advice is added once, after all differences have been collected.
  if (!why.empty()) why += "Check the new rendering and regenerate the goldens with UPDATE_GOLDENS=1.";
  return why;
}

}  // namespace lwfix
