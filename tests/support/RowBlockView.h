// A data view over fixed row blocks, for tests and fuzz targets that need rows without a database.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "report/project/RvData.h"

namespace ampwise::test {

class TRowBlockView : public TDedaBaseDataView {
public:
  explicit TRowBlockView(TComponent* owner) : TDedaBaseDataView(owner) {}
  std::vector<std::vector<uint8_t>> Rows;
  size_t Index = 0;

  void Open() override
  {
    FOpened = true;
    TDedaBaseDataView::Open();
  }
  void FetchRow(int32_t command) override
  {
    if (command == dcFirst)
      Index = 0;
    else if (command == dcNext)
      ++Index;
    if (Index >= Rows.size())
      StoreEndOfData(command);
    else
      StoreRow(command, Rows[Index].data(), static_cast<uint32_t>(Rows[Index].size()));
  }
  void GetFields(std::vector<std::unique_ptr<TDedaDataFieldInfo>>&) override {}
  void SetFilter(const TDedaEntryList&) override {}
  void SetSort(const TDedaEntryList&) override {}

  // A row block of an integer and a text column: an offset per column, then the values (the
  // integer; the text's length and the text).
  static std::vector<uint8_t> Row(int32_t number, const std::string& text)
  {
    std::vector<uint8_t> row(24 + text.size());
    auto put = [&](size_t at, int32_t value) { std::memcpy(row.data() + at, &value, 4); };
    put(0, 16);
    put(8, 20);
    put(16, number);
    put(20, static_cast<int32_t>(text.size()));
    std::memcpy(row.data() + 24, text.data(), text.size());
    return row;
  }
};

}  // namespace ampwise::test
