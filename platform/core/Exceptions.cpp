/*
 * Raises the silent abort and produces message texts, from code-page text or from a system error
 * number.
 */
#include "platform/core/Exceptions.h"

#include "platform/core/CodePage.h"

#include <cstring>
#include <locale.h>

namespace ampwise {

void Abort()
{
  throw EAbort("Operation aborted");
}

std::string MessageText(std::string_view ansiText)
{
  return AnsiToUtf8(ansiText);
}

std::string SystemErrorText(int error)
{
  // Created once on first use and then kept, so later calls reuse it; the fixed locale makes the
  // text independent of the user's language.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (cLocale == static_cast<locale_t>(0))
    return "error " + std::to_string(error);
  return strerror_l(error, cLocale);
}

}  // namespace ampwise
