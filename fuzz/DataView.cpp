// Fuzz target: a data view reading replies it cannot trust. The input is a chain of chunks, each a
// 16-bit little-endian length and that many bytes; a length of 0xFFFF ends the chain and the rest
// of the input is a data text. The first chunk is the column reply, every later one the reply to a
// row command (the end of data once they run out). An in-process answerer copies the chunks into
// the shared buffer; the view opens, walks, peeks, filters and reads every field in every form, and
// the data text is evaluated on it. Bad bytes must end in a failed command or EDedaException, never
// in a read outside the buffer or the row.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/KernelObjects.h"
#include "report/project/RpDataProtocol.h"
#include "report/project/RpUtils.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"

using namespace ampwise;

namespace {

struct TInput {
  std::vector<std::string> Chunks;
  std::string Text;
  size_t Next = 0;
};

TInput Split(const uint8_t* data, size_t size)
{
  TInput input;
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    if (length == 0xFFFF)
      break;
    const size_t take = std::min(length, size - at);
    input.Chunks.emplace_back(reinterpret_cast<const char*>(data + at), take);
    at += take;
  }
  if (at < size)
    input.Text.assign(reinterpret_cast<const char*>(data + at), size - at);
  return input;
}

struct TFixture {
  TDataProviderBuffer Answer;
  bool Ready = false;

  TFixture()
  {
    SetKernelObjectNamespace("fv" + std::to_string(getpid()) + "-");
    CreateDataSystem();
    Ready = Answer.Open();
  }
};

void ReadAll(TDedaDataField& field)
{
  try {
    (void)field.AsString();
    (void)field.AsBoolean();
    (void)field.AsInteger();
    (void)field.AsInt64();
    (void)field.AsFloat();
    (void)field.AsCurrency();
    (void)field.AsDateTime();
    (void)field.AsDate();
    (void)field.AsTime();
    (void)field.AsBlob();
    (void)field.DataSize();
    (void)field.IsNull();
  } catch (const EDedaException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TFixture fixture;
  if (!fixture.Ready)
    __builtin_trap();
  TInput input = Split(data, size);

  TDedaProjectManager project(nullptr);
  auto* view = new TDedaDataView(&project);
  view->SetName("V");
  std::vector<TDedaDataField*> fields;
  for (int type = 0; type < DataTypeCount; ++type) {
    TClass cls = DataFieldClass(static_cast<TRPDataType>(type));
    auto* field = static_cast<TDedaDataField*>(cls->Create(view));
    field->SetParent(view);
    field->SetFieldName("F" + std::to_string(type));
    fields.push_back(field);
  }
  TDedaDataConnection& connection = view->Connection();
  connection.Bound = true;
  connection.DirectHandler = [&input] {
    TDataProviderBuffer& answer = fixture.Answer;
    answer.BeginReply();
    const int32_t command = answer.Cursor().ReadInt();
    answer.BeginReply();
    switch (command) {
    case dcGetCols:
    case dcFirst:
    case dcNext:
    case dcGetRow: {
      const bool columns = command == dcGetCols;
      const size_t index = columns ? 0 : std::max<size_t>(input.Next, 1);
      if (index < input.Chunks.size()) {
        const std::string& chunk = input.Chunks[index];
        answer.Cursor().WriteBlock(chunk.data(), static_cast<uint32_t>(chunk.size()));
        if (!columns && command != dcGetRow)
          input.Next = index + 1;
      } else if (!columns) {
        answer.WriteEndOfData();
      }
      answer.EndReply();
      return true;
    }
    default:
      answer.ClearHeader();
      return true;
    }
  };

  try {
    view->First();
    for (int round = 0; round < 64 && !view->Eof(); ++round) {
      for (TDedaDataField* field : fields)
        ReadAll(*field);
      if (round % 3 == 1) {
        (void)view->CheckRowsLeft(2);
        (void)view->CheckLastRow();
      }
      if (round == 2)
        view->SetFilter({{"F0"}, {"="}, {"x", fields[round % fields.size()]}, {""}});
      view->Next();
    }
    (void)EvaluateDataText(view, view, input.Text);
  } catch (const EDedaException&) {
  }
  view->AfterReport();
  return 0;
}
