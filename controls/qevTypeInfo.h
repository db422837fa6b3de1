// Type information of the class-library types that the control library's property tables publish.
#pragma once

#include "platform/core/TypInfo.h"

namespace ampwise {

const TTypeInfo* TypeInfoTColor();
const TTypeInfo* TypeInfoTAlign();
const TTypeInfo* TypeInfoTAlignment();
const TTypeInfo* TypeInfoTFormBorderStyle();
// An event type by name (the value is the std::function member).
const TTypeInfo* MethodTypeInfo(const char* name);

}  // namespace ampwise
