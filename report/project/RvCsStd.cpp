/*
 * Implements the visible building blocks of a report page: single-line text, wrapped memos with
 * mail merge, script-drawn sections and pictures, plus a shared font holder and a page number
 * starter. Each class publishes its properties through a StaticClass builder, and one procedure
 * registers them all. In a run, a memo builds its text buffer while data is prepared, reports its
 * height to its parent, then prints a piece at a time until the buffer is empty. Pictures load
 * from a data field or file just for the print and drop the result afterwards. Painting on a
 * canvas is a separate path that shows the stored text without running events or merges.
 */
#include "report/project/RvCsStd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"
#include "report/output/RpMemo.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"

namespace ampwise {

// The stored justification is a plain number that the print and paint code casts to TPrintJustify,
// so the names must stay in the order of that enum.
const TTypeInfo* PrintJustifyType()
{
  static const TTypeInfo t = EnumTypeInfo("TPrintJustify", {"pjCenter", "pjLeft", "pjRight", "pjBlock"});
  return &t;
}

// ---- TDedaPrintEvent ----

TClass TDedaPrintEvent::StaticClass()
{
  return DefineClass<TDedaPrintEvent, TDedaSimpleEvent>("TDedaPrintEvent", [](TPropertyBuilder<TDedaPrintEvent>& p) {
    p.Property("Report", ClassTypeInfo<TBaseReport>(), &TDedaPrintEvent::Report, &TDedaPrintEvent::Report);
  });
}

// The script sees whatever Report holds at the time of the call, so the caller has to set it
// before Execute, as TDedaSection::PrintSelf does.
void TDedaPrintEvent::PushParams() { PushParam(TDedaModuleParam::OfComponent(Report)); }

namespace {

const TTypeInfo* MatchSideType()
{
  static const TTypeInfo t = EnumTypeInfo("TMatchSide", {"msWidth", "msHeight", "msBoth", "msInside"});
  return &t;
}

// The report the project is printing to; nil outside a run.
TBaseReport* ProjectReport(TDedaComponent* component)
{
  // A component may have no project at all, so callers must expect nullptr for that reason too.
  TDedaProjectManager* project = component->Project();
  return project ? project->ReportOutput : nullptr;
}

// Leading blanks and control characters are skipped and case is ignored, so "  {\RTF1" counts as
// RTF. The header constant must stay in lower case, because only the text's side is lowered.
bool StartsWithRtfHeader(std::string_view text)
{
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
    ++i;
  static constexpr std::string_view header = "{\\rtf";
  if (text.size() - i < header.size())
    return false;
  for (size_t k = 0; k < header.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(text[i + k])) != header[k])
      return false;
  return true;
}

// Pass false for withHeight when the height is worked out rather than stored; TDedaText does so
// because its height follows from the font.
template <class C>
void PublishBounds(TPropertyBuilder<C>& p, bool withHeight = true)
{
  p.Property("Left", TypeInfoExtended(), &C::GetLeft, &C::SetLeft);
  p.Property("Top", TypeInfoExtended(), &C::GetTop, &C::SetTop);
  p.Property("Width", TypeInfoExtended(), &C::GetWidth, &C::SetWidth);
  if (withHeight)
    p.Property("Height", TypeInfoExtended(), &C::GetHeight, &C::SetHeight);
}

// The properties shared by the text and the memo, in their published order around the bounds.
template <class C>
void PublishTextHead(TPropertyBuilder<C>& p)
{
  p.Property("Color", TypeInfoInteger(), &C::GetForeColor, &C::SetForeColor).Default(0);
}

// Kept apart from PublishTextHead because the memo publishes ExpandParent between the two.
template <class C>
void PublishFontProperties(TPropertyBuilder<C>& p)
{
  p.Property("Font", ClassTypeInfo<TDedaFont>(), &C::Font, &C::SetFont);
  p.Property("FontJustify", PrintJustifyType(), &C::GetFontJustify, &C::SetFontJustify).Default(pjLeft);
  p.Property("FontMirror", ClassTypeInfo<TDedaFontMaster>(), &C::FontMirror, &C::SetFontMirror);
}

void RegisterRvCsStdComponents()
{
  static const TClass classes[] = {TDedaText::StaticClass(),        TDedaMemo::StaticClass(),
                                   TDedaSection::StaticClass(),     TDedaBitmap::StaticClass(),
                                   TDedaMetaFile::StaticClass(),    TDedaFontMaster::StaticClass(),
                                   TDedaPageNumInit::StaticClass()};
  RegisterDedaComponents("Standard", Translate("Standard"), "RvCsStd", classes);
  // These classes are not placed on a page by themselves: they are the items, the list and the
  // event that other components own, so they are registered as classes only.
  RegisterClasses({TDedaMailMergeItem::StaticClass(), TDedaMailMergeList::StaticClass(),
                   TDedaPrintEvent::StaticClass()});
}

}  // namespace

