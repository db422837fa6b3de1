#include "controls/qevObjectUnit.h"

#include <utility>

#include "platform/core/Lists.h"
#include "platform/core/SysUtils.h"

namespace ampwise {

IqevValueObject* TqevObjectList::Items(int index) const
{
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FItems[static_cast<size_t>(index)];
}

MVV TqevObjectList::ReadValue(const AnsiString& fieldName)
{
  MVV result;
  if (FItems.empty())
    return result;
  result.Value = FItems.front()->GetFieldValue(fieldName);
  for (size_t i = 1; i < FItems.size(); ++i) {
    result.Multi = true;
    if (!SameVariantValue(FItems[i]->GetFieldValue(fieldName), result.Value)) {
      result.Differs = true;
      result.Value = TVariant(AnsiString());
      break;
    }
  }
  return result;
}

void TqevObjectList::WriteValue(const AnsiString& fieldName, TVariant value)
{
  if (value.IsEmpty() && ReadValue(fieldName).Differs)
    return;
  // By index into the list as it is at each step: an object may change the list while it is told.
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i + 1 < FItems.size()) {
      FItems[i]->SetFieldValue(fieldName, value);
    } else {
      FItems[i]->SetFieldValue(fieldName, std::move(value));
      break;
    }
  }
}

}  // namespace ampwise
