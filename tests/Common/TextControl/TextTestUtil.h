#pragma once
// A font with exact integer cells for layout tests, installed in place of the
// font layer: every printable code is a solid box, wide codes (>= 0x100)
// `height` pixels wide, narrow ones half that, a space is an empty glyph.
// Fonts made while a FakeFonts object lives come from here.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/TextControl/FontTable.h"
#include "platform/base/LastError.h"
#include "platform/font/Font.h"

namespace texttest {

namespace pf = plat::font;

class FakeFont final : public pf::Font {
 public:
  explicit FakeFont(const pf::FontDesc& d) : desc_(d) {
    name_ = d.faceName;
    vertical_ = !name_.empty() && name_[0] == u'@';
    if (vertical_) name_.erase(0, 1);
    const i32 h = d.height > 0 ? d.height : 16;
    metrics_ = {h, h * 7 / 8, h - h * 7 / 8, 0, h};
  }
  static i32 AdvanceOf(u32 code, i32 h) { return code >= 0x100 ? h : h / 2; }
  const pf::FontDesc& Desc() const override { return desc_; }
  const std::u16string& FaceName() const override { return name_; }
  bool IsVertical() const override { return vertical_; }
  bool IsSyntheticBold() const override { return false; }
  pf::TextMetrics Metrics() const override { return metrics_; }
  HRESULT GetCharAbcWidths(u32 code, pf::AbcWidths* out) override {
    const i32 adv = AdvanceOf(code, metrics_.height);
    if (Empty(code)) {
      *out = {0, 0, adv};
    } else {
      *out = {1, static_cast<u32>(adv - 2), 1};
    }
    return hr::Ok;
  }
  u32 GetGlyphOutline(u32 code, u32 format, const pf::Mat2& m, pf::GlyphMetrics* gm, void* buffer,
                      u32 size) override {
    if (code == 0xFFFF) {  // a code that fails, for the failure paths
      plat::SetLastError(win32err::InvalidData);
      return pf::kGlyphError;
    }
    const i32 s = m.eM11 ? m.eM11 / pf::kFixedOne : m.eM21 / pf::kFixedOne;
    const bool turned = m.eM11 == 0;
    const i32 h = metrics_.height;
    const i32 adv = AdvanceOf(code, h);
    pf::GlyphMetrics g;
    if (!Empty(code)) {
      const i32 w = (adv - 2) * s, gh = (metrics_.ascent - 1) * s;
      g.blackBoxX = static_cast<u32>(turned ? gh : w);
      g.blackBoxY = static_cast<u32>(turned ? w : gh);
      g.origin = turned ? Point{0, -s} : Point{s, metrics_.ascent * s - s};
    }
    g.cellIncX = static_cast<i16>(turned ? 0 : adv * s);
    g.cellIncY = static_cast<i16>(turned ? -adv * s : 0);
    if (gm) *gm = g;
    if (format == pf::ggo::kMetrics || Empty(code)) return 0;
    const u32 pitch = pf::GlyphRowBytes(format, g.blackBoxX);
    const u32 n = pitch * g.blackBoxY;
    if (!buffer || size == 0) return n;
    if (size < n) return pf::kGlyphError;
    auto* b = static_cast<u8*>(buffer);
    std::memset(b, 0, n);
    for (u32 y = 0; y < g.blackBoxY; ++y)
      for (u32 x = 0; x < g.blackBoxX; ++x) {
        if (format == pf::ggo::kBitmap)
          b[y * pitch + x / 8] |= static_cast<u8>(0x80 >> (x % 8));
        else
          b[y * pitch + x] = static_cast<u8>(pf::GlyphMaxLevel(format));
      }
    return n;
  }

 private:
  static bool Empty(u32 code) { return code <= 0x20 || code == 0x3000; }
  pf::FontDesc desc_;
  std::u16string name_;
  bool vertical_ = false;
  pf::TextMetrics metrics_;
};

inline std::vector<pf::FontDesc>& FakeRequests() {
  static std::vector<pf::FontDesc> r;
  return r;
}

inline HRESULT MakeFakeFont(const pf::FontDesc& d, std::unique_ptr<pf::Font>* out) {
  FakeRequests().push_back(d);
  *out = std::make_unique<FakeFont>(d);
  return hr::Ok;
}

// Installs the fake fonts and registers the built-in faces with them.
struct FakeFonts {
  FakeFonts() {
    FakeRequests().clear();
    SetFaceFontFactory(&MakeFakeFont);
    EXPECT_EQ(RegisterFontTable(u""), hr::Ok);
  }
  ~FakeFonts() {
    ReleaseFontTable();
    SetFaceFontFactory(nullptr);
  }
};

}  // namespace texttest
