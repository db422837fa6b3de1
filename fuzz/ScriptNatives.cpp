// Fuzz target: native function calls. The input picks a row of the native table (two bytes, little
// endian, modulo the table's size), a result kind (one byte) and up to sixteen arguments, each a
// kind byte and its value: 0 a word, 1 a double, 2 an extended, 3 a string (length byte and
// bytes), 4 an object (byte: nil, the snapshot writer, project, report, page, control, data view,
// its two fields, a freed control), 5 a `var` cell (size byte), 6 a `var` string, 7 a currency,
// 8 a record (length byte up to 64 and bytes). The call runs through the real call path while a
// snapshot writer prints into memory; every call must return or raise an Exception.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"
#include "report/project/RvUnits.h"
#include "report/script/RvScriptLibrary.h"
#include "report/script/RvScriptModule.h"
#include "tests/report/script/NativeScript.h"
#include "tests/support/RowBlockView.h"

using namespace ampwise;
using namespace ampwise::test;

namespace {

struct TInput {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
  bool Has(size_t n) const { return Size - At >= n; }
  uint8_t Byte() { return Has(1) ? Data[At++] : 0; }
  std::string Take(size_t n)
  {
    n = std::min(n, Size - At);
    std::string bytes(reinterpret_cast<const char*>(Data + At), n);
    At += n;
    return bytes;
  }
};

template <class T>
T ValueOf(const std::string& bytes)
{
  T value{};
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(T)));
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool ready = [] {
    InitReportProjectUnits();
    InitScriptRuntime();
    RunRegistrationProcs("RVCL");
    return true;
  }();
  (void)ready;
  if (size < 3)
    return 0;
  TInput input{data, size};
  const std::span<const TDedaFuncItem> table = NativeFunctionTable();
  const size_t row = (static_cast<size_t>(input.Byte()) | static_cast<size_t>(input.Byte()) << 8) % table.size();
  const uint8_t kindByte = input.Byte() % 16;
  const int kind = kindByte > 13 ? static_cast<int>(NoResult) : kindByte;
  const std::string name = table[row].Name;
  const std::string module = table[row].ModuleName;

  TPrinterBackendGuard backend(std::make_unique<TRecordingPrinterBackend>());
  FreeGlobalDevice();
  TRandSeedGuard seed;
  TDedaProjectManager project(nullptr);
  auto* report = new TDedaReport(&project);
  auto* page = new TDedaPage(report);
  auto* control = new TDedaControl(page);
  // Two fixed rows of an integer and a text column.
  auto* view = new TRowBlockView(&project);
  view->Rows = {TRowBlockView::Row(1, "text"), TRowBlockView::Row(2, "text")};
  auto* number = new TDedaIntegerField(view);
  number->SetParent(view);
  number->SetFieldName("Number");
  number->ColumnIndex = 0;
  auto* text = new TDedaStringField(view);
  text->SetParent(view);
  text->SetFieldName("Text");
  text->ColumnIndex = 1;
  view->Columns()->AddObject("Number", number);
  view->Columns()->AddObject("Text", text);
  auto* freed = new TDedaControl(page);
  const uint32_t stale = ScriptObjectHandle(freed);
  delete freed;

  TRvNDRWriter writer(nullptr);
  TMemoryStream stream;
  writer.SetStreamMode(smUser);
  writer.SetStream(&stream);
  TObject* objects[] = {nullptr, &writer, &project, report, page, control, view, number, text};

  std::vector<NativeArg> args;
  while (input.Has(1) && args.size() < 16) {
    switch (input.Byte() % 9) {
    case 0:
      args.push_back(W(ValueOf<uint32_t>(input.Take(4))));
      break;
    case 1:
      args.push_back(D(ValueOf<double>(input.Take(8))));
      break;
    case 2: {
      long double value = 0;
      const std::string bytes = input.Take(10);
      std::memcpy(&value, bytes.data(), bytes.size());
      args.push_back(E(value));
      break;
    }
    case 3:
      args.push_back(S(input.Take(input.Byte())));
      break;
    case 4: {
      const uint8_t which = input.Byte() % 10;
      args.push_back(which == 9 ? W(stale) : Obj(objects[which]));
      break;
    }
    case 5:
      args.push_back(Var(input.Byte()));
      break;
    case 6:
      args.push_back(VarS(input.Take(input.Byte())));
      break;
    case 7:
      args.push_back(C(ValueOf<int64_t>(input.Take(8))));
      break;
    default:
      args.push_back(Bytes(input.Take(input.Byte() % 65)));
      break;
    }
  }

  writer.OnPrint = [&](TObject*) { CallScriptNative(module, name, args, kind); };
  try {
    writer.Execute();
  } catch (const Exception&) {
    // A native that leaves the writer unable to finish its run fails the run, as a script would.
  }
  FreeGlobalDevice();
  return 0;
}
