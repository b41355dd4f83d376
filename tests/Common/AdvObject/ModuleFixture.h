#pragma once
// A scene whose managers register the program's module types, with the
// effect options on, a data root in a temporary folder (picture-animation
// frames go to its "ef" folder) and the background worker running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/AdvObject/AdvObjectFixture.h"
#include "Common/AdvObject/Module/ModuleFactoryTable.h"
#include "Common/AdvObject/Module/ModuleSupport.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "platform/base/Format.h"

namespace advtest {

class ModuleScene : public Scene {
 protected:
  void SetUp() override {
    InstallModuleFactoryTable();
    oldRoot_ = GetDataRoot();
    SetDataRoot(dir.Path().c_str());
    SetEffects(true);
    Scene::SetUp();
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
  }
  void TearDown() override {
    manager.DeleteAllObjects();
    g_ThreadWorker.Stop();
    Scene::TearDown();
    CManager::SetFactoryTable(nullptr);
    SetDataRoot(oldRoot_.c_str());
  }
  // Transition effects and effect option 2 together.
  static void SetEffects(bool on) {
    g_SystemInf.SetTransitionFlags(on ? 1 : 0);
    g_SystemInf.SetEffectOption(2, on);
  }
  // Frames "<prefix>NNN.jpg" under ef\, each a flat colour picture.
  void WriteFrames(const std::string& prefix, u32 first, u32 last, u32 width = 32, u32 height = 16) {
    for (u32 i = first; i <= last; ++i) {
      lwfix::JpegParams p;
      p.width = width;
      p.height = height;
      p.seed = i;
      char16_t name[256];
      plat::Format(name, 256, u"ef\\%s%03u.jpg", plat::Utf8ToUtf16(prefix).c_str(), i);
      ASSERT_TRUE(dir.WriteFile(name, lwfix::MakeTestJpeg(p)));
    }
  }
  template <class M>
  M* AddModule(CObject* o, u32 slot, u8 type) {
    auto* m = dynamic_cast<M*>(manager.CreateModule(type));
    EXPECT_NE(m, nullptr);
    if (m != nullptr) {
      EXPECT_EQ(o->AddModule(slot, m), m);
    }
    return m;
  }
  CObject* MakeObject(u32 id, i32 w = 64, i32 h = 32) {
    CObject* o = manager.CreateObject(id, 0, kBandMiddle, nullptr);
    o->SetSize(w, h);
    o->SetImage(6 * kImageBankUnit, false);
    return o;
  }

  lwfix::TempDir dir;

 private:
  std::u16string oldRoot_;
  lwtest::SystemInfGuard settings_;
};

}  // namespace advtest