// ---- TDedaFontMaster ----

TClass TDedaFontMaster::StaticClass()
{
  return DefineDedaClass<TDedaFontMaster, TDedaComponent>("TDedaFontMaster", [](TPropertyBuilder<TDedaFontMaster>& p) {
    p.Property("Font", ClassTypeInfo<TDedaFont>(), &TDedaFontMaster::Font, &TDedaFontMaster::SetFont);
  });
}

TDedaFontMaster::TDedaFontMaster(TComponent* owner) : TDedaComponent(owner)
{
  FFont.SetName("Arial");
  FFont.SetSize(10);
  FFont.SetColor(0);
}

void TDedaFontMaster::SetFont(TDedaFont* value)
{
  // Null leaves the present font as it is. The font is copied, so the caller keeps its own object.
  if (value)
    FFont.Assign(value);
  Invalidate();
}

// ---- TDedaCustomText ----

TClass TDedaCustomText::StaticClass() { return DefineDedaClass<TDedaCustomText, TDedaControl>("TDedaCustomText"); }

TDedaCustomText::TDedaCustomText(TComponent* owner) : TDedaControl(owner)
{
  FFont.SetName("Arial");
  FFont.SetSize(10);
  FFont.SetColor(0);
}

TDedaCustomText::~TDedaCustomText() = default;

void TDedaCustomText::SetFont(TDedaFont* value)
{
  if (value)
    FFont.Assign(value);
  Invalidate();
}

void TDedaCustomText::SetFontMirror(TDedaFontMaster* value)
{
  // The font master is referenced and not copied, which is why ReplaceReference has to update this
  // pointer when the component is exchanged.
  FFontMirror = value;
  Invalidate();
}

// A mirror replaces the whole font, colour and style included. The own font stays untouched
// underneath and takes effect again once the mirror is cleared.
TFont& TDedaCustomText::PrintFont()
{
  if (FFontMirror)
    return *FFontMirror->Font();
  return FFont;
}

void TDedaCustomText::SetText(const AnsiString& value)
{
  if (value == FText)
    return;
  FText = value;
  Invalidate();
}

void TDedaCustomText::SetFontJustify(uint8_t value)
{
  FFontJustify = value;
  Invalidate();
}

void TDedaCustomText::SetForeColor(TColor value)
{
  FFont.SetColor(value);
  Invalidate();
}

// With a mirror set the result is a fixed value and not the colour that prints, so it must not be
// used for drawing. SetForeColor still writes to the own font in that state.
TColor TDedaCustomText::GetForeColor() { return FFontMirror ? 0x1FFFFFFF : FFont.Color(); }

// Copies one aspect of the given font, chosen by kind, into the own font; kind 0 takes name, size,
// bold, italic and underline together. Colour is not copied by any kind, and an unknown kind
// changes nothing.
void TDedaCustomText::SetFontAttribute(int kind, TFont* font)
{
  if (!font)
    return;
  auto setStyle = [&](TFontStyle style) {
    // Replaces a single style bit and keeps the others. If the own font is bold and italic and the
    // given one is plain, fsBold clears bold and leaves italic.
    FFont.SetStyle(static_cast<TFontStyles>((FFont.Style() & ~style) | (font->Style() & style)));
  };
  switch (kind) {
  case 0:
    FFont.SetName(font->Name());
    FFont.SetSize(font->Size());
    setStyle(fsBold);
    setStyle(fsItalic);
    setStyle(fsUnderline);
    break;
  case 1: FFont.SetName(font->Name()); break;
  case 2: FFont.SetSize(font->Size()); break;
  case 3: setStyle(fsBold); break;
  case 4: setStyle(fsItalic); break;
  case 5: setStyle(fsUnderline); break;
  default: break;
  }
  DesignerRefresh();
}

// Null tells the caller that there is no font of its own to edit while a mirror decides the look.
TFont* TDedaCustomText::GetEditFont() { return FFontMirror ? nullptr : &FFont; }

void TDedaCustomText::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  // A replacement that is not a font master turns into null in the cast, and the text falls back
  // to its own font.
  if (FFontMirror && FFontMirror == oldComponent)
    SetFontMirror(dynamic_cast<TDedaFontMaster*>(newComponent));
  TDedaControl::ReplaceReference(oldComponent, newComponent);
}

// Value serves as both input and output: it is filled with the text first, so a handler that does
// not touch it leaves the text unchanged.
AnsiString TDedaCustomText::TextFromEvent(const AnsiString& text)
{
  if (!FOnGetText)
    return text;
  FOnGetText->Value = text;
  FOnGetText->Execute();
  return FOnGetText->Value;
}

// ---- TDedaText ----

