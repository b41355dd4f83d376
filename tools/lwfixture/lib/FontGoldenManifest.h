#pragma once
// The record beside glyph goldens of what their pixels depend on: the
// FreeType version and the MD5 of the font file of each stand-in face. A
// change of either fails a golden comparison with a message saying so, not
// with pixel noise. With UPDATE_GOLDENS=1 the record is written anew.
#include <map>
#include <string>

namespace lwfix {

// "freetype" -> version, stand-in family -> MD5 of its file ("missing" when absent).
std::map<std::string, std::string> FontGoldenInputs();
// Empty when the record `name` under tests/goldens (e.g. "font/manifest.txt")
// matches this machine; otherwise what changed.
std::string FontGoldenMismatch(const std::string& name);

}  // namespace lwfix
