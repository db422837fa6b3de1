// The print layer's construction and the printer engine's published settings.
#include "richtext/editor/WPPrint.h"

namespace ampwise {

namespace {

// The type info is a function-local static: it is built on the first call, and every later call
// hands back the same address. The names stand in the order in which TWPPageRange declares its
// members, so a new member has to be added at the same place in both lists.
const TTypeInfo* PageRangeType()
{
  static const TTypeInfo t = EnumTypeInfo("TWPPageRange", {"wprAllPages", "wprPageList"});
  return &t;
}

const TTypeInfo* PageSidesType()
{
  static const TTypeInfo t = EnumTypeInfo("TWPPageSides", {"wpsAll", "wpsEven", "wpsOdd"});
  return &t;
}

const TTypeInfo* PrintHeaderFooterType()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TWPPrintHeaderFooter", {"wprNever", "wprOnAllPages", "wprNotOnFirstPage", "wprOnlyOnFirstPage"});
  return &t;
}

// A set's type info is built from that of its members. Here member is static as well, so the
// address passed to SetTypeInfo stays valid for as long as t exists.
const TTypeInfo* OnLastPageType()
{
  static const TTypeInfo member = EnumTypeInfo("TWPPrintHeaderFooterOnLastPageItem", {"wprHeader", "wprFooter"});
  static const TTypeInfo t = SetTypeInfo("TWPPrintHeaderFooterOnLastPage", &member);
  return &t;
}

// The published PrintOptions property carries this set as a uint8_t, so the seven names leave room
// for just one more before that type has to grow.
const TTypeInfo* PrintOptionsType()
{
  static const TTypeInfo member =
      EnumTypeInfo("TWPPrintOption", {"wpIgnoreBorders", "wpIgnoreShading", "wpIgnoreText", "wpIgnoreGraphics",
                                      "wpDoNotChangePrinterDefaults", "wpDontPrintWatermark",
                                      "wpDontReadPapernamesFromPrinter"});
  static const TTypeInfo t = SetTypeInfo("TWPPrintOptions", &member);
  return &t;
}

}  // namespace

// The defaults given here repeat the field initialisers in the class, for example 1 for
// NumberOfCopies and true for RespectPhysicalMargins. Change both places together, or the
// published default and a fresh object disagree.
TClass TWPPrinterEngine::StaticClass()
{
  return DefineClass<TWPPrinterEngine, TPersistent>("TWPPrinterEngine", [](TPropertyBuilder<TWPPrinterEngine>& p) {
    p.Property("NumberOfCopies", TypeInfoInteger(), &TWPPrinterEngine::NumberOfCopies,
               &TWPPrinterEngine::NumberOfCopies)
        .Default(1);
    p.Property("PrintTitle", TypeInfoAnsiString(), &TWPPrinterEngine::PrintTitle, &TWPPrinterEngine::PrintTitle);
    p.Property("PageMirror", TypeInfoBoolean(), &TWPPrinterEngine::PageMirror, &TWPPrinterEngine::PageMirror)
        .Default(0);
    p.Property("PageRange", PageRangeType(), &TWPPrinterEngine::PageRange, &TWPPrinterEngine::PageRange)
        .Default(wprAllPages);
    p.Property("PageList", TypeInfoAnsiString(), &TWPPrinterEngine::PageList, &TWPPrinterEngine::PageList);
    p.Property("PageSides", PageSidesType(), &TWPPrinterEngine::PageSides, &TWPPrinterEngine::PageSides)
        .Default(wpsAll);
    // This goes through accessors because the value is kept in a text engine, not in this object.
    // The default equals what the getter answers when there is no engine.
    p.Property("PrintHeaderFooter", PrintHeaderFooterType(), &TWPPrinterEngine::GetPrintHeaderFooter,
               &TWPPrinterEngine::SetPrintHeaderFooter)
        .Default(wprOnAllPages);
    // Sets cross the property interface as plain bits, so a pair of lambdas converts in both
    // directions.
    p.Property(
         "PrintHeaderFooterOnLastPage", OnLastPageType(),
         [](TWPPrinterEngine& e) { return e.PrintHeaderFooterOnLastPage.ToBits(); },
         [](TWPPrinterEngine& e, uint8_t bits) { e.PrintHeaderFooterOnLastPage = TWPPrintHeaderFooterOnLastPage::FromBits(bits); })
        .Default(TWPPrintHeaderFooterOnLastPage{wprHeader, wprFooter}.ToBits());
    p.Property("RespectPhysicalMargins", TypeInfoBoolean(), &TWPPrinterEngine::RespectPhysicalMargins,
               &TWPPrinterEngine::RespectPhysicalMargins)
        .Default(1);
    p.Property(
         "PrintOptions", PrintOptionsType(), [](TWPPrinterEngine& e) { return e.GetPrintOptions().ToBits(); },
         [](TWPPrinterEngine& e, uint8_t bits) { e.SetPrintOptions(TWPPrintOptions::FromBits(bits)); })
        .Default(0);
  });
}

