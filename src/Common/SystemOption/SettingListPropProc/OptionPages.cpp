#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

namespace {
constexpr u32 kTab = ctl::TabStop;
}  // namespace

const DialogTemplate& OptionA0PageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kOptionA0PageTemplateId, u"オプション A",
      {
          {-1, CtlKind::GroupBox, u"ポップアップの基準位置", {4, 4, 283, 50}, 0},
          {1029, CtlKind::Radio, u"画面の右下", {14, 16, 200, 26}, kTab | ctl::GroupStart},
          {1030, CtlKind::Radio, u"画面の左上", {14, 27, 200, 37}, kTab},
          {1031, CtlKind::Radio, u"マウスの位置", {14, 38, 200, 48}, kTab},
          {1046, CtlKind::Check, u"オプション A0 (1)", {10, 58, 280, 68}, kTab | ctl::GroupStart},
          {1043, CtlKind::Check, u"オプション A0 (2)", {10, 72, 280, 82}, kTab},
          {1045, CtlKind::Check, u"オプション A0 (3)", {10, 86, 280, 96}, kTab},
          {1188, CtlKind::Check, u"オプション A1", {10, 100, 280, 110}, kTab},
      });
  return t;
}

const DialogTemplate& OptionE3PageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kOptionE3PageTemplateId, u"オプション E",
      {
          {1302, CtlKind::Check, u"オプション E3", {10, 8, 280, 18}, kTab},
          {1307, CtlKind::Check, u"オプション E4", {22, 22, 280, 32}, kTab},
          {1308, CtlKind::Check, u"オプション E5", {10, 36, 280, 46}, kTab},
          {1303, CtlKind::Check, u"オプション E6", {10, 50, 280, 60}, kTab},
          {1304, CtlKind::Check, u"オプション E7", {10, 64, 280, 74}, kTab},
          {1305, CtlKind::Check, u"オプション E8", {22, 78, 280, 88}, kTab},
          {1306, CtlKind::Check, u"オプション E9", {10, 92, 280, 102}, kTab},
      });
  return t;
}

const DialogTemplate& OptionEAPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kOptionEAPageTemplateId, u"オプション F",
      {
          {1306, CtlKind::Check, u"オプション EA", {10, 8, 280, 18}, kTab},
          {1307, CtlKind::Check, u"オプション EB", {10, 22, 280, 32}, kTab},
          {1308, CtlKind::Check, u"オプション EC", {10, 36, 280, 46}, kTab},
          {1309, CtlKind::Check, u"オプション ED", {10, 50, 280, 60}, kTab},
          {-1, CtlKind::GroupBox, u"オプション EE", {4, 66, 283, 112}, 0},
          {1312, CtlKind::Radio, u"0", {14, 78, 200, 88}, kTab | ctl::GroupStart},
          {1310, CtlKind::Radio, u"1", {14, 89, 200, 99}, kTab},
          {1313, CtlKind::Radio, u"2", {14, 100, 200, 110}, kTab},
      });
  return t;
}
