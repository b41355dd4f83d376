// The demo's field map as its scene fills it (a face named through the
// lighthouse's alias, a face at the pier, the market's event without a
// face), each card under the pointer at the top of its blink: the card
// stands whole above the map's objects, lit as the map lights a card (added
// to itself at half the blink's value) without washing out to white, and
// nothing else of its button shows on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "Game/fieldmap/FieldMapTestEnv.h"
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"
#include "lwfixture/lib/fieldmap/FieldMapPictures.h"
#include "platform/base/Text.h"

namespace {

using namespace fmtest;

constexpr i32 kScreenW = 1280, kScreenH = 720;
constexpr i32 kBarTop = 676;  // the bottom bar and its prompt, drawn over the places
constexpr i32 kShadow = 4;    // a card's drop shadow reaches this far right and down
constexpr i32 kTolerance = 3;

struct Box {
  i32 left, top, right, bottom;
  bool Has(i32 x, i32 y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class DemoFieldMapCards : public FieldMapTest {
 protected:
  void SetUp() override {
    FieldMapTest::SetUp();
    std::string error;
    ASSERT_TRUE(lwfix::WriteFieldMapData(dir_.Path() + u"/", &error)) << error;
    ASSERT_EQ(State().SetMapName(lwfix::kDemoFieldMapText), hr::Ok);
    ASSERT_EQ(LoadFieldMapDefinition(&TheFieldMapDefData()), hr::Ok);
    Add(u"Lighthouse", 1, u"灯台へ", u"lighthouse");
    Add(u"港", 2, u"港へ", u"pier");
    Set(u"市場", u"市場の奥");
  }

  std::vector<FieldMapFaceButton*> Buttons() {
    std::vector<FieldMapFaceButton*> out;
    for (CFieldMapPlaceInfoDraw& p : Map()->panels)
      for (u32 b = 0; b < p.ButtonCount(); ++b)
        if (p.Button(b)->item) out.push_back(p.Button(b));
    return out;
  }
  static Box CardOf(const FieldMapFaceButton* b) {
    const Point at = lwfix::FieldMapCardInCell(b->faceX, b->faceY);
    const i32 x = b->drawnX + at.x, y = b->drawnY + at.y;
    return {x, y, x + static_cast<i32>(lwfix::kFieldMapCardWidth), y + static_cast<i32>(lwfix::kFieldMapCardHeight)};
  }
  // The card's pixel (dx, dy) as painted: a face's card in its picture, the
  // place card in the sheet.
  static lwfix::Rgba CardPixel(const FieldMapFaceButton* b, const lwfix::Canvas& sheet, i32 dx, i32 dy) {
    const Point at = lwfix::FieldMapCardInCell(b->faceX, b->faceY);
    if (b->event.face < 0) return sheet.At(static_cast<u32>(at.x + dx), static_cast<u32>(at.y + dy));
    static std::map<i32, lwfix::Canvas> faces;
    auto [it, fresh] = faces.try_emplace(b->event.face);
    if (fresh) it->second = lwfix::PaintFieldMapFace(static_cast<u32>(b->event.face));
    return it->second.At(static_cast<u32>(at.x + dx), static_cast<u32>(at.y + dy));
  }
};

u8 Channel(plat::gfx::Argb p, int shift) { return static_cast<u8>(p >> shift); }

TEST_F(DemoFieldMapCards, EachLitCardStandsWholeAboveTheMapAndAloneInItsButton) {
  Open();
  const lwfix::FieldMapDefSource def = lwfix::DemoFieldMapDef();
  const lwfix::Canvas background = lwfix::PaintFieldMapBackground(def);
  const lwfix::Canvas sheet = lwfix::PaintFieldMapSheet(lwfix::kDemoFieldMapFaces);
  const std::vector<FieldMapFaceButton*> buttons = Buttons();
  ASSERT_EQ(buttons.size(), 3u);
  for (FieldMapFaceButton* b : buttons) {
    const std::string place = plat::Utf16ToUtf8(b->event.place);
    SCOPED_TRACE(place);
    const Box card = CardOf(b);
    driver_.Move((card.left + card.right) / 2, (card.top + card.bottom) / 2);
    driver_.Frames(20);  // the panel's look, the chip's pop-up and settle, the veil
    ASSERT_EQ(b->state, 1u) << "the pointer on the card focuses its button";
    // The top of the blink, where the light is strongest.
    Map()->blink.SetPhase(0.5f);
    driver_.Frame();
    const u32 light = Map()->blink.GetValue() / 2u;
    ASSERT_GE(light, 120u);
    const plat::gfx::Image screen = Screen();
    auto at = [&](i32 x, i32 y) { return screen.pixels[static_cast<size_t>(y) * screen.width + x]; };

    // The card, its frame's soft rim left out: each pixel the painted one
    // plus the light's share of it, nothing of the chip over it.
    u32 wrong = 0, white = 0, area = 0;
    std::string first;
    for (i32 y = card.top + 1; y < card.bottom - 1; ++y)
      for (i32 x = card.left + 1; x < card.right - 1; ++x) {
        const lwfix::Rgba c = CardPixel(b, sheet, x - card.left, y - card.top);
        const plat::gfx::Argb s = at(x, y);
        const u8 want[3] = {c.r, c.g, c.b};
        const int shifts[3] = {16, 8, 0};
        bool off = false, bright = true;
        for (int k = 0; k < 3; ++k) {
          const int lit = std::min(255, static_cast<int>(want[k] + want[k] * light / 255));
          off |= std::abs(Channel(s, shifts[k]) - lit) > kTolerance;
          bright &= Channel(s, shifts[k]) >= 240;
        }
        ++area;
        white += bright;
        if (off && wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    EXPECT_EQ(wrong, 0u) << "card pixels not the lit card's, the first at " << first;
    EXPECT_LT(white * 20, area) << white << " of " << area << " pixels of the lit card near white";

    // The rest of the button's cell on the screen: the map under the veil,
    // except where the chip, the bar or another card stands.
    const FieldMapPlace* p = TheFieldMapDefData().FindPlace(b->event.place, true);
    ASSERT_NE(p, nullptr);
    const Box chip{p->chipX - 2, p->chipY - 2, p->chipX + p->chipWidth + 2, p->chipY + p->chipHeight + 2};
    const Box cell{std::max(b->drawnX, 0), std::max(b->drawnY, 0),
                   std::min(b->drawnX + static_cast<i32>(lwfix::kFieldMapCellWidth), kScreenW),
                   std::min(b->drawnY + static_cast<i32>(lwfix::kFieldMapCellHeight), kBarTop)};
    const u32 veil = static_cast<u32>(Map()->dim.GetValue() * 64);
    wrong = 0;
    for (i32 y = cell.top; y < cell.bottom; ++y)
      for (i32 x = cell.left; x < cell.right; ++x) {
        bool covered = chip.Has(x, y);
        for (const FieldMapFaceButton* o : buttons) {
          const Box c = CardOf(o);
          covered |= Box{c.left, c.top, c.right + kShadow, c.bottom + kShadow}.Has(x, y);
        }
        if (covered) continue;
        const lwfix::Rgba m = background.At(static_cast<u32>(x), static_cast<u32>(y));
        const plat::gfx::Argb s = at(x, y);
        const u8 want[3] = {m.r, m.g, m.b};
        const int shifts[3] = {16, 8, 0};
        bool off = false;
        for (int k = 0; k < 3; ++k)
          off |= std::abs(Channel(s, shifts[k]) - static_cast<int>(want[k] * (255 - veil) / 255)) > kTolerance;
        if (off && wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    EXPECT_EQ(wrong, 0u) << "pixels of the button besides its card, the first at " << first;

    driver_.Move(8, 700);  // off every card
    driver_.Frames(20);
  }
}

}  // namespace
