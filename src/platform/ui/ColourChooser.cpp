/*
 * Runs a modal colour dialog from a template built in code, with a local State as its working
 * copy. Init sets the sliders' range; moving a slider or picking a custom colour changes the
 * State's colour, and ShowColour writes it back to the sliders and number labels. Drawing reads
 * the same State for the preview and the custom colours. The caller's palette is replaced only
 * when the dialog ends with 1, the OK button's id.
 */
#include "platform/ui/ColourChooser.h"

#include "platform/base/Format.h"
#include "platform/ui/Host.h"
#include "platform/ui/Painter.h"

namespace plat::ui {

namespace {

DialogTemplate ColourTemplate() {
  DialogTemplate t;
  t.resourceId = kColourChooserTemplateId;
  t.caption = u"色の設定";
  t.font = {u"MS UI Gothic", 9};
  t.pixelUnits = true;
  t.du = {420, 250};
  t.rows.push_back({10, CtlKind::Static, u"作成した色(&C) :", {12, 10, 200, 26}, 0});
  // Two rows of eight, 26 pixels apart: i = 9 lands at x 38, y 56. Only the first starts a group,
  // so the sixteen belong together.
  for (int i = 0; i < 16; ++i) {
    const int x = 12 + (i % 8) * 26, y = 30 + (i / 8) * 26;
    t.rows.push_back({colourid::FirstCustom + i, CtlKind::OwnerDraw, u"", {x, y, x + 22, y + 22},
                      ctl::TabStop | (i == 0 ? ctl::GroupStart : 0)});
  }
  t.rows.push_back({colourid::Preview, CtlKind::OwnerDraw, u"", {12, 96, 220, 170}, 0});
  const char16_t* names[3] = {u"赤(&R) :", u"緑(&G) :", u"青(&U) :"};
  for (int i = 0; i < 3; ++i) {
    const int y = 30 + i * 40;
    t.rows.push_back({20 + i, CtlKind::Static, names[i], {236, y + 4, 290, y + 20}, 0});
    t.rows.push_back({colourid::Red + i, CtlKind::TrackBar, u"", {290, y, 372, y + 30}, ctl::TabStop | ctl::GroupStart});
    t.rows.push_back({colourid::RedText + i, CtlKind::Static, u"", {376, y + 4, 408, y + 20}, ctl::RightAlign});
  }
  t.rows.push_back({colourid::AddCustom, CtlKind::Button, u"作成した色に追加(&A)", {12, 180, 220, 206}, ctl::TabStop | ctl::GroupStart});
  t.rows.push_back({1, CtlKind::Button, u"OK", {236, 214, 320, 240}, ctl::Default | ctl::TabStop | ctl::GroupStart});
  t.rows.push_back({2, CtlKind::Button, u"キャンセル", {324, 214, 408, 240}, ctl::TabStop});
  return t;
}

struct State {
  u32 colour;
  std::array<u32, 16> custom;
  int slot = 0;  // the custom colour the add button writes
};

// Channel 0 is the low byte, red: 0x00204060 gives 0x60, 0x40 and 0x20 for i = 0, 1 and 2.
u32 Channel(u32 colour, int i) { return (colour >> (8 * i)) & 0xFF; }

// SetPos only stores the position and a Static's SetText sends no Command, so calling this from
// the Scroll handler starts no loop.
void ShowColour(Dialog& d, State& s) {
  for (int i = 0; i < 3; ++i) {
    d.Item(colourid::Red + i).Track().SetPos(static_cast<int>(Channel(s.colour, i)));
    d.Item(colourid::RedText + i).SetText(plat::FormatString(u"%u", Channel(s.colour, i)));
  }
}

}  // namespace

std::optional<u32> ChooseColour(Host& host, Dialog* owner, u32 initial, std::array<u32, 16>& custom) {
  State s{initial & 0xFFFFFF, custom};
  auto proc = [&s](Dialog& d, const Msg& m) -> intptr_t {
    switch (m.kind) {
      case MsgKind::Init:
        for (int i = 0; i < 3; ++i) {
          TrackPart& t = d.Item(colourid::Red + i).Track();
          t.SetRange(0, 255);
          t.SetPage(16);
          t.SetTicks(0);
        }
        ShowColour(d, s);
        return 0;
      case MsgKind::Scroll:
        if (m.id >= colourid::Red && m.id <= colourid::Blue) {
          const int i = m.id - colourid::Red;
          // Replaces one byte and keeps the others: green (i = 1) moved to 255 turns 0x00204060
          // into 0x0020FF60.
          s.colour = (s.colour & ~(0xFFu << (8 * i))) | (static_cast<u32>(m.pos) & 0xFF) << (8 * i);
          ShowColour(d, s);
        }
        return 0;
      case MsgKind::Command:
        if (m.id >= colourid::FirstCustom && m.id < colourid::FirstCustom + 16) {
          // Picking a custom colour also makes its slot the one the add button overwrites next.
          s.slot = m.id - colourid::FirstCustom;
          s.colour = s.custom[s.slot] & 0xFFFFFF;
          ShowColour(d, s);
        } else if (m.id == colourid::AddCustom) {
          s.custom[s.slot] = s.colour;
          // Moving on lets repeated adds fill successive slots; after slot 15 comes slot 0.
          s.slot = (s.slot + 1) % 16;
        } else if (m.id == 1 || m.id == 2) {
          d.End(m.id);
        }
        return 1;
      case MsgKind::DrawItem: {
        auto* ctx = static_cast<DrawContext*>(m.ptr);
        // The template's only owner-drawn items are the preview and the sixteen custom colours, so
        // any other id here gives an index from 0 to 15.
        const u32 c = m.id == colourid::Preview ? s.colour : s.custom[m.id - colourid::FirstCustom];
        ctx->canvas->Fill(ctx->rect, ColorRefToArgb(c));
        ctx->canvas->Sunken(ctx->rect);
        if (m.id != colourid::Preview && m.id - colourid::FirstCustom == s.slot)
          ctx->canvas->Frame(ctx->rect, colour::Text);
        if (ctx->focused) ctx->canvas->FocusRect({3, 3, ctx->rect.right - 3, ctx->rect.bottom - 3});
        return 1;
      }
      default:
        return 0;
    }
  };
  // The procedure holds a reference to s, which lives until the modal run has returned. Its custom
  // colours are a copy, so leaving here discards the edits.
  if (host.RunModal(ColourTemplate(), proc, 0, owner) != 1) return std::nullopt;
  custom = s.custom;
  return s.colour;
}

}  // namespace plat::ui
