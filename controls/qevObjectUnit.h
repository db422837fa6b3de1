// TqevObjectList: the value objects behind a data-binding panel, read and written field by field,
// with the common value of several objects.
#pragma once

#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/Variants.h"

namespace ampwise {

// An object whose values a data-binding panel reads and writes by field name. What an unknown
// field name does is the object's own business. SetFieldValue takes its value by value: an object
// that keeps it moves it in, so a large text (a whole rich-text document) is not copied again.
class IqevValueObject {
public:
  virtual ~IqevValueObject() = default;
  virtual TVariant GetFieldValue(const AnsiString& fieldName) = 0;
  virtual void SetFieldValue(const AnsiString& fieldName, TVariant value) = 0;
};

// The value of a field over the objects of a list.
struct MVV {
  bool Multi = false;    // more than one object was asked
  bool Differs = false;  // they gave different values; Value is then an empty text
  TVariant Value = TVariant(AnsiString());
};

// Value objects, not owned, in the order they were added.
class TqevObjectList : public TObject {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError "List index out of bounds (<index>)" outside 0..Count-1.
  IqevValueObject* Items(int index) const;
  void Add(IqevValueObject* item) { FItems.push_back(item); }
  void Clear() { FItems.clear(); }

  // The first object's value; the objects after it are compared with it (SameVariantValue) up to the
  // first that differs. Without objects: an empty text, neither Multi nor Differs.
  virtual MVV ReadValue(const AnsiString& fieldName);
  // Gives `value` to every object in list order - except when the objects differ now and `value` is
  // empty: then each keeps its own. The last object gets `value` itself, the others copies.
  virtual void WriteValue(const AnsiString& fieldName, TVariant value);

private:
  std::vector<IqevValueObject*> FItems;
};

}  // namespace ampwise
