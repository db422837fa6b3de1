// A value object for the tests of the object list and the data-binding panel: fields by name, with
// the reads counted and the writes kept in order.
#pragma once

#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "controls/qevObjectUnit.h"

namespace ampwise::test {

class TValueRecord : public IqevValueObject {
public:
  TValueRecord() = default;
  explicit TValueRecord(std::initializer_list<std::pair<const AnsiString, TVariant>> values) : Values(values) {}

  // Unassigned for a field the record does not hold.
  TVariant GetFieldValue(const AnsiString& fieldName) override
  {
    ++Reads;
    auto it = Values.find(fieldName);
    return it == Values.end() ? TVariant() : it->second;
  }
  void SetFieldValue(const AnsiString& fieldName, TVariant value) override
  {
    Values[fieldName] = std::move(value);
    Writes.push_back(fieldName);
  }

  std::map<AnsiString, TVariant> Values;
  std::vector<AnsiString> Writes;
  int Reads = 0;
};

}  // namespace ampwise::test
