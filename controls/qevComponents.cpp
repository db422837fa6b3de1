#include "controls/qevComponents.h"

namespace ampwise {

const TTypeInfo* TypeInfoqevDataType()
{
  static const TTypeInfo t = EnumTypeInfo("qevDataType", {"qevNone", "qevDate", "qevDateTime", "qevFloat", "qevInteger",
                                                          "qevCurrency", "qevPercent", "qevEncrypted", "qevDiscount"});
  return &t;
}

}  // namespace ampwise
