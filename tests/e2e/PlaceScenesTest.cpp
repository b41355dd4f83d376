// The field map's places each open on a scene of their own: the demo scene,
// started at its map, is played to each place in turn by a click on the
// place's card; once the place's first page stands, the screen shows the
// place's own background (and not the festival street or the shop's room),
// and the gallery, which did not list that picture while the map was up,
// lists it from then on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Common/DirectGraphics/Graphics.h"
#include "e2e/ExtrasScripts.h"
#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/gfx/Image.h"
#include "lwfixture/lib/demo/DemoData.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoPictures.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/AppQueue.h"

namespace e2e {
namespace {

namespace demo = lwfix::demo;

struct PlaceCase {
  const char *name;
  const char16_t *label; // the event's label on the map
  u32 picture;           // the background its scene shows
  lwfix::Canvas (*paint)();
};

const PlaceCase kPlaces[] = {
    {"lighthouse", u"lighthouse", demo::kBgLighthouse, &demo::PaintLighthouseView},
    {"pier", u"pier", demo::kBgPier, &demo::PaintPier},
    {"market", u"market", demo::kBgMarket, &demo::PaintMarketBack},
};

// The demo's own scene, assembled as the demo data's writer does, its start
// sent straight on to the field map.
bool UseSceneFromItsMap(Install &install, std::string *error) {
  std::vector<u8> bytes;
  if (!lwfix::ReadFileBytes(lwfix::DemoSourceFolder() + "/variables.txt", &bytes)) {
    *error = "variables.txt cannot be read";
    return false;
  }
  std::vector<lwfix::VariableListEntry> entries;
  if (!lwfix::ParseVariableList(std::string(bytes.begin(), bytes.end()), &entries, error))
    return false;
  std::map<std::string, u32> variables;
  for (const lwfix::VariableListEntry &e : entries)
    variables[e.name] = e.id;
  if (!lwfix::ReadFileBytes(lwfix::DemoSourceFolder() + "/main2.scn", &bytes)) {
    *error = "main2.scn cannot be read";
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  const std::string start = "@A _begin\n";
  const size_t at = text.find(start);
  if (at == std::string::npos) {
    *error = "main2.scn has no start";
    return false;
  }
  text.insert(at + start.size(), "op Goto s:\"harbour\" i:0\n");
  const std::vector<u8> scene = lwfix::BuildScenario(text, variables, error);
  return !scene.empty() && install.PutData(u"qel/main2.bin", scene);
}

// The mean difference of the screen's top (above any window) from `picture`.
double TopDifference(const plat::gfx::Image &screen, const lwfix::Canvas &picture) {
  constexpr u32 kRows = 320;
  u64 sum = 0;
  for (u32 y = 0; y < kRows; ++y)
    for (u32 x = 0; x < demo::kScreenWidth; ++x) {
      const plat::gfx::Argb s = screen.At(x, y);
      const lwfix::Rgba p = picture.At(x, y);
      sum += static_cast<u64>(std::abs(static_cast<int>(s >> 16 & 0xFF) - p.r) +
                              std::abs(static_cast<int>(s >> 8 & 0xFF) - p.g) + std::abs(static_cast<int>(s & 0xFF) - p.b));
    }
  return static_cast<double>(sum) / (3.0 * kRows * demo::kScreenWidth);
}

bool GalleryLists(u32 picture) {
  const CgPlace place = FindCg(picture);
  if (!place.found)
    return false;
  const AppendixPart::CgThumbnail &t = AppendixPart::GetCgCategory(place.category)->pages[place.page].thumbnails[place.thumbnail];
  return AppendixPart::IsCgThumbnailUnlocked(t) && AppendixPart::IsCgEntrySeen(t, 0) &&
         static_cast<u32>(t.pictures[0]) == picture;
}

class PlaceScenes : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceScenes, ThePlaceChosenOnTheMapShowsItsOwnBackgroundAndTheGalleryListsIt) {
  const PlaceCase place = GetParam();
  Install install;
  std::string error;
  ASSERT_TRUE(UseSceneFromItsMap(install, &error)) << error;
  std::vector<Step> script = ToNewGame();
  script.push_back({"the map waiting for the player", [] { return MapAwaitingChoice() != nullptr; }, [place] {
                      if (GalleryLists(place.picture))
                        FailRun("the gallery lists the place's picture before its scene");
                    }});
  script.push_back(ReadOn("the place's first page",
                          [] { return FieldMap() == nullptr && AtPageEnd(); }, MapPlayer(place.label)));
  script.push_back({"the place's scene", [] { return true; }, [place] {
                      const plat::gfx::Image screen = plat::gfx::ReadBackBuffer(TheGraphics().GetDevice());
                      std::vector<u8> bytes;
                      demo::DemoLabels labels;
                      lwfix::Canvas streetPicture;
                      std::string why;
                      if (!lwfix::ReadFileBytes(lwfix::DemoSourceFolder() + "/labels.txt", &bytes) ||
                          !demo::ParseLabels(std::string(bytes.begin(), bytes.end()), &labels, &why) ||
                          !demo::PaintStreet(labels, &streetPicture, &why)) {
                        FailRun("the street cannot be painted: " + why);
                        return;
                      }
                      const double own = TopDifference(screen, place.paint());
                      const double toStreet = TopDifference(screen, streetPicture);
                      const double toRoom = TopDifference(screen, demo::PaintInterior());
                      if (own > 2.0 || toStreet < 20.0 || toRoom < 20.0)
                        FailRun("the scene's screen differs from its own picture by " + std::to_string(own) +
                                ", from the street by " + std::to_string(toStreet) + ", from the room by " +
                                std::to_string(toRoom));
                      if (!GalleryLists(place.picture))
                        FailRun("the gallery does not list the place's picture after its scene");
                      plat::ProgramQueue().Post(plat::appmsg::kDestroy);
                    }});
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail(200);
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Errors(), 0u) << o.TraceTail(400);
}

INSTANTIATE_TEST_SUITE_P(Places, PlaceScenes, testing::ValuesIn(kPlaces),
                         [](const testing::TestParamInfo<PlaceCase> &i) { return std::string(i.param.name); });

} // namespace
} // namespace e2e
