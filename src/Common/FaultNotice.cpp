#include "Common/FaultNotice.h"

#include "Common/MainWindow.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/Trace.h"

std::u16string FaultNoticeText(const FaultNotice& notice, const DataFault& fault) {
  std::u16string text = std::u16string(notice.headline) + u"\n\n" + fault.file + u"\n";
  text += IsOutOfMemoryCode(fault.code) ? OutOfMemoryText() : DataFaultText(fault.kind);
  if (notice.goingOn) text += u"\n\n" + std::u16string(notice.goingOn);
  return text;
}

bool TellFaultOnce(const FaultNotice& notice, const Result& failure, std::u16string_view once) {
  const DataFault* fault = failure.Fault();
  if (!fault || Succeeded(failure)) return false;
  // The failure's own code says whether memory ran short, whatever its
  // reader answered first.
  DataFault told = *fault;
  if (IsOutOfMemoryCode(failure.Code())) told.code = failure.Code();
  if (!MarkTold(once.empty() ? std::u16string_view(fault->file) : once)) return false;
  const std::u16string text = FaultNoticeText(notice, told);
  MessageBoxOnMainWindow(LW_HERE, nullptr, notice.icon, kMainWindowTitle, u"%s", text.c_str());
  return true;
}