TClass TDedaText::StaticClass()
{
  using C = TDedaText;
  return DefineDedaClass<C, TDedaCustomText>("TDedaText", [](TPropertyBuilder<C>& p) {
    PublishTextHead(p);
    PublishFontProperties(p);
    PublishBounds(p, false);
    p.Property("Rotation", TypeInfoInteger(), &C::Rotation, [](C& c, int v) {
      c.Rotation = v;
      c.Invalidate();
    }).Default(0);
    p.Property("Text", TypeInfoAnsiString(), &C::GetText, &C::SetText);
    p.Property("Truncate", TypeInfoBoolean(), &C::Truncate, &C::Truncate).Default(0);
    PublishEvent<C, TDedaStringEvent>(p, "OnGetText", &C::FOnGetText);
  });
}

TDedaText::TDedaText(TComponent* owner) : TDedaCustomText(owner) { FWidth = 1.0; }

// The height is derived from the font size and cannot be set: size 12 gives 0.2 and size 30 gives
// 0.5. The absolute value covers fonts with a negative size. The mirror is chosen here again
// because PrintFont is not const.
double TDedaText::GetHeight() const
{
  const TFont& font = FFontMirror ? *FFontMirror->Font() : FFont;
  return std::abs(font.Size()) / 60.0;
}

void TDedaText::PrintSelf(TBaseReport* report)
{
  if (!IsVisible())
    return;
  // The event runs first, so that truncation and justification work on the text the handler
  // returned.
  AnsiString text = TextFromEvent(GetText());
  report->AssignFont(PrintFont());
  report->SetFontRotation(Rotation);
  report->SetLineTop(PageTop());
  // The text is shortened after the font has been handed to the report, since how much fits in
  // FWidth depends on that font.
  if (Truncate) {
    AnsiString shortened;
    report->TruncateText(text, FWidth, shortened);
    text = shortened;
  }
  report->SetTextFieldWidth(FWidth);
  report->PrintJustify(text, PageLeft(), static_cast<TPrintJustify>(GetFontJustify()), 0, FWidth);
}

// Prepares the canvas for PaintLine and for the text measuring in WrapForPaint, so it must run
// before either of them.
void TDedaCustomText::SelectPaintFont(TCanvas* canvas)
{
  const TFont& font = PrintFont();
  TFont& shown = canvas->Font();
  shown.Assign(&font);
  shown.PixelsPerInch = PaintPixelsPerInchY(*canvas);
  // Assign has already copied the size, but it is set again after PixelsPerInch so that it is
  // scaled to the resolution of this canvas.
  shown.SetSize(font.Size());
  // A clear brush keeps the text from filling the background behind it.
  canvas->Brush().SetStyle(bsClear);
}

void TDedaCustomText::PaintLine(TCanvas* canvas, const TRect& box, int y, const AnsiString& line)
{
  const int width = canvas->TextWidth(line);
  int x = box.Left;
  switch (static_cast<TPrintJustify>(GetFontJustify())) {
  case pjCenter: x = (box.Left + box.Right - width) / 2; break;
  case pjRight: x = box.Right - width; break;
  default: break;
  }
  canvas->TextRect(box, x, y, line);
}

void TDedaCustomText::PaintSelf(TCanvas* canvas)
{
  if (!IsVisible())
    return;
  SelectPaintFont(canvas);
  const TRect box = PaintRect(canvas);
  // Shows the stored text as it is: OnGetText, Rotation and Truncate have an effect in PrintSelf
  // only.
  PaintLine(canvas, box, box.Top, GetText());
}

// ---- mail merge ----

TClass TDedaMailMergeItem::StaticClass()
{
  using C = TDedaMailMergeItem;
  return DefineClass<C, TPersistent>("TDedaMailMergeItem", [](TPropertyBuilder<C>& p) {
    p.Property("SearchToken", TypeInfoAnsiString(), &C::SearchToken, &C::SearchToken);
    p.Property("ReplaceString", TypeInfoAnsiString(), &C::ReplaceString, &C::ReplaceString);
    p.Property("CaseMatters", TypeInfoBoolean(), &C::CaseMatters, &C::CaseMatters).Default(0);
  });
}

TClass TDedaMailMergeList::StaticClass()
{
  return DefineClass<TDedaMailMergeList, TDedaPersistentList>("TDedaMailMergeList");
}

// The class name is ignored, because the list creates items of one type only.
TPersistent* TDedaMailMergeList::CreateItem(const AnsiString& className, TComponent* owner)
{
  return new TDedaMailMergeItem();
}

// ---- TDedaMemo ----

