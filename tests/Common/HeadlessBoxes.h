#pragma once
// Message boxes of the main window recorded on a headless host for the
// length of a test's scope, then taken off again: a test reads what the
// player was told from `host`.
#include "Common/MainWindow.h"
#include "platform/ui/HeadlessHost.h"

namespace lwtest {

class HeadlessBoxes {
 public:
  HeadlessBoxes() {
    plat::ui::SetCurrentHost(&host);
    SetMessageBoxHandler(&ShowMainWindowMessageBox);
  }
  ~HeadlessBoxes() {
    SetMessageBoxHandler(nullptr);
    plat::ui::SetCurrentHost(nullptr);
  }
  HeadlessBoxes(const HeadlessBoxes&) = delete;
  HeadlessBoxes& operator=(const HeadlessBoxes&) = delete;

  plat::ui::HeadlessHost host;
};

}  // namespace lwtest
