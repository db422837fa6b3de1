// Fuzz target: data text through the bar-code encoders, drawn to a bar event. The first byte picks
// the symbology and its options, the second the rotation and justification; the rest is the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "report/output/RpBars.h"

using namespace ampwise;

namespace {

std::unique_ptr<TRPBarsBase> MakeEncoder(uint8_t choice)
{
  switch (choice % 6) {
  case 0: return std::make_unique<TRPBarsPostNet>(nullptr);
  case 1: return std::make_unique<TRPBars2of5>(nullptr);
  case 2: {
    auto bars = std::make_unique<TRPBarsCode39>(nullptr);
    bars->SetExtended((choice & 0x10) != 0);
    return bars;
  }
  case 3: {
    auto bars = std::make_unique<TRPBarsCode128>(nullptr);
    bars->SetOptimize((choice & 0x10) == 0);
    bars->SetCodePage(static_cast<TCodePage128>((choice >> 5) % 3));
    return bars;
  }
  case 4: return std::make_unique<TRPBarsUPC>(nullptr);
  default: return std::make_unique<TRPBarsEAN>(nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2)
    return 0;
  std::unique_ptr<TRPBarsBase> bars = MakeEncoder(data[0]);
  bars->SetUseChecksum((data[0] & 0x08) != 0);
  bars->SetBarCodeRotation(static_cast<TBarCodeRotation>(data[1] & 3));
  bars->SetBarCodeJustify(static_cast<TPrintJustify>((data[1] >> 2) & 3));
  bars->SetAnchor(4.0);
  bars->SetTop(4.0);
  bars->SetText(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  for (char ch : bars->Text())
    if (!bars->IsValidChar(ch))
      __builtin_trap();  // only valid characters are stored

  bool rotatedAlongY = bars->BarCodeRotation() == Rot90 || bars->BarCodeRotation() == Rot270;
  double low = std::fmin(bars->GetLeft(), bars->GetRight()) - 1e-9;
  double high = std::fmax(bars->GetLeft(), bars->GetRight()) + 1e-9;
  // POSTNET's width counts its wider spaces as bar widths, so its bars may reach past it.
  bool checkExtent = data[0] % 6 != 0;
  bars->OnDrawBar = [&](double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
      __builtin_trap();
    double a1 = rotatedAlongY ? y1 : x1;
    double a2 = rotatedAlongY ? y2 : x2;
    if (checkExtent && (std::fmin(a1, a2) < low || std::fmax(a1, a2) > high))
      __builtin_trap();  // every bar lies within the code's width
  };
  try {
    bars->PrintBars();
  } catch (const Exception&) {
    __builtin_trap();  // a redirected encoder needs no report and raises nothing
  }
  if (auto* code128 = dynamic_cast<TRPBarsCode128*>(bars.get())) {
    for (uint8_t value : code128->Encode())
      if (value > 102)
        __builtin_trap();
  }
  return 0;
}
