#include "controls/qevControls.h"

#include "platform/core/SysUtils.h"

namespace ampwise {

bool IsDateText(std::string_view text)
{
  TDateTime value = 0;
  return TryStrToDate(text, value);
}

bool IsIntegerText(std::string_view text)
{
  int value = 0;
  return text == "-" || TryStrToInt(text, value);
}

bool IsFloatText(std::string_view text)
{
  double value = 0;
  return text == "-" || TryStrToFloat(text, value);
}

TqevRegistration Register()
{
  // Names only: the list refers to no class, so this library depends on none of its users (the raw
  // printer component lives with the application).
  return {"Quenor",
          {"TqevLabel", "TqevEdit", "TqevRadioGroup", "TqevComboBox", "TqevSearchList", "TqevScrollBox",
           "TqevComponentPanel", "TqevOptionLabel", "TqevDateTimePicker", "TRawPrint", "TqevPopupMenuGroup",
           "TqevPopupMenu", "TqevPopupMenuItem"}};
}

}  // namespace ampwise
