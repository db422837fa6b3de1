/*
 * Gives six bar code symbologies a place in the report designer and on the printed page. Each
 * component pairs a box, kept by the control base, with an encoder that works out the bars;
 * setters pass a value to the encoder and DesignerRefresh then brings the two back into agreement.
 * Printing and painting share DrawOnPage, which moves the encoder to its page position, draws and
 * moves it back. While a record loads, a right or center position is remembered and applied again
 * in PostLoad, once the width is known. InitRvCsBarsUnit has to run before the components can be
 * registered.
 */
#include "report/project/RvCsBars.h"

#include <algorithm>
#include <cstdint>

#include "platform/graphics/Canvas.h"
#include "report/output/RpDefine.h"
#include "report/project/RpUtils.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvData.h"

namespace ampwise {

namespace {

// The names stand in the order of the rotation values, as records store the name. The static keeps
// the returned pointer valid for the whole run.
const TTypeInfo* RotationType()
{
  static const TTypeInfo t = EnumTypeInfo("TBarCodeRotation", {"Rot0", "Rot90", "Rot180", "Rot270"});
  return &t;
}

const TTypeInfo* CodePage128Type()
{
  static const TTypeInfo t = EnumTypeInfo("TCodePage128", {"cpCodeA", "cpCodeB", "cpCodeC"});
  return &t;
}

// The six symbologies publish Text themselves through this helper; the base class does not have it
// among its properties.
template <class C>
void PublishText(TPropertyBuilder<C>& p)
{
  p.Property("Text", TypeInfoAnsiString(), &C::GetText, &C::SetText);
}

void RegisterRvCsBarsComponents()
{
  static const TClass classes[] = {TDedaPostNetBarCode::StaticClass(), TDedaI2of5BarCode::StaticClass(),
                                   TDedaCode39BarCode::StaticClass(),  TDedaCode128BarCode::StaticClass(),
                                   TDedaUPCBarCode::StaticClass(),     TDedaEANBarCode::StaticClass()};
  RegisterDedaComponents("BarCodes", Translate("Bar Code"), "RVCsBars", classes);
}

}  // namespace

TClass TDedaBaseBarCode::StaticClass()
{
  using C = TDedaBaseBarCode;
  return DefineDedaClass<C, TDedaControl>("TDedaBaseBarCode", [](TPropertyBuilder<C>& p) {
    p.Property("DataField", TypeInfoAnsiString(), &C::DataField, &C::SetDataField);
    p.Property("DataView", ClassTypeInfo<TDedaBaseDataView>(), &C::DataView, &C::SetDataView);
    p.Property("AutoSize", TypeInfoBoolean(), &C::AutoSize, &C::SetAutoSize).Default(1);
    // The justification is not stored by itself: whether Left, Center or Right stands in the
    // record shows it.
    p.Property("BarCodeJustify", PrintJustifyType(), &C::BarCodeJustify, &C::SetBarCodeJustify).Stored(false);
    // One of the three positions is stored; a block-justified code keeps its Left.
    p.Property("Left", TypeInfoExtended(), &C::GetLeft, &C::SetLeft).Stored([](C& c) {
      return c.BarCodeJustify() == pjLeft || c.BarCodeJustify() == pjBlock;
    });
    p.Property("Center", TypeInfoExtended(), &C::GetCenter, &C::SetCenter).Stored([](C& c) {
      return c.BarCodeJustify() == pjCenter;
    });
    p.Property("Right", TypeInfoExtended(), &C::GetRightEdge, &C::SetRightEdge).Stored([](C& c) {
      return c.BarCodeJustify() == pjRight;
    });
    p.Property("Top", TypeInfoExtended(), &C::GetTop, &C::SetTop);
    p.Property("Bottom", TypeInfoExtended(), &C::GetBottomEdge, &C::SetBottomEdge).Stored(false);
    p.Property("Height", TypeInfoExtended(), &C::GetHeight, &C::SetHeight);
    p.Property("Width", TypeInfoExtended(), &C::GetWidth, &C::SetWidth);
    p.Property("Font", ClassTypeInfo<TDedaFont>(), &C::Font, &C::SetFont);
    p.Property("BarWidth", TypeInfoExtended(), &C::BarWidth, &C::SetBarWidth);
    p.Property("BarHeight", TypeInfoExtended(), &C::BarHeight, &C::SetBarHeight);
    // Follows from Top, which is stored; SetBarTop moves the whole code.
    p.Property("BarTop", TypeInfoExtended(), &C::BarTop, &C::SetBarTop).Stored(false);
    p.Property("TextJustify", PrintJustifyType(), &C::TextJustify, &C::SetTextJustify).Default(pjLeft);
    // The default says what a record without the property means, not how the encoder starts; the
    // component reader sets it after the block.
    p.Property("UseChecksum", TypeInfoBoolean(), &C::UseChecksum, &C::SetUseChecksum).Default(0);
    p.Property("WideFactor", TypeInfoDouble(), &C::WideFactor, &C::SetWideFactor);
    // The usual setting depends on the symbology, so a test takes the place of a fixed default. A
    // record that leaves the property out keeps what the constructor chose.
    p.Property("PrintReadable", TypeInfoBoolean(), &C::PrintReadable, &C::SetPrintReadable).Stored([](C& c) {
      return c.PrintReadable() != c.ReadableDefault();
    });
    p.Property("PrintChecksum", TypeInfoBoolean(), &C::PrintChecksum, &C::SetPrintChecksum).Default(0);
    p.Property("PrintTop", TypeInfoBoolean(), &C::PrintTop, &C::SetPrintTop).Default(0);
    p.Property("BarCodeRotation", RotationType(), &C::BarCodeRotation, &C::SetBarCodeRotation).Default(Rot0);
  });
}

// Takes ownership of the encoder, which must not be null, and starts it left-justified and
// unrotated.
TDedaBaseBarCode::TDedaBaseBarCode(TComponent* owner, std::unique_ptr<TRPBarsBase> encoder)
    : TDedaControl(owner), FEncoder(std::move(encoder))
{
  FFont.SetName("Arial");
  FEncoder->SetBarCodeJustify(pjLeft);
  FEncoder->SetTextJustify(pjLeft);
  FEncoder->SetBarCodeRotation(Rot0);
}

TDedaBaseBarCode::~TDedaBaseBarCode() = default;

void TDedaBaseBarCode::SetDataField(const AnsiString& value)
{
  FDataField = value;
  Invalidate();
}

void TDedaBaseBarCode::SetDataView(TDedaBaseDataView* value)
{
  FDataView = value;
  Invalidate();
}

// Copies the settings into the component's own font; the caller keeps the one passed in, and null
// changes nothing.
void TDedaBaseBarCode::SetFont(TDedaFont* value)
{
  if (value)
    FFont.Assign(value);
}

// Changes the box alone. The base class is named explicitly because this class's own SetWidth
// comes back here.
void TDedaBaseBarCode::SetBoxWidth(double value) { TDedaControl::SetWidth(value); }

void TDedaBaseBarCode::SetBoxHeight(double value) { TDedaControl::SetHeight(value); }

// The box takes the encoder's size whichever way the switch is turned.
void TDedaBaseBarCode::SetAutoSize(bool value)
{
  FAutoSize = value;
  SetBoxHeight(FEncoder->GetHeight());
  SetBoxWidth(FEncoder->GetWidth());
  DesignerRefresh();
}

// Changes which point of the code is held fixed, without moving the box: with Left 1 and width 2,
// the center becomes 2 and the right edge 3.
void TDedaBaseBarCode::SetBarCodeJustify(TPrintJustify value)
{
  const double left = FLeft;
  FEncoder->SetBarCodeJustify(value);
  switch (value) {
  case pjCenter: FEncoder->SetCenter(left + FWidth / 2); break;
  case pjLeft: FEncoder->SetLeft(left); break;
  case pjRight: FEncoder->SetRight(left + FWidth); break;
  case pjBlock: break;
  }
  DesignerRefresh();
}

void TDedaBaseBarCode::SetLeft(double value)
{
  // The justification is saved around the encoder's SetLeft so that moving the code does not turn
  // a centered one into a left-justified one.
  const TPrintJustify justify = FEncoder->BarCodeJustify();
  FEncoder->SetLeft(value);
  FEncoder->SetBarCodeJustify(justify);
  TDedaControl::SetLeft(value);
  DesignerRefresh();
}

// Places the box by its right edge, which depends on the width. A Right of 5 read while the width
// is 0.5 gives a left edge of 4.5; if the width ends up as 2, PostLoad corrects it to 3.
void TDedaBaseBarCode::SetRightEdge(double value)
{
  if (ComponentFlags & cfLoading)
    FReadPosition = {pjRight, value};
  FEncoder->SetRight(value);
  TDedaControl::SetLeft(value - FWidth);
  DesignerRefresh();
}

void TDedaBaseBarCode::SetCenter(double value)
{
  // Kept for PostLoad for the same reason as a right edge; the later of the two replaces the
  // earlier.
  if (ComponentFlags & cfLoading)
    FReadPosition = {pjCenter, value};
  FEncoder->SetCenter(value);
  TDedaControl::SetLeft(FEncoder->GetCenter() - FWidth / 2);
  DesignerRefresh();
}

void TDedaBaseBarCode::SetTop(double value)
{
  FEncoder->SetTop(value);
  TDedaControl::SetTop(value);
  DesignerRefresh();
}

void TDedaBaseBarCode::SetBarTop(double value)
{
  // The encoder works out its new top from that of the bars, and the box then follows it.
  FEncoder->SetBarTop(value);
  SetTop(FEncoder->Top());
}

void TDedaBaseBarCode::SetHeight(double value)
{
  // The height given includes the readable line: 0.5 with a line of 0.125 leaves 0.375 for the
  // bars.
  FEncoder->SetBarHeight(value - FEncoder->GetReadableHeight());
  SetBoxHeight(FEncoder->GetHeight());
  DesignerRefresh();
}

void TDedaBaseBarCode::SetWidth(double value)
{
  // With AutoSize the value passed in is ignored and the encoder's width is used.
  SetBoxWidth(FAutoSize ? FEncoder->GetWidth() : value);
  DesignerRefresh();
}

void TDedaBaseBarCode::SetBarWidth(double value)
{
  FEncoder->SetBarWidth(value);
  DesignerRefresh();
}

void TDedaBaseBarCode::SetBarHeight(double value)
{
  FEncoder->SetBarHeight(value);
  DesignerRefresh();
}

void TDedaBaseBarCode::SetUseChecksum(bool value)
{
  FEncoder->SetUseChecksum(value);
  DesignerRefresh();
}

void TDedaBaseBarCode::SetWideFactor(double value)
{
  FEncoder->SetWideFactor(value);
  DesignerRefresh();
}

void TDedaBaseBarCode::SetPrintTop(bool value)
{
  FEncoder->SetPrintTop(value);
  Invalidate();
}

// A new text can change the encoder's width, so the refresh lets an automatically sized box
// follow.
void TDedaBaseBarCode::SetText(const AnsiString& value)
{
  FEncoder->SetText(value);
  Invalidate();
  DesignerRefresh();
}

// Places the encoder by the box, according to its justification, and adjusts an automatic width.
// Most setters end here, so a new one that alters size or position should too.
void TDedaBaseBarCode::DesignerRefresh()
{
  // The flag keeps a refresh started by one of the calls below from synchronising again; such a
  // call goes straight to the base class.
  if (!FSynchronising) {
    FSynchronising = true;
    try {
      const TPrintJustify justify = FEncoder->BarCodeJustify();
      switch (justify) {
      case pjCenter: FEncoder->SetCenter((FLeft + GetRightEdge()) / 2); break;
      case pjRight: FEncoder->SetRight(GetRightEdge()); break;
      case pjLeft:
      case pjBlock:
        FEncoder->SetLeft(FLeft);
        // SetLeft is used for block-justified codes as well, so the justification is put back
        // afterwards.
        FEncoder->SetBarCodeJustify(justify);
        break;
      }
      FEncoder->SetBottom(GetTop() + FHeight);
      FEncoder->SetBarHeight(FHeight - FEncoder->GetReadableHeight());
      // Widths are compared as the designer shows them, in whole units.
      if (FAutoSize && FloatToTrimmedStr(FEncoder->GetWidth(), 0) != FloatToTrimmedStr(FWidth, 0))
        SetBoxWidth(FEncoder->GetWidth());
    } catch (...) {
      // Left set, the flag would switch off synchronising for good.
      FSynchronising = false;
      throw;
    }
    FSynchronising = false;
  }
  TDedaControl::DesignerRefresh();
}

void TDedaBaseBarCode::PostLoad()
{
  // Set only if Center or Right was read while loading. The width is settled first, as both
  // setters work out the left edge from it.
  if (FReadPosition) {
    const auto [justify, value] = *FReadPosition;
    FReadPosition.reset();
    if (FAutoSize)
      SetBoxWidth(FEncoder->GetWidth());
    if (justify == pjRight)
      SetRightEdge(value);
    else
      SetCenter(value);
  }
  TDedaControl::PostLoad();
}

void TDedaBaseBarCode::BeforeReport()
{
  // PrintSelf overwrites the encoder's text with data, so the designed text is kept here and
  // AfterReport puts it back.
  FSavedText = GetText();
  TDedaControl::BeforeReport();
}

void TDedaBaseBarCode::AfterReport()
{
  SetText(FSavedText);
  TDedaControl::AfterReport();
}

void TDedaBaseBarCode::PrintSelf(TBaseReport* report)
{
  if (!IsVisible())
    return;
  // Without a data field the designed text is printed.
  if (!FDataField.empty())
    FEncoder->SetText(EvaluateDataText(this, FDataView, FDataField));
  FEncoder->SetBaseReport(report);
  report->AssignFont(FFont);
  // With no callback set, the bars go to the report and not to a canvas.
  FEncoder->OnDrawBar = nullptr;
  DrawOnPage();
}

void TDedaBaseBarCode::DrawOnPage()
{
  // The encoder keeps its designed place; it is moved onto the page only for drawing.
  const double start = FEncoder->GetLeft();
  const double anchor = FEncoder->Anchor();
  const double top = FEncoder->Top();
  const TPrintJustify justify = FEncoder->BarCodeJustify();
  // Runs after drawing and also when it fails, so that the designed position survives and the
  // encoder does not hold on to the report.
  auto restore = [&] {
    FEncoder->SetAnchor(anchor);
    FEncoder->SetBarCodeJustify(justify);
    FEncoder->SetTop(top);
    FEncoder->SetBaseReport(nullptr);
  };
  try {
    const double pageLeft = PageLeft(), pageTop = PageTop(), pageBottom = PageBottom();
    // A font of size 12 gives 0.2.
    const double fontHeight = FFont.Size() / 60.0;
    // Sets the one point the justification holds fixed, from the three places where the code's own
    // left, center and right fall on the page. It uses the justification saved above, and block
    // counts as left.
    auto along = [&](double left, double center, double right) {
      switch (justify) {
      case pjCenter: FEncoder->SetCenter(center); break;
      case pjRight: FEncoder->SetRight(right); break;
      default: FEncoder->SetLeft(left); break;
      }
    };
    switch (FEncoder->BarCodeRotation()) {
    case Rot0:
      // Shifts the encoder by as much as the box is shifted: encoder at 1.1, box at 1 and page
      // position 4 give 4.1.
      FEncoder->SetLeft(start - FLeft + pageLeft);
      FEncoder->SetTop(pageTop + (top - FTop));
      break;
    case Rot90:
      // Turned this way the code runs up the page, so its left end lies at the bottom of the box.
      // With pageTop 1 and both height and width 2, left is 3, center 2 and right 1.
      along(pageTop + FHeight, pageTop + FHeight - FWidth / 2, pageTop + FHeight - FWidth);
      FEncoder->SetTop(pageLeft + (top - FTop));
      break;
    case Rot180:
      // The code runs from right to left, so its left end is at the box's right edge.
      along(pageLeft + FWidth, pageLeft + FWidth / 2, pageLeft);
      FEncoder->SetTop(pageBottom + fontHeight);
      break;
    case Rot270:
      // The code runs down the page from the top of the box, and its top is measured across the
      // page.
      along(pageTop, pageTop + FWidth / 2, pageTop + FWidth);
      FEncoder->SetTop(pageLeft + FEncoder->BarHeight() + fontHeight);
      break;
    }
    FEncoder->PrintBars();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Draws the code in the designer: the bars through a callback from the encoder, then the readable
// text in the strip kept free for it.
void TDedaBaseBarCode::PaintSelf(TCanvas* canvas)
{
  if (!IsVisible())
    return;
  const TRect box = PaintRect(canvas);
  const int ppiX = PaintPixelsPerInchX(*canvas);
  const int ppiY = PaintPixelsPerInchY(*canvas);
  // The readable line takes a strip of the box below the bars (above them with PrintTop); the
  // designer shows it for an unrotated code only.
  AnsiString readable;
  int textHeight = 0;
  if (PrintReadable() && BarCodeRotation() == Rot0) {
    readable = FEncoder->Text();
    if (PrintChecksum())
      readable += FEncoder->GetChecksum();
    // Characters with codes above 200 are left out of the shown text; the encoder's own text is
    // not changed.
    std::erase_if(readable, [](char ch) { return static_cast<uint8_t>(ch) > 200; });
    TFont& font = canvas->Font();
    font.Assign(&FFont);
    // Set before the size, so that the size is converted at the canvas's resolution.
    font.PixelsPerInch = ppiY;
    font.SetSize(FFont.Size());
    textHeight = canvas->TextHeight("0");
  }
  TRect bars = box;
  // The limits keep the rectangle from turning inside out: if the text is taller than the box, the
  // bar area is empty and no bar is filled.
  if (PrintTop())
    bars.Top = std::min(bars.Bottom, bars.Top + textHeight);
  else
    bars.Bottom = std::max(bars.Top, bars.Bottom - textHeight);

  canvas->Brush().SetColor(clBlack);
  canvas->Brush().SetStyle(bsSolid);
  FEncoder->OnDrawBar = [&](double x1, double y1, double x2, double y2) {
    // Corners may arrive in either order, depending on the rotation, so they are sorted before
    // conversion. The bar is then cut to the area above or below the text.
    TRect bar{InchesToPixels(std::min(x1, x2), ppiX), InchesToPixels(std::min(y1, y2), ppiY),
              InchesToPixels(std::max(x1, x2), ppiX), InchesToPixels(std::max(y1, y2), ppiY)};
    bar.Top = std::max(bar.Top, bars.Top);
    bar.Bottom = std::min(bar.Bottom, bars.Bottom);
    if (bar.Right == bar.Left)
      ++bar.Right;  // a bar narrower than a pixel still shows
    if (!bar.IsEmpty())
      canvas->FillRect(bar);
  };
  try {
    DrawOnPage();
  } catch (...) {
    // The callback refers to local variables of this method and must not outlast it, so it is
    // cleared on both ways out.
    FEncoder->OnDrawBar = nullptr;
    throw;
  }
  FEncoder->OnDrawBar = nullptr;

  if (readable.empty())
    return;
  // A clear brush keeps the text from painting a background over the bars.
  canvas->Brush().SetStyle(bsClear);
  const int width = canvas->TextWidth(readable);
  // Left is also used for block. In a box from 0 to 100, a text 40 wide starts at 30 when centered
  // and at 60 when right-justified.
  int x = box.Left;
  if (TextJustify() == pjCenter)
    x = (box.Left + box.Right - width) / 2;
  else if (TextJustify() == pjRight)
    x = box.Right - width;
  canvas->TextRect(box, x, PrintTop() ? box.Top : bars.Bottom, readable);
}

void TDedaBaseBarCode::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  // A replacement that is not a data view leaves the component without one.
  if (FDataView && FDataView == oldComponent)
    SetDataView(dynamic_cast<TDedaBaseDataView*>(newComponent));
  TDedaControl::ReplaceReference(oldComponent, newComponent);
}

// ---- the six symbologies ----

TClass TDedaPostNetBarCode::StaticClass()
{
  return DefineDedaClass<TDedaPostNetBarCode, TDedaBaseBarCode>("TDedaPostNetBarCode",
                                                                [](TPropertyBuilder<TDedaPostNetBarCode>& p) { PublishText(p); });
}

TDedaPostNetBarCode::TDedaPostNetBarCode(TComponent* owner)
    : TDedaBaseBarCode(owner, std::make_unique<TRPBarsPostNet>(nullptr))
{
  // Switched off before the height is set, since SetHeight takes the readable line into account.
  SetPrintReadable(false);
  SetAutoSize(true);
  SetHeight(0.125);
  SetWidth(0.5);
}

// This symbology has a fixed height of 0.125; the value asked for, also one from a record, is
// ignored.
void TDedaPostNetBarCode::SetHeight(double value) { TDedaBaseBarCode::SetHeight(0.125); }

TClass TDedaI2of5BarCode::StaticClass()
{
  return DefineDedaClass<TDedaI2of5BarCode, TDedaBaseBarCode>("TDedaI2of5BarCode",
                                                              [](TPropertyBuilder<TDedaI2of5BarCode>& p) { PublishText(p); });
}

TDedaI2of5BarCode::TDedaI2of5BarCode(TComponent* owner) : TDedaBaseBarCode(owner, std::make_unique<TRPBars2of5>(nullptr))
{
  SetAutoSize(true);
  SetHeight(0.25);
  // AutoSize is already on, so the box takes the encoder's width and not 0.5; the same holds for
  // the other symbologies.
  SetWidth(0.5);
}

TClass TDedaCode39BarCode::StaticClass()
{
  using C = TDedaCode39BarCode;
  return DefineDedaClass<C, TDedaBaseBarCode>("TDedaCode39BarCode", [](TPropertyBuilder<C>& p) {
    // The setting lives in the encoder alone, so the accessors reach through to it and the
    // component keeps no copy.
    p.Property("Extended", TypeInfoBoolean(), [](C& c) { return c.Code39().Extended(); },
               [](C& c, bool v) { c.Code39().SetExtended(v); }).Default(0);
    PublishText(p);
  });
}

TDedaCode39BarCode::TDedaCode39BarCode(TComponent* owner)
    : TDedaBaseBarCode(owner, std::make_unique<TRPBarsCode39>(nullptr))
{
  SetAutoSize(true);
  SetHeight(0.25);
  SetWidth(0.5);
}

TClass TDedaCode128BarCode::StaticClass()
{
  using C = TDedaCode128BarCode;
  return DefineDedaClass<C, TDedaBaseBarCode>("TDedaCode128BarCode", [](TPropertyBuilder<C>& p) {
    // Code page and optimising are likewise held by the encoder; no default is declared for
    // either.
    p.Property("CodePage", CodePage128Type(), [](C& c) { return c.Code128().CodePage(); },
               [](C& c, TCodePage128 v) { c.Code128().SetCodePage(v); });
    p.Property("Optimize", TypeInfoBoolean(), [](C& c) { return c.Code128().Optimize(); },
               [](C& c, bool v) { c.Code128().SetOptimize(v); });
    PublishText(p);
  });
}

TDedaCode128BarCode::TDedaCode128BarCode(TComponent* owner)
    : TDedaBaseBarCode(owner, std::make_unique<TRPBarsCode128>(nullptr))
{
  SetAutoSize(true);
  SetHeight(0.25);
  SetWidth(0.5);
}

TClass TDedaUPCBarCode::StaticClass()
{
  return DefineDedaClass<TDedaUPCBarCode, TDedaBaseBarCode>("TDedaUPCBarCode",
                                                            [](TPropertyBuilder<TDedaUPCBarCode>& p) { PublishText(p); });
}

TDedaUPCBarCode::TDedaUPCBarCode(TComponent* owner) : TDedaBaseBarCode(owner, std::make_unique<TRPBarsUPC>(nullptr))
{
  SetAutoSize(true);
  SetHeight(0.5);
  SetWidth(0.5);
  // Changes the component's own font in place, without a refresh of the box.
  Font()->SetSize(11);
}

TClass TDedaEANBarCode::StaticClass()
{
  return DefineDedaClass<TDedaEANBarCode, TDedaBaseBarCode>("TDedaEANBarCode",
                                                            [](TPropertyBuilder<TDedaEANBarCode>& p) { PublishText(p); });
}

TDedaEANBarCode::TDedaEANBarCode(TComponent* owner) : TDedaBaseBarCode(owner, std::make_unique<TRPBarsEAN>(nullptr))
{
  SetAutoSize(true);
  SetHeight(0.5);
  SetWidth(0.5);
  Font()->SetSize(11);
}

// Adds the registration procedure once, however often it is called; the classes are registered
// when that procedure is run.
void InitRvCsBarsUnit()
{
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvCsBarsComponents);
  }
}

}  // namespace ampwise
