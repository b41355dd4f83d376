#pragma once
// The adventure's commands on a running task system: an adventure task
// (with the test's adventure work) whose child is a scenario task over the
// adventure's command table, the live object manager, a headless device and
// the task controller's frames on the test's clock. The background task of
// the transition tests draws picture A or B at draw priority 0; background
// and bust-up image sets are written into the data root.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Module/ModuleFactoryTable.h"
#include "Common/EffectControl/TransitionFixture.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/AdvRealTable.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"

namespace advtest {

// Flat pictures with a centre record each (bottom middle). The picture at
// `undecodable` has a byte of its compressed pixels flipped: the set and its
// picture's header read, the picture does not decode.
inline lwfix::WagSet CentredSet(std::initializer_list<std::pair<u32, u32>> sizes, u32 seed, int undecodable = -1) {
  lwfix::WagSet set;
  for (auto [w, h] : sizes) {
    lwfix::PngParams p;
    p.width = w, p.height = h, p.colorType = 6, p.smooth = true, p.seed = seed++;
    const Point centre{static_cast<i32>(w / 2), static_cast<i32>(h)};
    std::vector<u8> png = lwfix::MakeTestPng(p);
    if (static_cast<int>(set.images.size()) == undecodable) {
      const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
      if (png.end() - idat > 40) idat[20] ^= 0x5A;
    }
    lwfix::WagImage image;
    image.chunks.push_back(lwfix::WagColourChunk(png, 0, &centre));
    set.images.push_back(image);
  }
  return set;
}

class AdvCommandScene : public transtest::TransitionTest {
 protected:
  void SetUp() override {
    transtest::TransitionTest::SetUp();
    AdvObject::InstallModuleFactoryTable();
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&composite_, 2048, 1, plat::gfx::fmt::A8R8G8B8, true, u"composite"),
              hr::Ok);
    ASSERT_EQ(AdvObject::g_AdvObjectManager.Initialize(1280, 720, &controller_, &TheGraphics(), 10), hr::Ok);
    AdvObject::g_AdvObjectManager.SetCompositeTexture(composite_);
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
    SetTransitionEffects(true);
    ASSERT_TRUE(dir_.WriteFile(u"bg0000.wag", lwfix::BuildWag(CentredSet({{1280, 720}, {640, 360}}, 3))));
    ASSERT_TRUE(dir_.WriteFile(u"bu0000.wag", lwfix::BuildWag(CentredSet({{300, 500}, {200, 400}}, 11))));
    InstallRealAdvTable(bench.Table(), scntest::Bench::kRows);
    locals_.Create(500, &localNames_);
    adv.task = CreateTask(&advCell_, u"adventure");
    ASSERT_NE(adv.task, nullptr);
    adv.task->SetMainProc(&TaskProcContinue, nullptr);
    TaskAttach(nullptr, adv.task);
    TaskShow(adv.task);
    NewScenarioTask();
  }
  // A scenario task in the adventure work's cell (after a run that failed).
  void NewScenarioTask() {
    ASSERT_EQ(CreateScenarioTask(&adv.scenarioTask, adv.task, 100, &sceneList, GetGlobalScenarioVariables(), &locals_,
                                 0x8000, bench.Table(), scntest::Bench::kRows, ScenarioStdSkip, AdvPart::AdvScenarioEnd,
                                 reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(&adv))),
              hr::Ok);
    Frame(0);  // new tasks take part from the next frame on
  }
  // Frames of `ms` until the log has `n` lines; false after `limit` frames.
  bool FramesUntilLogged(size_t n, u32 ms, int limit = 50) {
    for (int i = 0; i < limit && scntest::gLog.size() < n; ++i) Frame(ms);
    return scntest::gLog.size() >= n;
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    SetSkipFlag(false);
    SetScenarioSkipMode(false);
    SetScenarioAutoMode(false);
    AdvObject::g_AdvObjectManager.Clear();
    g_ThreadWorker.Stop();
    transtest::TransitionTest::TearDown();
    if (composite_) TheGraphics().ReleaseVideoTexture(composite_);
    AdvObject::CManager::SetFactoryTable(nullptr);
  }

  static void SetTransitionEffects(bool on) { g_SystemInf.SetTransitionFlags(on ? 1 : 0); }

  // Assembles the script and starts it at its first command; the script
  // idles at its end.
  void Run(const std::string& source) {
    const std::string name = "s" + std::to_string(++runs_);
    bench.Add(name, source + "\n@A idle\nop 201\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(ScenarioStartFile(adv.scenarioTask, &sceneList, plat::Utf8ToUtf16(name).c_str(), u"", false), hr::Ok);
  }
  static const std::vector<std::string>& Log() { return scntest::gLog; }
  static AdvObject::CObject* Obj(u32 id) { return AdvObject::g_AdvObjectManager.FindObject(id); }

  scntest::Bench bench;
  CLocalSceneParamList sceneList;
  AdvPart::CTWork_Adventure adv;

 private:
  CVTexture* composite_ = nullptr;
  CTaskInfo* advCell_ = nullptr;
  CScenarioVariableNameList localNames_;
  CScenarioVariable locals_;
  lwtest::SystemInfGuard settings_;
  int runs_ = 0;
};

}  // namespace advtest