TClass TDedaMemo::StaticClass()
{
  using C = TDedaMemo;
  return DefineDedaClass<C, TDedaCustomText>("TDedaMemo", [](TPropertyBuilder<C>& p) {
    PublishTextHead(p);
    p.Property("ExpandParent", TypeInfoBoolean(), &C::ExpandParent, &C::ExpandParent).Default(1);
    PublishFontProperties(p);
    PublishBounds(p);
    p.Property("MailMergeItems", ClassTypeInfo<TDedaMailMergeList>(), &C::MailMergeItems, &C::SetMailMergeItems);
    p.Property("Text", TypeInfoAnsiString(), &C::GetText, &C::SetText);
    p.Property("Truncate", TypeInfoBoolean(), &C::Truncate, &C::Truncate).Default(0);
  });
}

TDedaMemo::TDedaMemo(TComponent* owner) : TDedaCustomText(owner), FMailMergeItems(std::make_unique<TDedaMailMergeList>())
{
  FWidth = 3.0;
  FHeight = 2.0;
}

TDedaMemo::~TDedaMemo() = default;

void TDedaMemo::SetMailMergeItems(TDedaMailMergeList* value)
{
  // Without this test, assigning the list to itself would clear the very items that are about to
  // be copied.
  if (value == FMailMergeItems.get())
    return;
  FMailMergeItems->Clear();
  if (!value)
    return;
  for (int i = 0; i < value->Count(); ++i) {
    auto* item = new TDedaMailMergeItem();
    // An entry of another type still adds a blank item, so the copy has as many entries as the
    // source.
    if (auto* source = dynamic_cast<TDedaMailMergeItem*>(value->Item(i))) {
      item->SearchToken = source->SearchToken;
      item->ReplaceString = source->ReplaceString;
      item->CaseMatters = source->CaseMatters;
    }
    FMailMergeItems->Add(item);
  }
}

void TDedaMemo::SetText(const AnsiString& value) { TDedaCustomText::SetText(value); }

// Builds the buffer with the merged text. It may be called repeatedly, and InitData and PrintSelf
// both do so; only the first call after the buffer was dropped has an effect.
void TDedaMemo::Prepare()
{
  // An existing buffer remembers how far the memo has been printed. Rebuilding it would start the
  // text again from the top on each continuation page.
  if (FMemoBuf)
    return;
  auto buffer = std::make_unique<TMemoBuf>();
  buffer->SetBaseReport(ProjectReport(this));
  buffer->SetPrintStart(PageLeft());
  buffer->SetPrintEnd(PageRight());
  buffer->SetJustification(static_cast<TPrintJustify>(GetFontJustify()));
  const AnsiString text = GetText();
  if (ContainsRTF || StartsWithRtfHeader(text))
    buffer->SetRTFText(text);
  else
    buffer->SetText(text);
  // The items are applied in list order to the same buffer, so a later token is also found in text
  // that an earlier item put in. With A replaced by B and then B by C, an A ends up as C.
  for (int i = 0; i < FMailMergeItems->Count(); ++i) {
    TDedaMailMergeItem* item = FMailMergeItems->MergeItem(i);
    buffer->ReplaceAll(item->SearchToken, EvaluateDataText(this, nullptr, item->ReplaceString), item->CaseMatters);
  }
  // The member is set only once the buffer is complete. If evaluating a merge item throws, no
  // half-merged buffer remains and the next call starts afresh.
  FMemoBuf = std::move(buffer);
  // The cached height belonged to the previous buffer.
  FRemainingKnown = false;
}

// A memo without a buffer counts as finished, either because none was built yet or because
// PrintSelf dropped it after the last piece.
bool TDedaMemo::IsFinished() { return !FMemoBuf || FMemoBuf->IsEmpty(); }

void TDedaMemo::BeforeReport()
{
  FMemoBuf.reset();
  // The anchor must be saved before it is changed below, as AfterReport writes this value back in
  // every case.
  FSavedAnchor = Anchor();
  if (ExpandParent)
    SetAnchor(static_cast<uint8_t>((Anchor() & 0x0F) + 0x30));
  TDedaCustomText::BeforeReport();
}

void TDedaMemo::AfterReport()
{
  SetAnchor(FSavedAnchor);
  TDedaCustomText::AfterReport();
}

void TDedaMemo::InitData()
{
  // The buffer has to exist before the parent asks for ContentHeight, which answers 0 without one.
  Prepare();
  TDedaCustomText::InitData();
}

