#pragma once
// The settings dialog run as the "setting" command line runs it, with its
// pages bound, on a scripted headless host over a temporary save folder; and
// a page opened on its own over a working copy, for the pages no row lists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/ui/HeadlessHost.h"

namespace pagetest {

using namespace plat::ui;

constexpr int kDlg = kSettingsDialogTemplate;
// Tree items in the order of the page list.
enum TreeItem : int {
  kItemSound = 1,
  kItemCharacter = 2,
  kItemText = 3,
  kItemMouse = 4,
  kItemKeyConfig = 5,
  kItemKeyboard = 6,
  kItemScreen = 7,
  kItemConfirm = 8,
  kItemOthers = 9,
};

// How a control of a page looks (a track bar's position only when `pos` is
// not -1, the text only when there is one).
struct Shown {
  int id;
  bool checked, enabled;
  bool visible = true;
  int pos = -1;
  std::optional<std::u16string> text = std::nullopt;
};

class PageDialog : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    TaskSystemTest::SetUp();
    SetCurrentHost(&host);
    BindSettingsPages();
    RegisterSettingsDialogTemplates();
    ResetAllSystemSettings();
    // OK and Cancel ask nothing: the scripts need no answers.
    g_SystemInf.SetConfirmEnabled(10, false);
    g_SystemInf.SetConfirmEnabled(11, false);
    SetSystemFileFolder(dir.Path());
    ASSERT_EQ(SaveSystemSettings(), hr::Ok);
    opening = g_SystemInf;
    host.SetStepObserver([this](Dialog& top) {
      if (observe) observe(top);
    });
  }
  void TearDown() override {
    SetCurrentHost(nullptr);
    SetSystemFileFolder(u"");
    TaskSystemTest::TearDown();
  }

  bool Run() { return RunSettingsDialogModal(nullptr, nullptr, nullptr, nullptr, true, true); }

  // The dialog over a page list of the test's own, for the pages no row
  // lists; it applies and saves on close as the program's run does. `running`
  // is its working copy while it runs.
  bool RunRows(std::vector<SettingPageRow> rows) {
    rows.push_back({});
    CSettingListProp prop;
    auto work = std::make_unique<CSettingWork>();
    SettingListOptions options = MakeSettingListOptions(work.get(), &rows);
    options.initialPage = rows[0].id;
    work->soundNotRunning = true;
    work->applyOnClose = true;
    work->record = &g_SystemInf;
    work->dialog = &prop;
    if (!prop.SetOptions(options)) return false;
    prop.SetModal(true);
    running = work.get();
    const intptr_t r = host.RunModal(*FindTemplate(kDlg), [&prop](Dialog& d, const Msg& m) { return prop.DialogProc(d, m); });
    running = nullptr;
    return r == 1 && prop.Result() != 0;
  }
  // A row for a page id with its template and the parameter its Init receives.
  static SettingPageRow Row(int pageId, int templateId, const char16_t* label, intptr_t parameter = 0) {
    SettingPageRow r;
    r.id = pageId;
    r.label = label;
    r.templateId = templateId;
    r.procedure = FindSettingsPageBinding(pageId)->procedure;
    r.flags = kSettingRowResettable;
    r.parameter = parameter;
    return r;
  }

  // The page of a template inside the dialog on top, or null.
  static Dialog* PageIn(Dialog& top, int templateId) {
    for (Dialog* c : top.Children())
      if (c->ResourceId() == templateId) return c;
    return nullptr;
  }

  // How the controls of `want` look on the page of a template: after the run
  // `seen` holds them as they were when the last action came (the page's last turn).
  void WatchPage(int templateId, const std::vector<Shown>& want, std::vector<Shown>* seen) {
    observe = [templateId, want, seen](Dialog& top) {
      Dialog* page = PageIn(top, templateId);
      if (!page) return;
      seen->clear();
      for (const Shown& s : want) {
        const Control& c = page->Item(s.id);
        seen->push_back({s.id, c.Checked(), c.Enabled(), c.Visible(), s.pos < 0 ? -1 : c.Track().Pos(),
                         s.text ? std::optional<std::u16string>(c.Text()) : std::nullopt});
      }
    };
  }
  static void ExpectShown(const std::vector<Shown>& want, const std::vector<Shown>& seen) {
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].checked, want[i].checked) << want[i].id;
      EXPECT_EQ(seen[i].enabled, want[i].enabled) << want[i].id;
      EXPECT_EQ(seen[i].visible, want[i].visible) << want[i].id;
      EXPECT_EQ(seen[i].pos, want[i].pos) << want[i].id;
      EXPECT_EQ(seen[i].text, want[i].text) << want[i].id;
    }
  }

  // What the system file on disk holds now.
  struct FileContents {
    CSystemInf record{};
    CKeyAssignInfo keys;
    CAnalogKeySettingPack analog;
  };
  void ReadBack(FileContents* f) const {
    ASSERT_EQ(ReadSystemFileAtPath(GetSystemFilePath().c_str(), &f->record, &f->keys, &f->analog, nullptr), hr::Ok);
  }

  lwtest::SystemSettingsGuard guard;
  lwfix::TempDir dir;
  HeadlessHost host;
  CSystemInf opening;
  std::function<void(Dialog&)> observe;
  CSettingWork* running = nullptr;
};

// A page opened by itself over a working copy loaded from the program's record.
class LonePage : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllSystemSettings();
    BindSettingsPages();
    RegisterSettingsDialogTemplates();
    SetCurrentHost(&host);
  }
  void TearDown() override {
    if (page && host.IsOpen(page)) {
      page->Close();
      host.Pump();
    }
    SetCurrentHost(nullptr);
  }
  // Opens a page template with its procedure; `row` is what its Init receives.
  Dialog* Open(int templateId, DialogProc proc, intptr_t parameter = 0) {
    LoadSettingGroups(&work.values, &g_SystemInf, kSettingGroupAll, true);
    row.parameter = parameter;
    const DialogTemplate* tpl = FindTemplate(templateId);
    EXPECT_NE(tpl, nullptr);
    if (!tpl) return nullptr;
    page = host.OpenModeless(
        *tpl,
        [this, proc](Dialog& d, const Msg& m) -> intptr_t {
          if (m.kind == MsgKind::Init) d.SetPageData(reinterpret_cast<intptr_t>(&work));
          return proc(d, m);
        },
        reinterpret_cast<intptr_t>(&row));
    return page;
  }
  // The commit of OK into a record.
  CSystemInf Committed() {
    CSystemInf r = g_SystemInf;
    StoreSettingGroups(&work.values, &r);
    return r;
  }

  lwtest::SystemSettingsGuard guard;
  HeadlessHost host;
  CSettingWork work;
  SettingPageRow row;
  Dialog* page = nullptr;
};

}  // namespace pagetest
