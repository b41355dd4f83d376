#pragma once
// Scene-object script commands on a test bench: assembled scenarios run on
// the scenario engine with the object rows installed, over the live object
// manager bound to a headless device. Background and character image sets
// (bg0000.wag, bu0000.wag) are written into the data root; each frame runs
// the scripts, then updates every object as its task would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/ModuleFixture.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommandTable.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/gfx/Image.h"

namespace objscript {

using namespace AdvObject;
namespace g = plat::gfx;

// Smooth RGB test pictures with a centre record each.
inline lwfix::WagSet PictureSet(std::initializer_list<std::pair<u32, u32>> sizes, u32 seed) {
  lwfix::WagSet set;
  for (auto [w, h] : sizes) {
    lwfix::PngParams p;
    p.width = w, p.height = h, p.colorType = 2, p.smooth = true, p.seed = seed++;
    const Point centre{static_cast<i32>(w / 2), static_cast<i32>(h)};
    lwfix::WagImage image;
    image.chunks.push_back(lwfix::WagColourChunk(lwfix::MakeTestPng(p), 0, &centre));
    set.images.push_back(image);
  }
  return set;
}

class ObjectScript : public advtest::ModuleScene {
 protected:
  void SetUp() override {
    advtest::ModuleScene::SetUp();
    ASSERT_EQ(g_AdvObjectManager.Initialize(1280, 720, &controller, &TheGraphics(), 10), hr::Ok);
    g_AdvObjectManager.SetCompositeTexture(composite);
    ASSERT_TRUE(InstallAdvObjectCommands(bench.Table(), scntest::Bench::kRows));
    ASSERT_TRUE(dir.WriteFile(u"bg0000.wag", lwfix::BuildWag(PictureSet({{320, 180}, {240, 200}}, 3))));
    ASSERT_TRUE(dir.WriteFile(u"bu0000.wag", lwfix::BuildWag(PictureSet({{60, 120}, {80, 90}}, 11))));
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    SetSkipFlag(false);
    SetScenarioSkipMode(false);
    g_AdvObjectManager.Clear();
    advtest::ModuleScene::TearDown();
  }

  // Assembles the script and starts it; the script idles at its end.
  void Run(const std::string& source) {
    // A new name each time: the engine caches files by name.
    const std::string name = "t" + std::to_string(++runs_);
    bench.Add(name, source + "\n@A idle\nop 201\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(bench.Start(plat::Utf8ToUtf16(name).c_str()), hr::Ok);
  }
  // One frame: the scripts, then every object's update.
  Result Tick(u32 ms = 16) {
    Result h = bench.Frame();
    for (CObject* o : std::vector<CObject*>(g_AdvObjectManager.Objects())) {
      if (g_AdvObjectManager.FindObject(o->GetId()) == o) (void)o->Update(ms);
    }
    return h;
  }
  Result Ticks(int n, u32 ms = 16) {
    Result h = hr::Ok;
    for (int i = 0; i < n && Succeeded(h); ++i) h = Tick(ms);
    return h;
  }
  static CObject* Obj(u32 id) { return g_AdvObjectManager.FindObject(id); }
  static Point Pos(u32 id) {
    Point p{-99999, -99999};
    if (Obj(id) != nullptr) Obj(id)->GetPosition(&p);
    return p;
  }
  static const std::vector<std::string>& Log() { return scntest::gLog; }

  // The screen: every object drawn in draw-priority order over a dark clear.
  static g::Image Render() {
    g::Device* d = TheGraphics().GetDevice();
    d->Clear(0, nullptr, g::clearflag::Target, 0xFF203040u, 1, 0);
    std::vector<CObject*> order = g_AdvObjectManager.Objects();
    std::stable_sort(order.begin(), order.end(), [](CObject* a, CObject* b) {
      return a->GetTask()->DrawPriority() < b->GetTask()->DrawPriority();
    });
    for (CObject* o : order) AdvObjectDrawProc(o->GetTask());
    return g::ReadBackBuffer(d);
  }
  static void ExpectGolden(const std::string& name) {
    std::string report;
    EXPECT_TRUE(g::MatchesGolden(Render(), name, &report)) << report;
  }

  scntest::Bench bench;

 private:
  int runs_ = 0;
};

}  // namespace objscript