void TDedaMemo::PrintSelf(TBaseReport* report)
{
  if (!IsVisible())
    return;
  // Builds a new buffer if the previous one was used up and InitData has not run since.
  Prepare();
  report->AssignFont(PrintFont());
  report->SetLineTop(PageTop());
  // The memo may have moved or changed width since the buffer was built, so the edges are
  // refreshed. This must come before the comparison below, which checks the cached height against
  // them.
  FMemoBuf->SetPrintStart(PageLeft());
  FMemoBuf->SetPrintEnd(PageRight());
  // What is left after the lines printed here is what was left before less their height, as long
  // as the lines wrap at the same width; measuring the whole rest again on every page would make a
  // long memo cost time quadratic in its length.
  const bool known = FRemainingKnown && FRemainingPosition == FMemoBuf->Position() &&
                     FRemainingStart == FMemoBuf->PrintStart() && FRemainingEnd == FMemoBuf->PrintEnd();
  const double printed = FMemoBuf->PrintToHeight(false, FHeight);
  // If the cache did not match before printing, it is marked unknown and RemainingHeight measures
  // again when next asked.
  FRemainingKnown = known;
  if (known) {
    // With 5.0 left and 2.0 printed, 3.0 remains. The lower limit of 0 catches rounding errors on
    // the last piece.
    FRemaining = std::max(0.0, FRemaining - printed);
    FRemainingPosition = FMemoBuf->Position();
  }
  // Dropping the buffer makes IsFinished true and lets the next Prepare read the text anew. With
  // Truncate this happens after the first piece, so the rest is never printed.
  if (FMemoBuf->IsEmpty() || Truncate)
    FMemoBuf.reset();
}

// Breaks the text into at most maxLines lines for painting, at line ends and between words. The
// canvas must already have its font selected, because widths are measured with it.
std::vector<AnsiString> WrapForPaint(TCanvas& canvas, const AnsiString& text, int width, size_t maxLines)
{
  std::vector<AnsiString> lines;
  size_t start = 0;
  // The test includes the position just past the end, so an empty text gives one empty line and
  // "a" followed by a line feed gives two.
  while (start <= text.size() && lines.size() < maxLines) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == AnsiString::npos)
      end = text.size();
    AnsiString rest = text.substr(start, end - start);
    while (lines.size() < maxLines) {
      // The longest run of whole words that fits; a word wider than the box keeps a line of its own.
      size_t cut = AnsiString::npos;
      bool over = false;
      for (size_t blank = rest.find(' '); blank != AnsiString::npos; blank = rest.find(' ', blank + 1)) {
        // Only a blank that directly ends a word is a place to cut; leading blanks and the later
        // ones of a run are passed over.
        if (blank == 0 || rest[blank - 1] == ' ')
          continue;
        if (canvas.TextWidth(std::string_view(rest).substr(0, blank)) > width) {
          over = true;
          break;
        }
        cut = blank;
      }
      // No cut went over the width and the whole rest fits, so it is the last line of this
      // paragraph. If just the last word is too much, the loop ends without setting over and cut
      // holds the blank before that word.
      if (!over && canvas.TextWidth(rest) <= width)
        break;
      // Not even the first word fits, so the line is cut right after it.
      if (cut == AnsiString::npos)
        cut = rest.find(' ', 1);
      if (cut == AnsiString::npos)
        break;
      lines.push_back(rest.substr(0, cut));
      // The blanks at the cut are dropped, so the next line starts with a word. With room for
      // seven equally wide characters, "one two three" gives "one two" and "three".
      const size_t next = rest.find_first_not_of(' ', cut);
      rest = next == AnsiString::npos ? AnsiString() : rest.substr(next);
    }
    if (lines.size() < maxLines)
      lines.push_back(rest);
    // A carriage return followed by a line feed counts as one line end; otherwise it would give an
    // extra empty line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return lines;
}

void TDedaMemo::PaintSelf(TCanvas* canvas)
{
  if (!IsVisible())
    return;
  SelectPaintFont(canvas);
  const TRect box = PaintRect(canvas);
  // The lower limit of 1 protects the division below from a font that measures 0.
  const int lineHeight = std::max(1, canvas->TextHeight("Wg"));
  // Rounds up so that a partly visible last line is painted too: a box 50 high with lines of 20
  // shows 49 / 20 + 1 = 3 lines, one 40 high shows 2.
  const size_t shown = box.Height() > 0 ? static_cast<size_t>(box.Height() - 1) / lineHeight + 1 : 0;
  int y = box.Top;
  for (const AnsiString& line : WrapForPaint(*canvas, GetText(), box.Width(), shown)) {
    PaintLine(canvas, box, y, line);
    y += lineHeight;
  }
}

// Measures the unprinted rest only when the position or one of the edges differs from the last
// measurement; PrintSelf keeps the value up to date between pages. The buffer must exist, which
// ContentHeight checks before calling.
double TDedaMemo::RemainingHeight()
{
  if (!FRemainingKnown || FRemainingPosition != FMemoBuf->Position() || FRemainingStart != FMemoBuf->PrintStart() ||
      FRemainingEnd != FMemoBuf->PrintEnd()) {
    FRemaining = FMemoBuf->GetRemainingHeight();
    FRemainingPosition = FMemoBuf->Position();
    FRemainingStart = FMemoBuf->PrintStart();
    FRemainingEnd = FMemoBuf->PrintEnd();
    FRemainingKnown = true;
  }
  return FRemaining;
}

