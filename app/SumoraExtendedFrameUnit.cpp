#include "app/SumoraExtendedFrameUnit.h"

#include <QString>

#include "platform/graphics/Canvas.h"

namespace ampwise {

namespace {

constexpr int GroupWidth = 196;
constexpr int GroupGap = 6;  // between the grid and the totals panel

// Resets a flag when it goes out of scope, also when a setter raises.
class TFlagScope {
public:
  explicit TFlagScope(bool& flag) : FFlag(flag), FSaved(flag) { flag = true; }
  ~TFlagScope() { FFlag = FSaved; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& FFlag;
  bool FSaved;
};

// A percentage field: refuses the keys that make no number, and lets the control keys through
// (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X work as in every other edit; a paste still has to be a number).
class TPercentEdit : public TqevEdit {
public:
  using TqevEdit::TqevEdit;

protected:
  void KeyPress(char& key) override
  {
    if (static_cast<unsigned char>(key) < ' ' && key != '\b')
      TCustomEdit::KeyPress(key);
    else
      TqevEdit::KeyPress(key);
  }
};

// The field's percentage: 0 for a text that is empty or blank, else the untrimmed text read as an
// amount (EConvertError when it is not a number).
double FieldPercent(const TqevEdit& edit)
{
  if (Trim(edit.Text()).empty())
    return 0;
  return ParseAmount(edit.Text());
}

}  // namespace

TSumoraExtendedFrame::TSumoraExtendedFrame(TComponent* owner) : TSumoraBasisFrame(owner)
{
  StringGrid->SetBounds(0, 0, Width() - GroupWidth - GroupGap, Height());

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetName("GroupBox1");
  GroupBox1->SetParent(this);
  GroupBox1->SetBounds(Width() - GroupWidth, 0, GroupWidth, Height());
  GroupBox1->SetAnchors(akTop | akRight | akBottom);
  GroupBox1->SetCaption("Total");
  GroupBox1->Font()->SetStyle(fsBold);

  // Amounts are right-aligned in a lowered panel; the field rows have their label, sign, field and
  // "%" from left to right.
  constexpr int AmountLeft = 72;
  constexpr int AmountWidth = 112;
  constexpr int RowHeight = 22;
  auto makePanel = [this](const char* name, int top) {
    auto* panel = new TPanel(this);
    panel->SetName(name);
    panel->SetParent(GroupBox1);
    panel->SetBounds(AmountLeft, top, AmountWidth, RowHeight);
    panel->SetAlignment(taRightJustify);
    panel->SetBevelOuter(bvLowered);
    panel->SetCaption(FormatFloat("0.00", 0));
    return panel;
  };
  auto makeLabel = [this](const char* name, const AnsiString& caption, int left, int top) {
    auto* label = new TLabel(this);
    label->SetName(name);
    label->SetParent(GroupBox1);
    label->SetCaption(caption);
    label->SetLeft(left);
    label->SetTop(top);
    return label;
  };
  auto makeRightLabel = [&](const char* name, const AnsiString& caption, int top) {
    TLabel* label = makeLabel(name, caption, 4, top);
    label->SetAutoSize(false);
    label->SetAlignment(taRightJustify);
    label->SetBounds(4, top, 56, 16);
    return label;
  };
  auto makeSign = [&](const char* name, const AnsiString& caption, int top) {
    TLabel* label = makeLabel(name, caption, 62, top - 4);
    label->Font()->SetHeight(-16);
    label->Font()->SetStyle(fsBold);
    return label;
  };
  auto makeEdit = [this](const char* name, int top, void (TSumoraExtendedFrame::*onChange)(TObject*),
                         void (TSumoraExtendedFrame::*onExitChange)(TObject*)) {
    auto* edit = new TPercentEdit(this);
    edit->SetName(name);
    edit->SetParent(GroupBox1);
    edit->SetBounds(AmountLeft + 4, top, 64, RowHeight - 1);
    // Keys that would make the text no number (letters among them) are refused where typed.
    edit->SetDataType(qevPercent);
    edit->OnChange = [this, onChange](TObject* sender) { (this->*onChange)(sender); };
    edit->OnExitChange = [this, onExitChange](TObject* sender) { (this->*onExitChange)(sender); };
    return edit;
  };

  SummePanel = makePanel("SummePanel", 22);
  Label1 = makeRightLabel("Label1", "Discount:", 58);
  Label7 = makeSign("Label7", "-", 58);
  RabattEdit = makeEdit("RabattEdit", 54, &TSumoraExtendedFrame::RabattEditChange,
                        &TSumoraExtendedFrame::RabattEditExitChange);
  Label2 = makeLabel("Label2", "%", AmountLeft + 72, 58);
  RabattPreisPanel = makePanel("RabattPreisPanel", 82);
  Label3 = makeRightLabel("Label3", "plus:", 118);
  Label8 = makeSign("Label8", "+", 118);
  MwStEdit = makeEdit("MwStEdit", 114, &TSumoraExtendedFrame::MwStEditChange,
                      &TSumoraExtendedFrame::MwStEditExitChange);
  Label4 = makeLabel("Label4", "%", AmountLeft + 72, 118);
  MwStPanel = makePanel("MwStPanel", 142);

  auto makeLine = [this](const char* name, int top) {
    auto* shape = new TShape(this);
    shape->SetName(name);
    shape->SetParent(GroupBox1);
    shape->SetBounds(AmountLeft, top, AmountWidth, 1);
    shape->Pen()->SetColor(clBlack);
    return shape;
  };
  Shape1 = makeLine("Shape1", 172);
  Label5 = makeLabel("Label5", "Total", 22, 182);
  Label5->Font()->SetStyle(fsBold);
  GesamtPanel = makePanel("GesamtPanel", 178);
  GesamtPanel->Font()->SetStyle(fsBold);
  Shape2 = makeLine("Shape2", 206);
  Shape3 = makeLine("Shape3", 209);
  Label6 = makeLabel("Label6", "(Ctrl + Tab to switch)", 22, 222);

  // The fields come first in the group box's tab order: grid, discount, VAT.
  RabattEdit->SetTabOrder(0);
  MwStEdit->SetTabOrder(1);
  FPanelFontSize = SummePanel->Font()->Size();
  FBoldPanelFontSize = GesamtPanel->Font()->Size();
}

TSumoraExtendedFrame::~TSumoraExtendedFrame()
{
  // The fields outlive this part of the frame (the owner destroys them later): their handlers
  // must no longer reach it.
  RabattEdit->OnChange = nullptr;
  RabattEdit->OnExitChange = nullptr;
  MwStEdit->OnChange = nullptr;
  MwStEdit->OnExitChange = nullptr;
}

void TSumoraExtendedFrame::SetDiscountPercent(double value)
{
  if (value != FDiscountPercent)
    FDiscountPercent = RoundCents(value);
}

double TSumoraExtendedFrame::DiscountAmount() const
{
  return RoundCents(FDiscountAmount);
}

void TSumoraExtendedFrame::SetDiscountAmount(double value)
{
  if (value != FDiscountAmount)
    FDiscountAmount = RoundCents(value);
}

double TSumoraExtendedFrame::DiscountPrice() const
{
  return RoundCents(FDiscountPrice);
}

void TSumoraExtendedFrame::SetDiscountPrice(double value)
{
  if (value != FDiscountPrice)
    FDiscountPrice = RoundCents(value);
}

void TSumoraExtendedFrame::SetVATPercent(double value)
{
  if (value != FVATPercent)
    FVATPercent = RoundCents(value);
}

void TSumoraExtendedFrame::SetVAT(double value)
{
  if (value != FVAT)
    FVAT = RoundCents(value);
}

void TSumoraExtendedFrame::SetGrandTotal(double value)
{
  if (value != FGrandTotal)
    FGrandTotal = RoundCents(value);
}

void TSumoraExtendedFrame::KalkulierenActionExecute(TObject* sender)
{
  try {
    TSumoraBasisFrame::KalkulierenActionExecute(sender);
  } catch (...) {
    ClearTotalPanels();
    throw;
  }
  const double total = GetTotal();
  SetPanelText(SummePanel, FormatFloat("#,##0.00", total));
  try {
    SetDiscountPercent(FieldPercent(*RabattEdit));
    SetDiscountAmount(DiscountPercent() * 0.01 * total);
    SetDiscountPrice(total - DiscountAmount());
    SetVATPercent(FieldPercent(*MwStEdit));
    SetVAT(VATPercent() * 0.01 * DiscountPrice());
    SetGrandTotal(VAT() + DiscountPrice());
  } catch (...) {
    // The panels after the total would show amounts of an earlier calculation.
    SetPanelText(RabattPreisPanel, "");
    SetPanelText(MwStPanel, "");
    SetPanelText(GesamtPanel, "");
    throw;
  }
  SetPanelText(RabattPreisPanel, FormatFloat("#,##0.00", DiscountPrice()) + " ");
  SetPanelText(MwStPanel, FormatFloat("#,##0.00", VAT()) + " ");
  SetPanelText(GesamtPanel, FormatFloat("#,##0.00", GrandTotal()) + " ");
}

void TSumoraExtendedFrame::SetPanelText(TPanel* panel, const AnsiString& text)
{
  panel->SetCaption(text);
  const int ownSize = panel == GesamtPanel ? FBoldPanelFontSize : FPanelFontSize;
  if (ownSize <= 0)
    return;
  // The text area lies inside the bevel and one pixel of margin on each side.
  const int room = panel->Width() - 2 * panel->BevelWidth() - 2;
  TMeasureCanvas canvas;
  canvas.Font().Assign(panel->Font());
  int size = ownSize;
  canvas.Font().SetSize(size);
  while (size > 1 && canvas.TextWidth(text) > room) {
    --size;
    canvas.Font().SetSize(size);
  }
  if (panel->Font()->Size() != size)
    panel->Font()->SetSize(size);
}

void TSumoraExtendedFrame::CalculateFromField()
{
  if (!HoldChangeHandlers)
    KalkulierenAction->Execute();
}

void TSumoraExtendedFrame::RabattEditChange(TObject* sender)
{
  CalculateFromField();
}

void TSumoraExtendedFrame::RabattEditExitChange(TObject* sender)
{
  CalculateFromField();
}

void TSumoraExtendedFrame::MwStEditChange(TObject* sender)
{
  CalculateFromField();
}

void TSumoraExtendedFrame::MwStEditExitChange(TObject* sender)
{
  CalculateFromField();
}

void TSumoraExtendedFrame::SetPercentTexts(const AnsiString& discount, const AnsiString& vat)
{
  TFlagScope hold(HoldChangeHandlers);
  RabattEdit->SetText(discount);
  MwStEdit->SetText(vat);
}

void TSumoraExtendedFrame::NewSheet()
{
  ClearGrid();
  const AnsiString zero = FormatFloat("0.00", 0);
  for (TPanel* panel : {SummePanel, RabattPreisPanel, MwStPanel, GesamtPanel})
    SetPanelText(panel, zero);
  RabattEdit->SetText(zero);
  MwStEdit->SetText(zero);
  KalkulierenAction->Execute();
  ResultsShown = true;
  Modified = false;
}

void TSumoraExtendedFrame::InsertLineClearTotals()
{
  InsertLine();
  ResultsShown = false;
  Modified = true;
  ClearTotalPanels();
}

void TSumoraExtendedFrame::DeleteLineClearTotals()
{
  DeleteLine();
  ResultsShown = false;
  Modified = true;
  ClearTotalPanels();
}

void TSumoraExtendedFrame::ResultsCleared()
{
  ClearTotalPanels();
}

void TSumoraExtendedFrame::ClearTotalPanels()
{
  for (TPanel* panel : {SummePanel, RabattPreisPanel, MwStPanel, GesamtPanel})
    SetPanelText(panel, "");
}

void TSumoraExtendedFrame::SaveSheet(TStream& stream) { WriteSheet(stream, *this, DiscountPercent(), VATPercent()); }

void TSumoraExtendedFrame::SaveRows(TStream& stream) { WriteRows(stream, *this); }

void TSumoraExtendedFrame::LoadSheet(TStream& stream)
{
  const TSheetRecord record = ReadSheet(stream);
  ApplySheet(*this, record, [this](const AnsiString& discount, const AnsiString& vat) { SetPercentTexts(discount, vat); });
  // Until the loaded sheet is calculated the panels would show the last one's amounts.
  ClearTotalPanels();
  CellsChanged();
  KalkulierenAction->Execute();
}

void TSumoraExtendedFrame::LoadRows(TStream& stream)
{
  const std::vector<TSheetRow> rows = ReadRows(stream);
  ApplyRows(*this, rows);
  CellsChanged();
  KalkulierenAction->Execute();
}

TSumoraExtendedFrame::TLoadedFile TSumoraExtendedFrame::LoadSheetFromFile(const std::string& path)
{
  const TSheetRecord record = ReadSheetFile(path);
  ApplySheet(*this, record, [this](const AnsiString& discount, const AnsiString& vat) { SetPercentTexts(discount, vat); });
  // Until the loaded sheet is calculated the panels would show the last one's amounts.
  ClearTotalPanels();
  CellsChanged();
  return {record.RowsNotLoaded, record.EndedEarly};
}

void TSumoraExtendedFrame::SaveSheetToFile(const std::string& path)
{
  WriteSheetFile(path, *this, DiscountPercent(), VATPercent());
}

}  // namespace ampwise
