#pragma once
// Forms give an item a behaviour. A form is made when its item gets message
// 1 (stored as the item's user data and bound to the item with the creation
// data), driven by its class procedure, and deleted on message 2. It turns
// raw messages into notices to the item's parent. Every form answers the
// messages it handles with 0 and hands the rest to DefaultItemProc.
#include <new>

#include "Common/UserInterface/UIFItem.h"
#include "Lib/app/Trace.h"

namespace GsUIF {

class IItemForm {
 public:
  virtual ~IItemForm() = default;
};

// The form stored in an item's user data.
template <class Form>
Form* FormOf(void* userData) {
  return userData ? static_cast<Form*>(static_cast<IItemForm*>(userData)) : nullptr;
}

// The class procedure of a form: Form has Init(item, creation data) and
// Handle(message, param, answer) answering whether it handled the message
// (the procedure then answers `answer`, 0 unless the form sets it).
template <class Form>
i32 FormItemProc(CItem* item, u32 message, void* param, void* userData) {
  switch (message) {
    case kMsgCreate: {
      auto* form = new (std::nothrow) Form();
      if (!form) return 0;
      item->SetUserData(static_cast<IItemForm*>(form));
      if (!form->Init(item, param)) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return 0;
      }
      return DefaultItemProc(item, message, param, item->GetUserData());
    }
    case kMsgDestroy:
      delete static_cast<IItemForm*>(userData);
      item->SetUserData(nullptr);
      return DefaultItemProc(item, message, param, nullptr);
    default: {
      Form* form = FormOf<Form>(userData);
      i32 answer = 0;
      if (form && form->Handle(message, param, &answer)) return answer;
      return DefaultItemProc(item, message, param, userData);
    }
  }
}

}  // namespace GsUIF