double TDedaMemo::ContentHeight()
{
  if (!FMemoBuf)
    return 0;
  if (TBaseReport* report = ProjectReport(this)) {
    // Font and line height are set on the report before measuring, so that the result matches what
    // PrintSelf will print with the same font.
    report->AssignFont(PrintFont());
    report->ResetLineHeight();
  }
  return ExpandParent ? RemainingHeight() : AdjHeight();
}

// ---- TDedaSection ----

TClass TDedaSection::StaticClass()
{
  using C = TDedaSection;
  return DefineDedaClass<C, TDedaContainerControl>("TDedaSection", [](TPropertyBuilder<C>& p) {
    PublishBounds(p);
    p.Property("WasteFit", TypeInfoBoolean(), &C::WasteFit, &C::WasteFit).Default(0);
    PublishEvent<C, TDedaPrintEvent>(p, "OnPrint", &C::FOnPrint);
  });
}

TDedaSection::TDedaSection(TComponent* owner) : TDedaContainerControl(owner)
{
  FWidth = 3.0;
  FHeight = 3.0;
}

TDedaSection::~TDedaSection() = default;

bool TDedaSection::IsFinished()
{
  // A suspended handler still has output to deliver, so the section stays unfinished whatever its
  // children say.
  if (FOnPrint && FOnPrint->Suspended())
    return false;
  return TDedaContainerControl::IsFinished();
}

void TDedaSection::BeforePrint()
{
  TBaseReport* report = ProjectReport(this);
  if (WasteFit && report) {
    const double left = report->LeftWaste() + 0.01;
    const double top = report->TopWaste() + 0.01;
    const double right = report->GetPageWidth() - (report->RightWaste() + 0.01);
    const double bottom = report->GetPageHeight() - (report->BottomWaste() + 0.01);
    // Pulls in only the edges that lie in the unprintable margin and leaves the others, so the
    // section shrinks instead of moving. With a left waste of 0.25, a left edge at 0.1 goes to
    // 0.26 while the right edge stays.
    if (FLess(FLeft, left) || FLess(FTop, top) || FGreater(GetRight(), right) || FGreater(GetBottom(), bottom))
      SetBoundsRect(FMax(FLeft, left), FMax(FTop, top), FMin(GetRight(), right), FMin(GetBottom(), bottom));
  }
  TDedaContainerControl::BeforePrint();
}

void TDedaSection::PrintSelf(TBaseReport* report)
{
  if (!FOnPrint)
    return;
  // Moves the report's origin to the section's corner, so the handler draws in coordinates that
  // start at 0, 0 there. Home comes after the section bounds, which have to be in place by then.
  report->SetOriginX(PageLeft());
  report->SetOriginY(PageTop());
  report->SetSectionLeft(0);
  report->SetSectionRight(FWidth);
  report->SetSectionTop(0);
  report->SetSectionBottom(FHeight);
  report->Home();
  FOnPrint->Report = report;
  try {
    FOnPrint->Execute();
  } catch (...) {
    // The origin is put back on failure as well; otherwise whatever prints next would be shifted
    // by the section's position.
    report->SetOriginX(0);
    report->SetOriginY(0);
    throw;
  }
  report->SetOriginX(0);
  report->SetOriginY(0);
}

// ---- images ----

TClass TDedaBaseImage::StaticClass()
{
  using C = TDedaBaseImage;
  return DefineDedaClass<C, TDedaControl>("TDedaBaseImage", [](TPropertyBuilder<C>& p) {
    PublishBounds(p);
    p.Property("MatchSide", MatchSideType(), &C::MatchSide, &C::SetMatchSide).Default(msWidth);
    p.Property("FileLink", TypeInfoAnsiString(), &C::FileLink, &C::SetFileLink);
    p.Property("DataField", TypeInfoAnsiString(), &C::DataField, &C::SetDataField);
    p.Property("DataView", ClassTypeInfo<TDedaBaseDataView>(), &C::DataView, &C::SetDataView);
  });
}

TDedaBaseImage::TDedaBaseImage(TComponent* owner) : TDedaControl(owner)
{
  FWidth = 3.0;
  FHeight = 3.0;
}

TDedaBaseImage::~TDedaBaseImage() = default;

void TDedaBaseImage::SetMatchSide(TMatchSide value)
{
  FMatchSide = value;
  Invalidate();
}

void TDedaBaseImage::SetFileLink(const AnsiString& value)
{
  const AnsiString trimmed = Trim(value);
  // The comparison uses the trimmed name, so adding blanks around the same path does not cause a
  // repaint.
  if (trimmed == FFileLink)
    return;
  FFileLink = trimmed;
  Invalidate();
}

void TDedaBaseImage::SetDataField(const AnsiString& value)
{
  FDataField = value;
  Invalidate();
}

