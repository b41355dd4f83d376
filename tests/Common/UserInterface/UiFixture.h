#pragma once
// A control of its own with a recording panel: the panel is a plain item
// whose procedure writes every notice it receives into a log ("code@id",
// with the code's extra words for some codes), and a hook that writes the
// wheel deliveries. Buttons and other items are made under the panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/UserInterface/UIFButton.h"
#include "Common/UserInterface/UIFRadio.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/UserInterface/UiDriver.h"

namespace uitest {

using namespace GsUIF;

inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

inline std::string IdOf(const CItem* item) {
  if (!item) return "none";
  if (!item->GetParent()) return "root";
  return std::to_string(item->GetId());
}

// Notices that carry words worth checking.
inline std::string NoticeText(const ItemNotice& n) {
  std::string s = std::to_string(n.code) + "@" + IdOf(n.item);
  if (n.code >= notice::PartActive && n.code <= notice::OptionSelectedByKey)
    s += ":" + std::to_string(n.IntWord(0)) + "," + std::to_string(n.IntWord(1));
  return s;
}

// Answers of the panel to notices, by code (default 0).
inline std::map<u32, i32>& PanelAnswers() {
  static std::map<u32, i32> answers;
  return answers;
}

inline i32 PanelProc(CItem* item, u32 message, void* param, void* userData) {
  if (message == kMsgNotice) {
    const auto* n = static_cast<const ItemNotice*>(param);
    if (n->code != notice::Input) Log().push_back(NoticeText(*n));
    auto it = PanelAnswers().find(n->code);
    return it == PanelAnswers().end() ? 0 : it->second;
  }
  return DefaultItemProc(item, message, param, userData);
}

inline i32 WheelHook(CItem* item, u32 message, void* param, uintptr_t) {
  if (message == kMsgWheel) {
    const auto* w = static_cast<const WheelParam*>(param);
    Log().push_back("wheel@" + IdOf(item) + ":" + std::to_string(w->notches) + "," + std::to_string(w->lines));
  }
  return 0;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    PanelAnswers().clear();
    ASSERT_TRUE(control.Initialize());
    control.SetHook(&WheelHook, 0);
    ItemLayout l;
    l.id = 1;
    l.x = 100;
    l.y = 100;
    l.width = 600;
    l.height = 300;
    ASSERT_EQ(control.CreateItem(&panel, nullptr, u"Item", &l, nullptr), hr::Ok);
    panel->SetEventProc(&PanelProc);
  }
  void TearDown() override { control.Release(); }

 public:
  // A button at (x, y) of the panel, 100 x 40, with the usual navigation words.
  CItem* AddButton(u16 id, i32 x, i32 y, u32 flags = ItemFocusable, ButtonCreateData* data = nullptr,
                   CItem* parent = nullptr) {
    ItemLayout l;
    l.id = id;
    l.flags = flags;
    l.x = x;
    l.y = y;
    l.width = 100;
    l.height = 40;
    l.navUp = kNavPrevSibling;
    l.navDown = kNavNextSibling;
    l.navLeft = kNavPrevSibling;
    l.navRight = kNavNextSibling;
    CItem* item = nullptr;
    EXPECT_EQ(control.CreateItem(&item, parent ? parent : panel, u"Button", &l, data), hr::Ok);
    return item;
  }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    out.swap(Log());
    return out;
  }

  CControl control;
  CItem* panel = nullptr;
  UiDriver driver{&control};
};

}  // namespace uitest
