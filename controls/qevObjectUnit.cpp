#include "controls/qevObjectUnit.h"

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

void TqevObjectList::WriteValue(const AnsiString& fieldName, const TVariant& value)
{
  if (value.IsEmpty() && ReadValue(fieldName).Differs)
    return;
  for (IqevValueObject* item : FItems)
    item->SetFieldValue(fieldName, value);
}

}  // namespace ampwise
