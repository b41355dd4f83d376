#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

namespace {

// One row: its label, the left (negative) slider and the right (positive) one.
void AddRow(std::vector<ControlRow>* rows, int label, const char16_t* text, int right, int left, i32 top) {
  rows->push_back({label, CtlKind::Static, text, {4, top + 3, 74, top + 13}, 0});
  rows->push_back({left, CtlKind::TrackBar, u"", {76, top, 178, top + 16}, ctl::TabStop});
  rows->push_back({right, CtlKind::TrackBar, u"", {180, top, 282, top + 16}, ctl::TabStop});
}

}  // namespace

const DialogTemplate& AnalogPageTemplate() {
  static const DialogTemplate t = [] {
    std::vector<ControlRow> rows = {
        {1180, CtlKind::Combo, u"", {4, 4, 200, 16}, ctl::TabStop},
        {-1, CtlKind::Static, u"最大", {76, 20, 100, 30}, 0},
        {-1, CtlKind::Static, u"中心", {166, 20, 192, 30}, ctl::Centre},
        {-1, CtlKind::Static, u"最大", {258, 20, 282, 30}, ctl::RightAlign},
    };
    AddRow(&rows, 1360, u"X軸(&X) :", 1344, 1345, 32);
    AddRow(&rows, 1361, u"Y軸(&Y) :", 1346, 1347, 50);
    AddRow(&rows, 1362, u"Z軸(&Z) :", 1348, 1349, 68);
    AddRow(&rows, 1363, u"X回転(&A) :", 1350, 1351, 86);
    AddRow(&rows, 1364, u"Y回転(&B) :", 1352, 1353, 104);
    AddRow(&rows, 1365, u"Z回転(&C) :", 1354, 1355, 122);
    rows.push_back({1368, CtlKind::Static, u"最大", {76, 142, 100, 152}, 0});
    rows.push_back({1369, CtlKind::Static, u"中心", {166, 142, 192, 152}, ctl::Centre});
    rows.push_back({-1, CtlKind::Static, u"最大", {258, 142, 282, 152}, ctl::RightAlign});
    AddRow(&rows, 1366, u"トリガー１(&1) :", 1356, 1357, 154);
    AddRow(&rows, 1367, u"トリガー２(&2) :", 1358, 1359, 172);
    rows.push_back({1370, CtlKind::Static, u"デバッグ用入力値", {4, 200, 150, 210}, 0});
    rows.push_back({1289, CtlKind::Button, u"現在のコントローラをリセット(&R)", {158, 198, 282, 212}, ctl::TabStop});
    rows.push_back({1395, CtlKind::Icon, u"", {4, 190, 20, 206}, ctl::Hidden});
    rows.push_back({1394, CtlKind::Static, u"このゲームコントローラは無効になっています。", {22, 190, 156, 200}, ctl::Hidden});
    return MakePageTemplate(kAnalogPageTemplateId, u"アナログ", std::move(rows));
  }();
  return t;
}
