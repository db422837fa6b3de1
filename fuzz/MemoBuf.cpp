// Fuzz target: memo texts as data fields and users give them (plain, with formatting runs, or RTF)
// stored, wrapped, printed in portions, edited, searched and replaced. Every line moves on, the runs
// stay ordered inside the text, and only bad numbers in runs (conversion and range errors) raise.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "report/output/RpMemo.h"
#include "tests/report/output/RpBaseTestReport.h"

using namespace ampwise;

namespace {

// Measures 75 pixels a byte (twice that in bold) instead of asking the fonts, as fast as fuzzing needs.
class TFuzzReport : public test::TTestReport {
public:
  void GetTextExtent(std::string_view text, TSize& size) override
  {
    size.cx = static_cast<int>(text.size()) * (Bold() ? 150 : 75);
    size.cy = 10;
  }
};

void CheckCodes(const TMemoBuf& memo)
{
  int32_t last = -1;
  for (const auto& item : memo.Codes()) {
    if (item->Position <= last || item->Position > memo.Size() || item->Code.empty())
      __builtin_trap();
    last = item->Position;
  }
}

void Exercise(TMemoBuf& memo, TBaseReport& report, std::string_view text, uint8_t flags)
{
  const int32_t size = memo.Size();
  const int lines = memo.GetLineCount();
  if (lines > size + 1)
    __builtin_trap();  // every line consumes at least one byte
  memo.GetRemainingHeight();
  memo.GetFittingHeight(0.5);
  if (memo.Position() != 0)
    __builtin_trap();  // measuring leaves the read position

  int portions = 0;
  while (!memo.IsEmpty()) {
    const int32_t before = memo.Position();
    if (flags & 0x40)
      memo.PrintLines(1 + portions % 3, (flags & 0x80) != 0);
    else
      memo.PrintToHeight((flags & 0x80) != 0, 0.6);
    if (memo.Position() == before)
      break;  // a line taller than the height stays unprinted
    if (++portions > size + 3)
      __builtin_trap();
    if (report.GetYPos() > report.GetSectionBottom())
      report.NewPage();
  }

  // Edits with pieces of the input itself.
  const std::string_view search = text.substr(0, std::min<size_t>(text.size(), 1 + flags % 4));
  const std::string_view replacement = text.substr(text.size() / 2, std::min<size_t>(text.size() / 2, flags % 7));
  memo.SetPosition(static_cast<int32_t>(flags));
  const int32_t kept = memo.Position();
  memo.ReplaceAll(search, replacement, (flags & 1) != 0);
  if (memo.Position() != std::min(kept, memo.Size()))
    __builtin_trap();
  CheckCodes(memo);
  memo.FindText(replacement, (flags & 2) != 0);
  memo.InsertText(static_cast<int32_t>(flags) - 8, search);
  memo.DeleteText(static_cast<int32_t>(text.size() % 13), static_cast<int32_t>(flags % 11));
  CheckCodes(memo);
  memo.Reset();
  memo.GetLineCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2)
    return 0;
  const uint8_t flags = data[0];
  const double width = 0.05 + data[1] / 64.0;
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  TFuzzReport report;
  TMemoBuf memo;
  memo.SetKeepIndent((flags & 0x04) != 0);
  memo.SetHardBreaks((flags & 0x08) != 0);
  memo.SetJustification(static_cast<TPrintJustify>((flags >> 4) & 3));
  memo.ParseRPTF = (flags & 0x02) == 0 || (flags & 0x01) != 0;
  if (flags & 0x01)
    memo.SetRTFText(text);
  else
    memo.SetText(text);
  CheckCodes(memo);
  if (memo.Size() > static_cast<int32_t>(text.size()) * 200 + 16)
    __builtin_trap();

  report.OnPrint = [&](TObject*) {
    memo.SetBaseReport(&report);
    memo.SetPrintStart(1.0);
    memo.SetPrintEnd(1.0 + width);
    try {
      Exercise(memo, report, text, flags);
    } catch (const EConvertError&) {
      // a run's number that is not one
    } catch (const EMathError&) {
      // a run's size or indent beyond what a device can hold
    }
  };
  report.Execute();
  return 0;
}
