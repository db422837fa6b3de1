// The paper list of an edit control: formats in twips with the printer's paper codes, read from the
// current printer or taken from the built-in formats.
#include <algorithm>
#include <cstdlib>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Printer.h"
#include "richtext/editor/WPPrint.h"

namespace ampwise {

namespace {

// Longest paper name a driver reports.
constexpr size_t PaperNameLength = 64;

}  // namespace

// The published DisplayName is bound to the plain paper name in PaperDisplayName, not to the
// DisplayName method, which builds a composed text.
TClass TWPPaperDefinition::StaticClass()
{
  return DefineClass<TWPPaperDefinition, TCollectionItem>(
      "TWPPaperDefinition", [](TPropertyBuilder<TWPPaperDefinition>& p) {
        p.Property("Name", TypeInfoAnsiString(), &TWPPaperDefinition::Name, &TWPPaperDefinition::Name);
        p.Property("DisplayName", TypeInfoAnsiString(), &TWPPaperDefinition::PaperDisplayName,
                   &TWPPaperDefinition::SetPaperDisplayName);
        p.Property("Width", TypeInfoInteger(), &TWPPaperDefinition::Width, &TWPPaperDefinition::Width);
        p.Property("Height", TypeInfoInteger(), &TWPPaperDefinition::Height, &TWPPaperDefinition::Height);
        p.Property("Locked", TypeInfoBoolean(), &TWPPaperDefinition::Locked, &TWPPaperDefinition::Locked);
        p.Property("DEFCode", TypeInfoInteger(), &TWPPaperDefinition::DEFCode, &TWPPaperDefinition::DEFCode);
      });
}

AnsiString TWPPaperDefinition::DisplayName() const
{
  // With Name "A", display name "B" and a size of 100 by 200 this gives "A=B: 100 X 200".
  return Name + "=" + FDisplayName + ": " + IntToStr(Width) + " X " + IntToStr(Height);
}

void TWPPaperDefinition::Assign(const TPersistent* source)
{
  const auto* other = dynamic_cast<const TWPPaperDefinition*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  Name = other->Name;
  FDisplayName = other->FDisplayName;
  Width = other->Width;
  Height = other->Height;
  Locked = other->Locked;
  DEFCode = other->DEFCode;
}

int TWPPaperDefinition::Compare(int w, int h) const
{
  // Sizes match when both sides differ by at most 6 twips: 12240 matches 12246 but not 12247.
  // Widening to 64 bits keeps the subtraction from overflowing.
  if (std::abs(static_cast<int64_t>(Width) - w) < 7 && std::abs(static_cast<int64_t>(Height) - h) < 7)
    return 0;
  // One smaller side is enough for -1, so 5000 x 9000 against 6000 x 8000 gives -1 although it is
  // taller; 1 means that neither side is smaller.
  return Width < w || Height < h ? -1 : 1;
}

TClass TWPPaperDefinitionCollection::StaticClass()
{
  return DefineClass<TWPPaperDefinitionCollection, TCollection>("TWPPaperDefinitionCollection");
}

TWPPaperDefinitionCollection::TWPPaperDefinitionCollection(TWPCustomRtfEditPrint* owner)
    : TCollection(TWPPaperDefinition::StaticClass()), FOwner(owner)
{
}

TPersistent* TWPPaperDefinitionCollection::GetOwner() const
{
  return FOwner;
}

int TWPPaperDefinitionCollection::FindDEF(int code) const
{
  // Searching from the end makes the last added of several formats with the same code win.
  for (int i = Count() - 1; i >= 0; --i)
    if (GetItem(i)->DEFCode == code)
      return i;
  return -1;
}

int TWPPaperDefinitionCollection::FindWH(int w, int h) const
{
  // Width and height are not swapped for the comparison, so a landscape size does not find its
  // portrait format.
  for (int i = Count() - 1; i >= 0; --i)
    if (GetItem(i)->Compare(w, h) == 0)
      return i;
  return -1;
}

void TWPPaperDefinitionCollection::Init(bool fromPrinter)
{
  // Locked formats survive a new reading. Going backwards keeps the indexes still to be visited
  // valid after a deletion.
  for (int i = Count() - 1; i >= 0; --i)
    if (!GetItem(i)->Locked)
      Delete(i);
  bool read = false;
  if (fromPrinter && FOwner && !FOwner->PrintEngine()->GetPrintOptions().Contains(wpDontReadPapernamesFromPrinter)) {
    try {
      TPrinter& printer = Printer();
      AnsiString device, driver, port;
      TDevMode* devMode = nullptr;
      printer.GetPrinter(device, driver, port, devMode);
      if (devMode) {
        const TPrinterCapabilities caps = printer.Capabilities();
        for (const TPrinterPaper& paper : caps.Papers) {
          // Printer papers are added without a check for duplicates, so one may stand beside a
          // locked format of the same size.
          auto* item = static_cast<TWPPaperDefinition*>(Add());
          // Tenths of a millimetre as centimetres, kept as a real number until the twips.
          item->Width = WPCentimeterToTwips(paper.Width / 100.0);
          // A Length of 2970 gives 29.7; an integer division would lose the 0.7.
          item->Height = WPCentimeterToTwips(paper.Length / 100.0);
          item->DEFCode = paper.Number;
          item->SetPaperDisplayName(paper.Name.substr(0, PaperNameLength));
        }
        read = !caps.Papers.empty();
      }
    } catch (const Exception&) {
      // A printer that cannot be asked leaves the built-in formats.
    }
  }
  // The built-in formats fill nothing but an empty list: a kept locked format, or a paper added
  // before the printer raised an exception, is enough to leave them out.
  if (read || Count() > 0)
    return;
  for (size_t row = wp_Letter; row <= wp_DinA6; ++row) {
    const TWPPageDef& def = WPPageSettings[row];
    const int w = def.Centimeter ? WPCentimeterToTwips(def.Width) : WPInchToTwips(def.Width);
    const int h = def.Centimeter ? WPCentimeterToTwips(def.Height) : WPInchToTwips(def.Height);
    // Rows whose sizes lie within the tolerance of Compare collapse into one, and the earlier row
    // keeps its code and name.
    if (FindWH(w, h) >= 0)
      continue;
    auto* item = static_cast<TWPPaperDefinition*>(Add());
    item->Width = w;
    item->Height = h;
    item->DEFCode = def.PaperID;
    item->SetPaperDisplayName(def.Name);
  }
}

void TWPCustomRtfEditPrint::SetPaperDefs(const TWPPaperDefinitionCollection* value)
{
  // FPaperDefs stays the same collection object; the assignment concerns its contents.
  FPaperDefs->Assign(value);
}

bool TWPCustomRtfEditPrint::StorePaperDefs() const
{
  // Init deletes unlocked formats and builds them anew, so a list without a locked one, or an
  // empty list, need not be stored.
  for (int i = 0; i < FPaperDefs->Count(); ++i)
    if (FPaperDefs->GetItem(i)->Locked)
      return true;
  return false;
}

}  // namespace ampwise
