#pragma once
// Golden images of dialogs painted by the software painter. The pixels hold
// only for the FreeType version and the dialog face's font file they were
// made with, which tests/goldens/ui/manifest.txt records: when either
// changes the comparison fails with a message saying so, not with pixel
// noise. UPDATE_GOLDENS=1 makes images and manifest anew.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/font/Font.h"
#include "platform/font/FontLibrary.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Painter.h"

namespace lwtest {

// "freetype <version>" and "<font file name> <crc32>" of the dialogs' face.
inline std::string DialogGoldenInputs() {
  std::string out = "freetype " + plat::font::FontLibrary::Instance().Version().Text() + "\n";
  std::unique_ptr<plat::font::Font> f;
  plat::font::FontSource src;
  plat::font::FontDesc desc;
  desc.faceName = plat::ui::kDialogFace;
  desc.height = 12;
  if (plat::font::CreateFont(desc, &f) != hr::Ok || !plat::font::GetFontSource(f.get(), &src)) return out + "face missing\n";
  std::ifstream in(src.face.path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  std::ostringstream line;
  line << std::filesystem::path(src.face.path).filename().string() << ' ' << std::hex << crc << '\n';
  return out + line.str();
}

// Empty when the recorded inputs are the current ones, else what changed.
inline std::string DialogGoldenMismatch() {
  const std::string now = DialogGoldenInputs();
  const std::string path = plat::gfx::GoldenPath("ui/manifest.txt");
  if (plat::gfx::UpdatingGoldens()) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << now;
    return {};
  }
  std::ifstream in(path);
  std::stringstream was;
  was << in.rdbuf();
  if (was.str() == now) return {};
  return "the dialog goldens were made with\n" + was.str() + "but this machine has\n" + now +
         "check the new rendering and regenerate them with UPDATE_GOLDENS=1";
}

// Compares an image with dialogs painted into it with ui/<name>.png.
inline bool MatchesDialogFrameGolden(const plat::gfx::Image& frame, const std::string& name, std::string* report) {
  const std::string why = DialogGoldenMismatch();
  if (!why.empty()) {
    *report = why;
    return false;
  }
  return plat::gfx::MatchesGolden(frame, "ui/" + name + ".png", report);
}

// Paints a top-level dialog with its frame and compares it with ui/<name>.png.
inline bool MatchesDialogGolden(plat::ui::Dialog& d, const std::string& name, std::string* report) {
  plat::ui::Painter painter;
  return MatchesDialogFrameGolden(painter.PaintWindow(d), name, report);
}

}  // namespace lwtest
