// The control library's value checks and its design-time registration list.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"

namespace ampwise {

// True when the locale's short date format reads the text as a valid date.
bool IsDateText(std::string_view text);
// True for a lone "-" (a negative number being typed) or a text StrToInt accepts.
bool IsIntegerText(std::string_view text);
// True for a lone "-" or a text StrToFloat accepts in the locale (edge blanks, trailing separator).
bool IsFloatText(std::string_view text);

// What the control library offers a form designer: one palette page and its component classes, by
// name, in palette order. Design-time only; the program never calls it.
struct TqevRegistration {
  AnsiString Page;
  std::vector<AnsiString> ClassNames;
};
TqevRegistration Register();

}  // namespace ampwise