void TDedaBaseImage::SetDataView(TDedaBaseDataView* value)
{
  FDataView = value;
  Invalidate();
}

AnsiString TDedaBaseImage::ImageName() { return Translate("Image"); }

AnsiString TDedaBaseImage::ImageFilter() { return Translate("All Files") + " (*.*)|*.*"; }

void TDedaBaseImage::LoadFile(const std::string& path)
{
  // A missing file is not an error: nothing is loaded, and PrintSelf goes on with what the image
  // already holds or draws its placeholder.
  if (path.empty() || !FileExists(path))
    return;
  TFileStream file(path, fmOpenRead);
  LoadFromStream(file);
}

// A data field takes precedence over the file link. The result is false only for a null field,
// which prints nothing at all; an unknown field gives true and the print goes on without newly
// loaded data.
bool TDedaBaseImage::Load()
{
  if (FDataView && !FDataField.empty()) {
    TDedaDataField* field = FDataView->FieldByName(FDataField);
    if (!field)
      return true;
    if (field->IsNull()) {
      Unload();
      return false;
    }
    // A string field holds the path of the picture, any other type the picture's bytes.
    if (field->DataType() == dtString) {
      LoadFile(ExpandFileName(field->AsString()));
    } else {
      const std::vector<uint8_t> bytes = field->AsBlob();
      // The byte count is limited by the field's own size, and a negative size counts as 0. With
      // 4096 bytes delivered and a size of 4000, 4000 are used.
      const size_t size = std::min(bytes.size(), static_cast<size_t>(std::max(field->DataSize(), 0)));
      TMemoryStream stream;
      stream.WriteBuffer(bytes.data(), static_cast<int64_t>(size));
      // Writing left the position at the end, where the loader would find nothing to read.
      stream.SetPosition(0);
      LoadFromStream(stream);
    }
    return true;
  }
  LoadFile(FFileLink);
  return true;
}

void TDedaBaseImage::PrintSelf(TBaseReport* report)
{
  if (!IsVisible())
    return;
  try {
    if (Load()) {
      double left = PageLeft(), top = PageTop(), right = PageRight(), bottom = PageBottom();
      if (IsLoaded()) {
        const double w = ImageWidth(), h = ImageHeight();
        TMatchSide side = FMatchSide;
        // Picks the side that limits the picture by comparing proportions. A 400 by 100 image in a
        // 2 by 2 box gives 4, so the width is matched and the height becomes 100 * 2 / 400 = 0.5.
        if (side == msInside)
          side = w * (bottom - top) / (h * (right - left)) > 1 ? msWidth : msHeight;
        // One side keeps the box size and the other follows the image's proportions. With msBoth
        // neither branch applies and the picture is stretched to the box; the zero tests avoid a
        // division by 0.
        if (side == msWidth && w != 0)
          bottom = top + h * FWidth / w;
        else if (side == msHeight && h != 0)
          right = left + w * FHeight / h;
        PrintImage(report, left, top, right, bottom);
      } else {
        // Without a picture, a grey box with both diagonals marks the place.
        report->SetPen(0x808080, psSolid, 1, pmCopy);
        report->SetBrush(0, bsClear, nullptr);
        report->Rectangle(left, top, right, bottom);
        report->MoveTo(left, top);
        report->LineTo(right, bottom);
        report->MoveTo(left, bottom);
        report->LineTo(right, top);
      }
    }
  } catch (...) {
    // The loaded picture is dropped on both ways out, so that the picture of one row cannot appear
    // again for the next.
    Unload();
    throw;
  }
  Unload();
}

void TDedaBaseImage::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  if (FDataView && FDataView == oldComponent)
    SetDataView(dynamic_cast<TDedaBaseDataView*>(newComponent));
  TDedaControl::ReplaceReference(oldComponent, newComponent);
}

TClass TDedaGraphicImage::StaticClass()
{
  using C = TDedaGraphicImage;
  return DefineDedaClass<C, TDedaBaseImage>("TDedaGraphicImage", [](TPropertyBuilder<C>& p) {
    p.Property("Image", ClassTypeInfo<TGraphic>(), &C::Image, &C::SetImage);
  });
}

TDedaGraphicImage::TDedaGraphicImage(TComponent* owner) : TDedaBaseImage(owner) {}

TDedaGraphicImage::~TDedaGraphicImage() = default;

TGraphic* TDedaGraphicImage::Image()
{
  // The graphic is created on first use because CreateGraphic is virtual and a base class
  // constructor could not reach the descendant's version.
  if (!FStored)
    FStored = CreateGraphic();
  return FStored.get();
}

void TDedaGraphicImage::SetImage(TGraphic* value)
{
  FStored = CreateGraphic();
  if (value)
    FStored->Assign(value);
  Invalidate();
}

