/*
 * Builds the text of a data-fault notice and shows it in a message box on the main window.
 * TellFaultOnce takes the file and cause out of the failure and hands them to TellCauseOnce, which
 * does the once-only check and opens the box.
 */
#include "Common/FaultNotice.h"

#include "Common/MainWindow.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/Trace.h"

namespace {

std::u16string NoticeText(const FaultNotice& notice, std::u16string_view file, std::u16string_view cause) {
  std::u16string text = std::u16string(notice.headline) + u"\n\n" + std::u16string(file) + u"\n" + std::u16string(cause);
  if (notice.goingOn) text += u"\n\n" + std::u16string(notice.goingOn);
  return text;
}

// What ails the file `failure` failed on, as the exit dialog says it too.
const char16_t* CauseText(const Result& failure, const DataFault& fault) {
  return OutOfMemory(failure) ? OutOfMemoryText() : DataFaultText(fault.kind);
}

}  // namespace

// Does not go through MarkTold, so asking for the text does not use up the box.
std::u16string FaultNoticeText(const FaultNotice& notice, const Result& failure) {
  const DataFault* fault = failure.Fault();
  if (!fault) return {};
  return NoticeText(notice, fault->file, CauseText(failure, *fault));
}

bool TellFaultOnce(const FaultNotice& notice, const Result& failure, std::u16string_view once) {
  const DataFault* fault = failure.Fault();
  if (!fault) return false;
  return TellCauseOnce(notice, fault->file, CauseText(failure, *fault), once);
}

bool TellCauseOnce(const FaultNotice& notice, std::u16string_view file, std::u16string_view cause,
                   std::u16string_view once) {
  if (!MarkTold(once.empty() ? file : once)) return false;
  const std::u16string text = NoticeText(notice, file, cause);
  // The finished text goes through "%s", so a '%' in a file name is not read as a format.
  MessageBoxOnMainWindow(LW_HERE, nullptr, notice.icon, kMainWindowTitle, u"%s", text.c_str());
  return true;
}
