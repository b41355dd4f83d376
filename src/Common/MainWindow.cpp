#include "Common/MainWindow.h"

#include <cstdarg>
#include <memory>

#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/ui/Host.h"

int AppMessageBox(void* owner, u32 type, const char16_t* caption, const char16_t* format, ...) {
  // One character more than the box takes, so that an overflow shows.
  auto text = std::make_unique<char16_t[]>(kAppMessageBoxChars + 1);
  va_list ap;
  va_start(ap, format);
  size_t n = plat::FormatV(text.get(), kAppMessageBoxChars + 1, format, ap);
  va_end(ap);
  if (n >= kAppMessageBoxChars) {
    text[kAppMessageBoxChars - 1] = 0;
    LogHResultError(LW_HERE, hr::InsufficientBuffer);
  }
  TraceLogWriteText("MsgBox", 0, kTraceInfo, u"%s", text.get());
  MessageBoxRequest request{"MsgBox", 0, type | mb::SetForeground, caption ? caption : kMainWindowTitle, text.get()};
  return ShowMessageBoxRequest(owner, request);
}

int ShowMainWindowMessageBox(void* window, const MessageBoxRequest& request) {
  return plat::ui::MessageBoxOnHost(window, request.text ? request.text : u"", request.caption ? request.caption : u"",
                                    request.type);
}
