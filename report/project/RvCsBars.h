// The bar-code controls of a report page: each owns one encoder, keeps it in step with the
// control's box and, when printing, moves it onto the page, lets it draw and puts it back.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "report/output/RpBars.h"
#include "report/project/RvClass.h"

namespace ampwise {

class TDedaBaseDataView;

class TDedaBaseBarCode : public TDedaControl {
  AMPWISE_CLASS(TDedaBaseBarCode)
  ~TDedaBaseBarCode() override;

  TRPBarsBase& Encoder() { return *FEncoder; }

  const AnsiString& DataField() const { return FDataField; }
  void SetDataField(const AnsiString& value);
  TDedaBaseDataView* DataView() const { return FDataView; }
  void SetDataView(TDedaBaseDataView* value);
  TDedaFont* Font() { return &FFont; }
  void SetFont(TDedaFont* value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  TPrintJustify BarCodeJustify() const { return FEncoder->BarCodeJustify(); }
  void SetBarCodeJustify(TPrintJustify value);
  double GetCenter() const { return FLeft + FWidth / 2; }
  void SetCenter(double value);
  double GetRightEdge() const { return FLeft + FWidth; }
  void SetRightEdge(double value);
  double GetBottomEdge() const { return GetTop() + FHeight; }
  void SetBottomEdge(double value) { SetTop(value - FHeight); }
  double BarWidth() const { return FEncoder->BarWidth(); }
  void SetBarWidth(double value);
  double BarHeight() const { return FEncoder->BarHeight(); }
  void SetBarHeight(double value);
  double BarTop() const { return FEncoder->GetBarTop(); }
  void SetBarTop(double value);
  TPrintJustify TextJustify() const { return FEncoder->TextJustify(); }
  void SetTextJustify(TPrintJustify value) { FEncoder->SetTextJustify(value); }
  bool UseChecksum() const { return FEncoder->UseChecksum(); }
  void SetUseChecksum(bool value);
  double WideFactor() const { return FEncoder->WideFactor(); }
  void SetWideFactor(double value);
  bool PrintReadable() const { return FEncoder->PrintReadable(); }
  void SetPrintReadable(bool value) { FEncoder->SetPrintReadable(value); }
  bool PrintChecksum() const { return FEncoder->PrintChecksum(); }
  void SetPrintChecksum(bool value) { FEncoder->SetPrintChecksum(value); }
  bool PrintTop() const { return FEncoder->PrintTop(); }
  void SetPrintTop(bool value);
  TBarCodeRotation BarCodeRotation() const { return FEncoder->BarCodeRotation(); }
  void SetBarCodeRotation(TBarCodeRotation value) { FEncoder->SetBarCodeRotation(value); }

  // The encoder drops the characters it cannot hold.
  void SetText(const AnsiString& value) override;
  AnsiString GetText() override { return FEncoder->Text(); }
  double GetLeft() const override { return FLeft; }
  // Moves the code's start; the justification stays.
  void SetLeft(double value) override;
  double GetTop() const override { return FEncoder->Top(); }
  void SetTop(double value) override;
  // With AutoSize the code's width replaces `value`.
  void SetWidth(double value) override;
  // The bars take what the readable line leaves.
  void SetHeight(double value) override;
  // Brings the encoder's place and bar height in line with the control's box.
  void DesignerRefresh() override;
  void BeforeReport() override;
  void AfterReport() override;
  void PrintSelf(TBaseReport* report) override;
  // The bars in black on the box, and the readable line in the control's font.
  void PaintSelf(TCanvas* canvas) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  // Places a code whose centre or right edge was read again, now that its text is in.
  void PostLoad() override;

  // PrintReadable of a new control, the value a stream leaves out.
  virtual bool ReadableDefault() const { return true; }

protected:
  TDedaBaseBarCode(TComponent* owner, std::unique_ptr<TRPBarsBase> encoder);

private:
  // Moves the encoder onto the page by its rotation, lets it draw (PrintBars) and puts it back, also
  // on error; its report reference is cleared afterwards.
  void DrawOnPage();
  // The control's own box without synchronising the encoder.
  void SetBoxWidth(double value);
  void SetBoxHeight(double value);

  std::unique_ptr<TRPBarsBase> FEncoder;
  TDedaFont FFont;
  bool FAutoSize = true;
  AnsiString FDataField;
  TDedaBaseDataView* FDataView = nullptr;
  AnsiString FSavedText;
  bool FSynchronising = false;
  // The centre (pjCenter) or right edge (pjRight) a stream gave. A record holds the position
  // before the text, so the code's width is not known when it is read; PostLoad places the code
  // again, else every save and read would move it by the width of its text.
  std::optional<std::pair<TPrintJustify, double>> FReadPosition;
};

class TDedaPostNetBarCode : public TDedaBaseBarCode {
  AMPWISE_CLASS(TDedaPostNetBarCode)
  explicit TDedaPostNetBarCode(TComponent* owner);
  // Always 0.125.
  void SetHeight(double value) override;
  bool ReadableDefault() const override { return false; }
};

class TDedaI2of5BarCode : public TDedaBaseBarCode {
  AMPWISE_CLASS(TDedaI2of5BarCode)
  explicit TDedaI2of5BarCode(TComponent* owner);
};

class TDedaCode39BarCode : public TDedaBaseBarCode {
  AMPWISE_CLASS(TDedaCode39BarCode)
  explicit TDedaCode39BarCode(TComponent* owner);
  TRPBarsCode39& Code39() { return static_cast<TRPBarsCode39&>(Encoder()); }
};

class TDedaCode128BarCode : public TDedaBaseBarCode {
  AMPWISE_CLASS(TDedaCode128BarCode)
  explicit TDedaCode128BarCode(TComponent* owner);
  TRPBarsCode128& Code128() { return static_cast<TRPBarsCode128&>(Encoder()); }
};

class TDedaUPCBarCode : public TDedaBaseBarCode {
  AMPWISE_CLASS(TDedaUPCBarCode)
  explicit TDedaUPCBarCode(TComponent* owner);
};

class TDedaEANBarCode : public TDedaBaseBarCode {
  AMPWISE_CLASS(TDedaEANBarCode)
  explicit TDedaEANBarCode(TComponent* owner);
};

// Adds the "RVCL" procedure of this unit to the registration list (once).
void InitRvCsBarsUnit();

}  // namespace ampwise