// Only the published settings are copied; job state such as Text, PageFilter or the paper sources
// stays as it is. A null source also fails the cast and goes to the inherited method.
void TWPPrinterEngine::Assign(const TPersistent* source)
{
  const auto* other = dynamic_cast<const TWPPrinterEngine*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  NumberOfCopies = other->NumberOfCopies;
  PrintTitle = other->PrintTitle;
  PageMirror = other->PageMirror;
  PageRange = other->PageRange;
  PageList = other->PageList;
  PageSides = other->PageSides;
  // The last value is read from the source's text engine and written to this object's. A source
  // without an engine therefore passes on wprOnAllPages, and a target without one drops the value.
  SetPrintHeaderFooter(other->GetPrintHeaderFooter());
  PrintHeaderFooterOnLastPage = other->PrintHeaderFooterOnLastPage;
  RespectPhysicalMargins = other->RespectPhysicalMargins;
  SetPrintOptions(other->GetPrintOptions());
}

// Text set for a job wins over the owner's engine, so changing Text also changes which engine the
// two forwarded settings read and write. The result is null when there is neither a Text nor an
// owner.
TWPRTFTextInput* TWPPrinterEngine::SettingsText() const
{
  return Text ? Text : FOwner ? FOwner->Engine() : nullptr;
}

TWPPrintHeaderFooter TWPPrinterEngine::GetPrintHeaderFooter() const
{
  const TWPRTFTextInput* text = SettingsText();
  return text ? text->PrintHeaderFooter : wprOnAllPages;
}

void TWPPrinterEngine::SetPrintHeaderFooter(TWPPrintHeaderFooter value)
{
  if (TWPRTFTextInput* text = SettingsText())
    text->PrintHeaderFooter = value;
}

TWPPrintOptions TWPPrinterEngine::GetPrintOptions() const
{
  const TWPRTFTextInput* text = SettingsText();
  return text ? text->PrintOptions : TWPPrintOptions();
}

// Replaces the whole set, so to change one option, start from GetPrintOptions.
void TWPPrinterEngine::SetPrintOptions(TWPPrintOptions value)
{
  if (TWPRTFTextInput* text = SettingsText())
    text->PrintOptions = value;
}

// The initialisers follow the declaration order of the members, so the text engine already exists
// when the printer engine is created with this control as its owner.
TWPCustomRtfEditPrint::TWPCustomRtfEditPrint(TComponent* owner)
    : TWPCustomRtfEditClass(owner),
      FBackground(std::make_unique<TPicture>()),
      FEngine(std::make_unique<TWPRTFTextInput>(this)),
      FPrintEngine(std::make_unique<TWPPrinterEngine>(this))
{
  // The printer engine's other settings start at their published defaults.
  FPrintEngine->KeepPaperSize = false;
  // Created last, when Engine() and PrintEngine() of the control passed in already return their
  // objects.
  FPaperDefs = std::make_unique<TWPPaperDefinitionCollection>(this);
}

// The explicit order replaces the reverse declaration order that the members would otherwise
// follow. The text engine goes last because the printer engine reaches it through its owner in
// SettingsText.
TWPCustomRtfEditPrint::~TWPCustomRtfEditPrint()
{
  FBackground.reset();
  FPrintEngine.reset();
  FPaperDefs.reset();
  FEngine.reset();
}

}  // namespace ampwise
