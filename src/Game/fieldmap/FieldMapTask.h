#pragma once
// The field-map task's work and the operations other parts call on a running
// map. The map takes no input until the adventure hands control to it; its
// root item then takes input while the map's own states also let the player
// choose.
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/UserInterface/UIFItem.h"

class CTWrok_FieldMap : public ITaskWork {
 public:
  CTaskInfo* task = nullptr;
  GsUIF::CItem* rootItem = nullptr;  // the map's full-screen item
  u8 inputEnabled = 0;               // the adventure lets the player use the map
  u8 listEnabled = 0;                // the map's state lets the player choose
};

// Stores whether the map takes input; the root item is enabled only while
// both the adventure and the map's own state allow it. E_INVALIDARG for a
// null task, 0x80040203 without a work, 0x80040204 for another work.
HRESULT SetFieldMapInputEnabled(CTaskInfo* task, bool enabled);
