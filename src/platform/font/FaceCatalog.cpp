#include "platform/font/FaceCatalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <map>
#include <tuple>

#include "platform/base/Text.h"
#include "platform/font/FaceNames.h"
#include "platform/font/FontLibrary.h"
#include "platform/font/FontTypes.h"
#include "platform/font/PrivateFontSet.h"

namespace plat::font {
namespace {

const StandInFace kStandIns[] = {
    {u"ＭＳ ゴシック", "IPAGothic"},
    {u"ＭＳ Ｐゴシック", "IPAPGothic"},
    {u"ＭＳ 明朝", "IPAMincho"},
    {u"ＭＳ Ｐ明朝", "IPAPMincho"},
};

struct Match {
  std::string path;
  i32 index = 0;
  bool exact = false;  // the match's family is the requested one
};

// fontconfig is started on the first lookup and ended by ReleaseFaceCatalog.
bool g_fontconfigReady = false;
// fontconfig's answers are cached: they do not change while the program runs.
std::map<std::tuple<std::string, u8, u8>, Match> g_matches;

// fontconfig's best font for a family; false when fontconfig finds nothing.
bool MatchFamily(const std::string& family, u8 charset, u8 pitch, Match* out) {
  if (!g_fontconfigReady) g_fontconfigReady = FcInit() == FcTrue;
  if (!g_fontconfigReady) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (charset == kCharsetShiftJis) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  if ((pitch & 3) == kPitchFixed) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  bool found = false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    out->path = reinterpret_cast<const char*>(file);
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    out->index = index & 0xFFFF;  // the upper bits select a variable instance
    out->exact = false;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
      if (name && family == reinterpret_cast<const char*>(name)) out->exact = true;
    found = true;
  }
  FcPatternDestroy(match);
  return found;
}

bool CachedMatch(const std::string& family, u8 charset, u8 pitch, Match* out) {
  const auto key = std::make_tuple(family, charset, static_cast<u8>(pitch & 3));
  if (auto it = g_matches.find(key); it != g_matches.end()) {
    *out = it->second;
    return true;
  }
  if (!MatchFamily(family, charset, pitch, out)) return false;
  g_matches.emplace(key, *out);
  return true;
}

bool Fill(const std::string& path, i32 index, FaceOrigin origin, ResolvedFace* out) {
  FT_Face face = FontLibrary::Instance().OpenFace(path, index);
  if (!face) return false;
  out->path = path;
  out->faceIndex = index;
  out->faceName = DisplayFamilyName(face);
  out->origin = origin;
  out->cellIsEm = origin == FaceOrigin::StandIn || origin == FaceOrigin::Substitute;
  return true;
}

}  // namespace

const StandInFace* StandInFaces(size_t* count) {
  if (count) *count = std::size(kStandIns);
  return kStandIns;
}

const StandInFace* FindStandIn(std::u16string_view standardName) {
  for (const auto& s : kStandIns)
    if (s.standardName == standardName) return &s;
  return nullptr;
}

HRESULT ResolveFace(std::u16string_view name, u8 charset, u8 pitch, ResolvedFace* out) {
  if (!out) return hr::Pointer;
  if (const PrivateFace* p = PrivateFontSet::Instance().Find(name)) {
    if (Fill(p->path, p->faceIndex, FaceOrigin::Private, out)) return hr::Ok;
  }
  Match m;
  const StandInFace* standIn = FindStandIn(name);
  if (standIn) {
    if (CachedMatch(standIn->family, charset, pitch, &m) && m.exact && Fill(m.path, m.index, FaceOrigin::StandIn, out)) {
      out->cellIsEm = true;
      return hr::Ok;
    }
  } else if (!name.empty() && CachedMatch(Utf16ToUtf8(name), charset, pitch, &m)) {
    if (m.exact && Fill(m.path, m.index, FaceOrigin::System, out)) return hr::Ok;
    if (Fill(m.path, m.index, FaceOrigin::Substitute, out)) {
      // A substitute for an unknown face keeps the size rule of a real face.
      out->cellIsEm = false;
      return hr::Ok;
    }
  }
  // Any font for the language: the best one fontconfig has.
  if (CachedMatch(std::string(), charset, pitch, &m) && Fill(m.path, m.index, FaceOrigin::Substitute, out)) {
    out->cellIsEm = standIn != nullptr;
    return hr::Ok;
  }
  return hr::FileNotFound;
}

void ReleaseFaceCatalog() {
  g_matches.clear();
  if (!g_fontconfigReady) return;
  // Every pattern of a lookup is destroyed within it: nothing refers to the configuration any more.
  FcFini();
  g_fontconfigReady = false;
}

}  // namespace plat::font
