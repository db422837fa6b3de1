// TBaseReport: printer selection, paper size, duplex, collation and the print-to-file name.
#include "report/output/RpBase.h"

#include "report/output/RpBaseDetail.h"

namespace ampwise {

using namespace rpbase_detail;

void TBaseReport::SetPrinterIndex(int index)
{
  CheckNotPrinting();
  // -1 is the lowest index accepted; anything below it changes nothing.
  if (index < -1)
    return;
  FPrinterIndex = index;
  if (!NoPrinters()) {
    if (TRPPrinterDevice* printer = GetPrinterDevice())
      printer->SetPrinterIndex(index);
  }
  ResetPrinter();
}

bool TBaseReport::SelectPrinter(const AnsiString& name)
{
  CheckNotPrinting();
  TRPPrinterDevice* printer = GetPrinterDevice();
  if (!printer)
    return false;
  // The second attempt, with the flag off, runs only when the first one fails.
  return printer->SelectPrinter(name, true) || printer->SelectPrinter(name, false);
}

bool TBaseReport::SetPaperSize(int paper, double width, double height)
{
  CheckNotPrinting();
  if (NoPrinters()) {
    // Without printers only the page size is kept and the paper code is ignored. If either measure
    // is zero the old size stays, yet the answer is still true.
    if (width != 0.0 && height != 0.0) {
      FNoPrinterPageWidth = UserToInch(width);
      FNoPrinterPageHeight = UserToInch(height);
    }
    return true;
  }
  // The device takes tenths of a millimetre.
  int tenthsWidth = RoundInt(UserToInch(width) * 254.0);
  // An inch is 254 tenths of a millimetre, so 8.5 inches become 2159.
  int tenthsHeight = RoundInt(UserToInch(height) * 254.0);
  bool answer = GetDevice()->SetPaperSize(paper, tenthsWidth, tenthsHeight);
  // Runs even when the device refused the size; the caller learns of that from the answer.
  ResetPageMetrics();
  return answer;
}

void TBaseReport::SetDuplex(TDuplex value)
{
  GetDevice()->SetDuplex(value);
}

TDuplex TBaseReport::GetDuplex()
{
  uint8_t value = GetDevice()->GetDuplex();
  // A device value beyond the last enumerator reads as dupSimplex.
  return value <= dupHorizontal ? static_cast<TDuplex>(value) : dupSimplex;
}

void TBaseReport::SetCollate(bool value)
{
  GetDevice()->SetCollate(value);
}

bool TBaseReport::GetCollate()
{
  return GetDevice()->GetCollate();
}

void TBaseReport::SetOutputName(const AnsiString& value)
{
  // Without printers the name is not even stored, and the printing check is skipped.
  if (NoPrinters())
    return;
  CheckNotPrinting();
  FOutputName = value;
  if (TRPPrinterDevice* printer = GetPrinterDevice())
    printer->SetOutputFile(value);
}

TDevMode* TBaseReport::GetDevMode()
{
  TRPPrinterDevice* printer = GetPrinterDevice();
  // Null without a printer device, so callers must check.
  return printer ? printer->GetDevMode() : nullptr;
}

}  // namespace ampwise
