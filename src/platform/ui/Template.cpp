#include "platform/ui/Template.h"

namespace plat::ui {

Size BaseUnits(int points) {
  if (points <= 0) points = 9;
  return {(points * 2 + 1) / 3, points * 4 / 3};
}

Rect DialogUnitsToPixels(const Rect& du, int points) {
  const Size b = BaseUnits(points);
  return {du.left * b.cx / 4, du.top * b.cy / 8, du.right * b.cx / 4, du.bottom * b.cy / 8};
}

Size DialogUnitsToPixels(const Size& du, int points) {
  const Size b = BaseUnits(points);
  return {du.cx * b.cx / 4, du.cy * b.cy / 8};
}

}  // namespace plat::ui