// A picture loaded for the current print hides the stored one until Unload.
TGraphic* TDedaGraphicImage::Current() { return FLoaded ? FLoaded.get() : Image(); }

void TDedaGraphicImage::LoadFromStream(TStream& stream)
{
  Unload();
  FLoaded = CreateGraphic();
  FLoaded->LoadFromStream(stream);
  // FLoaded is already set here, so IsLoaded judges the new picture. If that is empty it is
  // dropped, and Current returns to the stored one.
  if (!IsLoaded())
    Unload();
}

void TDedaGraphicImage::Unload() { FLoaded.reset(); }

int TDedaGraphicImage::ImageWidth() { return Current()->Width(); }

int TDedaGraphicImage::ImageHeight() { return Current()->Height(); }

TClass TDedaBitmap::StaticClass() { return DefineDedaClass<TDedaBitmap, TDedaGraphicImage>("TDedaBitmap"); }

TDedaBitmap::TDedaBitmap(TComponent* owner) : TDedaGraphicImage(owner) {}

std::unique_ptr<TGraphic> TDedaBitmap::CreateGraphic() { return std::make_unique<TBitmap>(); }

bool TDedaBitmap::IsLoaded()
{
  auto* bitmap = dynamic_cast<TBitmap*>(Current());
  // Current creates a graphic when there is none, so a pointer alone proves nothing; the content
  // has to be checked.
  return bitmap && !bitmap->Empty();
}

void TDedaBitmap::PrintImage(TBaseReport* report, double left, double top, double right, double bottom)
{
  // The cast relies on CreateGraphic of this class, which makes both the stored and the loaded
  // graphic a TBitmap.
  report->PrintBitmapRect(left, top, right, bottom, static_cast<TBitmap*>(Current()));
}

AnsiString TDedaBitmap::ImageName() { return Translate("Bitmap"); }

AnsiString TDedaBitmap::ImageFilter() { return Translate("Bitmap Files") + " (*.bmp)|*.bmp"; }

TClass TDedaMetaFile::StaticClass() { return DefineDedaClass<TDedaMetaFile, TDedaGraphicImage>("TDedaMetaFile"); }

TDedaMetaFile::TDedaMetaFile(TComponent* owner) : TDedaGraphicImage(owner) {}

std::unique_ptr<TGraphic> TDedaMetaFile::CreateGraphic() { return std::make_unique<TMetafile>(); }

bool TDedaMetaFile::IsLoaded()
{
  auto* metafile = dynamic_cast<TMetafile*>(Current());
  return metafile && !metafile->Empty();
}

void TDedaMetaFile::PrintImage(TBaseReport* report, double left, double top, double right, double bottom)
{
  report->StretchDraw(report->CreateRect(left, top, right, bottom), Current());
}

AnsiString TDedaMetaFile::ImageName() { return Translate("MetaFile"); }

AnsiString TDedaMetaFile::ImageFilter() { return Translate("MetaFile Files") + "(*.emf;*.wmf)|*.emf;*.wmf"; }

// ---- TDedaPageNumInit ----

TClass TDedaPageNumInit::StaticClass()
{
  using C = TDedaPageNumInit;
  return DefineDedaClass<C, TDedaComponent>("TDedaPageNumInit", [](TPropertyBuilder<C>& p) {
    p.Property("InitValue", TypeInfoInteger(), &C::InitValue, &C::InitValue).Default(1);
    p.Property("InitDataView", ClassTypeInfo<TDedaBaseDataView>(), &C::InitDataView, &C::InitDataView);
    p.Property("InitDataField", TypeInfoAnsiString(), &C::InitDataField, &C::InitDataField);
  });
}

TDedaPageNumInit::TDedaPageNumInit(TComponent* owner) : TDedaComponent(owner) {}

void TDedaPageNumInit::PrintSelf(TBaseReport* report)
{
  int value = InitValue;
  if (!InitDataField.empty()) {
    // A data field that yields no number starts at 1 and not at InitValue. A value of 12.7 is cut
    // to 12.
    const double number = StrToFloatDot(NumericFilter(EvaluateDataText(this, InitDataView, InitDataField)), 1);
    // Converting an infinite value or NaN to int is undefined in C++, so these are caught first.
    value = std::isfinite(number) ? static_cast<int>(Trunc(number)) : 1;
  }
  // The offset is the distance from the real page: to start at 1 on page 5 it is -4.
  report->SetPageNumOffset(value - report->CurrentPage());
}

void TDedaPageNumInit::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  if (InitDataView && InitDataView == oldComponent)
    InitDataView = dynamic_cast<TDedaBaseDataView*>(newComponent);
  TDedaComponent::ReplaceReference(oldComponent, newComponent);
}

void InitRvCsStdUnit()
{
  // The flag makes repeated calls harmless, so the procedure is added to the registration list
  // just once.
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvCsStdComponents);
  }
}

}  // namespace ampwise
