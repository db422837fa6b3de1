/*
 * Holds the shared ground of the text engine: unit conversions, lookup tables, global settings,
 * the document header, attribute sets for special text and the message table. The header keeps its
 * sizes in twips as the stored truth and derives the Layout fields from them; most setters write a
 * twips field and end in UpdatePageInfo, which recomputes the layout and then tells the listener,
 * unless an update lock is held. Fonts, colours and tabs live in fixed tables whose slot numbers
 * serve as references, so entries are looked up first and take a free slot only if nothing
 * matches. Messages are read by number and can be exchanged through localisation hooks that a
 * static object chains in at load time.
 */
#include "richtext/model/WPDefs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/Lists.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Conversions

int WPCentimeterToTwips(double cm)
{
  return static_cast<int>(Round(cm * WPTwipsPerCm));
}

// Rounds to whole twips at 1440 to the inch, so 1.5 inch gives 2160.
int WPInchToTwips(double inch)
{
  return static_cast<int>(Round(inch * 1440));
}

// Goes through unrounded twips and rounds once at the end, so the result does not gather the error
// of two roundings.
int WPCentimeterToPixel(double cm, int pixelsPerInch)
{
  return static_cast<int>(Round(cm * WPTwipsPerCm / 1440 * pixelsPerInch));
}

int WPInchToPixel(double inch, int pixelsPerInch)
{
  return static_cast<int>(Round(pixelsPerInch * inch));
}

double WPTwipsToCentimeter(int twips)
{
  return twips / WPTwipsPerCm;
}

// The divisor is written as 1440.0 to keep the division out of integer arithmetic: 720 twips give
// 0.5, not 0.
double WPTwipsToInch(int twips)
{
  return twips / 1440.0;
}

// Only these five fields decide; attributes that differ in another field of TAttr still count as
// equal here.
bool WPSameAttrForOutput(const TAttr& a, const TAttr& b)
{
  return a.Style == b.Style && a.Color == b.Color && a.Background == b.Background && a.Font == b.Font &&
         a.Size == b.Size;
}

// Copies the paragraph's own data but none of its connections. The whole assignment comes first
// and the links are cleared after it; without that the copy would point at the source's lines,
// neighbours, objects and cell.
void WPCopyParagraphRecord(TParagraph& dest, const TParagraph& source)
{
  dest = source;
  dest.FirstLine = nullptr;
  dest.Next = nullptr;
  dest.Prev = nullptr;
  dest.Objects = nullptr;
  dest.Cell = nullptr;
}

// The list items are integers kept in pointer slots, not addresses to follow. The sign of the
// difference gives ascending order: 3 against 7 yields -4.
int WPListIntItemCompare(void* a, void* b)
{
  return static_cast<int>(reinterpret_cast<intptr_t>(a) - reinterpret_cast<intptr_t>(b));
}

// The search starts with par itself, not with its neighbour, and a null par gives false. A
// paragraph counts as visible only when neither of the two hidden properties is present.
bool WPHasNonHiddenTarget(const TParagraph* par, bool forward)
{
  while (par) {
    if (!par->Prop.Contains(paprHidden) && !par->Prop.Contains(papxHidden))
      return true;
    par = forward ? par->Next : par->Prev;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Tables

const std::array<TWPPageDef, 8> WPPageSettings = {{
    {-1, true, 21, 29, "Custom"},
    {1, false, 8.5f, 11, "Letter 8 1/2 x 11 in"},
    {5, false, 8.5f, 14, "Legal 8 1/2 x 14 in"},
    {7, false, 7.25f, 10.5f, "Executive 7.25 x 10.5 in"},
    {8, true, 29.7f, 42, "DIN A3 297 x 420 mm"},
    {9, true, 21, 29.7f, "DIN A4 210 x 297 mm"},
    {11, true, 14.8f, 21, "DIN A5 148 x 210 mm"},
    {70, true, 10.5f, 14.8f, "DIN A6 105 x 148 mm"},
}};

// The values carry red in the lowest byte and blue in the highest, the reverse of HTML notation:
// navy is 0x800000 and red is 0x0000FF.
const std::array<TWPStyleColors, 16> WPSSStyleColors = {{
    {"aqua", 0xFFFF00},   {"navy", 0x800000},  {"black", 0x000000}, {"blue", 0xFF0000},
    {"olive", 0x008080},  {"purple", 0x800080}, {"fuchsia", 0xFF00FF}, {"red", 0x0000FF},
    {"gray", 0x808080},   {"silver", 0xC0C0C0}, {"green", 0x008000}, {"teal", 0x808000},
    {"lime", 0x00FF00},   {"white", 0xFFFFFF}, {"maroon", 0x000080}, {"yellow", 0x00FFFF},
}};

const std::array<const char*, 20> FWPStyleParElementName = {
    "IndentLeft", "IndentRight", "IndentFirst", "SpaceBefore", "MultSpaceBetween", "SpaceBetween", "SpaceAfter",
    "BrdLines",   "BrdWidth",    "BrdColor",    "Align",       "Color",            "Shading",      "Tabs",
    "Number",     "NumLevel",    "IsOutline",   "BrdSpace",    "KeepTogther",      "KeepWithNext"};

const std::array<const char*, 7> FWPStyleAttrElementName = {"Bold", "Italic", "Underline", "Font",
                                                            "Size", "FontColor", "FontBGColor"};

// Runs parallel to FWPStyleAttrElementName: entry i is the lock flag for the element named at i,
// so both lists must be changed together.
const std::array<TOneWrtStyle, 7> WPStyleAttrElementLocking = {
    afsParStyleBold, afsParStyleItalic, afsParStyleUnderline, afsParStyleFont,
    afsParStyleSize, afsParStyleColor,  afsParStyleBGColor};

const std::array<const char*, 10> WPPredefinedFields = {"Title",   "Subject", "Author",  "Keywords", "Operator",
                                                        "DocComm", "Manager", "Company", "Category", "HLinkBase"};

// ---------------------------------------------------------------------------------------------
// Global settings

namespace {

// Marks the codes 0 to 64 except the digits, which takes in control characters, blank, common
// punctuation and '@'. All codes from 'A' (65) up stay false, so '[', '_' and every byte above 127
// count as parts of a word.
std::array<bool, 256> MakeWordDelimiters()
{
  std::array<bool, 256> a{};
  for (int c = 0; c < 65; ++c)
    a[static_cast<size_t>(c)] = !(c >= '0' && c <= '9');
  return a;
}

// Each index maps to itself, so a size stays unchanged until its entry is overwritten.
std::array<int, 256> MakeIdentity()
{
  std::array<int, 256> a{};
  for (int i = 0; i < 256; ++i)
    a[static_cast<size_t>(i)] = i;
  return a;
}

// Entry i has just bit i set. The cast to unsigned comes before the shift so that bit 31 can be
// reached without running into a sign bit.
std::array<uint32_t, 32> MakeTabsRef()
{
  std::array<uint32_t, 32> a{};
  for (int i = 0; i < 32; ++i)
    a[static_cast<size_t>(i)] = uint32_t(1) << i;
  return a;
}

// Returns -1 for anything but a hex digit, which keeps such a character distinct from '0' with its
// value 0.
int HexValue(int c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// Calls value only for hex digits and stores 0 for the other codes. In the two value tables '0'
// and 'g' therefore look alike, and FWPT_IsHexChar has to be asked first when the input may hold
// something else. The index must be an unsigned byte, since a negative char would lie outside the
// array.
template <class T, class F>
std::array<T, 256> MakeHexTable(F value)
{
  std::array<T, 256> a{};
  for (int c = 0; c < 256; ++c)
    a[static_cast<size_t>(c)] = static_cast<T>(HexValue(c) < 0 ? 0 : value(HexValue(c)));
  return a;
}

}  // namespace

int DefaultFontSize = 10;
// Read once during static initialisation; a later change of the locale's separator does not reach
// it.
char DefaultDecimalTabChar = FormatSettings().DecimalSeparator;
AnsiString BulletFont = "WingDings";
// This code is a round bullet only in the Wingdings font and a plain letter l elsewhere, so it
// must be changed together with BulletFont.
char BulletChar = static_cast<char>(108);
int WPInitFontCacheSize = 50;
uint8_t WPEditFieldStart = 0xAB;
uint8_t WPEditFieldEnd = 0xBB;
int WPEditAreaStyle = 7;
TColor wpClWindowText = 0;
TColor wpMisspelledTextColor = 0x0000FF;
int GlobalLanguage = 0;
TWPEditUnit GlobalValueUnit = euCm;
std::array<bool, 256> WPWordDelimiterArray = MakeWordDelimiters();
std::array<int, 256> WPFontSizeTranslation = MakeIdentity();
const std::array<uint32_t, 32> TabsRef = MakeTabsRef();
const std::array<bool, 256> FWPT_IsHexChar = MakeHexTable<bool>([](int) { return 1; });
const std::array<uint8_t, 256> FWPT_HexCharValue = MakeHexTable<uint8_t>([](int v) { return v; });
// Holds the digit already moved to the upper half of a byte, so two lookups and one addition
// decode a pair: "3C" gives 48 + 12 = 60.
const std::array<uint8_t, 256> FWPT_HexCharValueHI = MakeHexTable<uint8_t>([](int v) { return v * 16; });
TDefaultReaderWriter DefaultReaderWriter;
// A replaceable hook that starts with the built-in match, so it can be called without a test as
// long as nobody empties it.
std::function<int(int width, int height, int& index)> WPSelectPaperSize = WPMatchPaperSize;
AnsiString WPPrinterName;
intptr_t WPPrinterHDC = 0;
int PrinterCanvasPX = 0;
int PrinterCanvasPY = 0;
bool FNoPrinterInstalled = false;
bool FWPPrinterCanvasHasHandle = false;
bool WPDontPresetBorder = true;
int WPReaderEXOptions = 0;
bool WPAssignMergePar = false;
bool WPDontWriteSpacing = false;
bool WPDontWriteIndents = false;
bool WPWriteOnlyFirstColor = false;
bool WPLogicalParagraphStartWithSpaces = false;
bool WPDontCheckFontCharsets = false;
bool WPWYSIWYG_GlobalDisable = false;
// Empty until a program sets it; calling an empty std::function throws, so callers have to test it
// first.
std::function<void(TObject* sender, TWPStartSpellcheckMode mode)> WPONStartSpellcheck;
bool WPReadFromFiler = false;
int UnitSelection = 0;
AnsiString WPEditFieldStartAlias;
AnsiString WPEditFieldEndAlias;

// ---------------------------------------------------------------------------------------------
// Document header

namespace {

// Black stands at both ends. The nearest-colour search keeps the first of equally distant entries,
// so with this palette it settles on 0 and not on 15.
constexpr int32_t FixedPalette[16] = {0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x00FFFF, 0xFF00FF,
                                      0x800080, 0x000080, 0x00FF00, 0xFFFF00, 0x808000, 0x800000,
                                      0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000};

// The table mixes units, and the entry's Centimeter flag decides how to read its numbers: a Letter
// width of 8.5 is taken as inches and gives 12240 twips.
int PageTwips(const TWPPageDef& def, double value)
{
  return def.Centimeter ? WPCentimeterToTwips(value) : WPInchToTwips(value);
}

}  // namespace

// Clear does not touch the store and load options, so they get their start values here, and a
// later Clear keeps what the caller has chosen.
TTextHeader::TTextHeader()
{
  Clear();
  StoreOptions = {soAllStylesInCollection, soWordHyperLinkFormat, soWriteObjectsAsRTFBinary};
  LoadOptions = {loAddReadParagraphStyles, loOverwriteParagraphStyleAttr};
}

TTextHeader::~TTextHeader()
{
  RemoveAllTabs();
}

// Brings fonts, page layout and palette back to the defaults without calling OnPageChange. Font 0
// is kept, because it is the entry AddFontNameCharset falls back to. For the others an empty name
// is enough to mark the slot as free, since charset and family are written anew when the slot is
// taken.
void TTextHeader::Clear()
{
  for (int i = 1; i < WPFontTableSize; ++i)
    FFonts[static_cast<size_t>(i)].Name.clear();
  for (int i = 0; i < WPTabCount; ++i)
    FTabOrder[static_cast<size_t>(i)] = i;
  // Leaves at least 100 twips of text between the margins: with margins of 1440 each, a default
  // width below 2980 is raised to 2980. The default itself is changed, not just the page made from
  // it.
  if (DefaultPageWidth < DefaultLeftMargin + DefaultRightMargin + 100)
    DefaultPageWidth = DefaultLeftMargin + DefaultRightMargin + 100;
  if (DefaultPageHeight < DefaultTopMargin + DefaultBottomMargin + 100)
    DefaultPageHeight = DefaultTopMargin + DefaultBottomMargin + 100;
  FLogPageWidth = DefaultPageWidth;
  FLogPageHeight = DefaultPageHeight;
  FLeftMargin = DefaultLeftMargin;
  FRightMargin = DefaultRightMargin;
  FTopMargin = DefaultTopMargin;
  FBottomMargin = DefaultBottomMargin;
  FMarginHeader = DefaultMarginHeader;
  FMarginFooter = DefaultMarginFooter;
  // The flag must be false before SwapLayout, which toggles it. The default sizes are those of the
  // upright page, and the swap turns them.
  FLandscape = false;
  if (DefaultLandscape)
    SwapLayout();
  // Needed for the upright page, where SwapLayout has not run; for landscape it merely repeats the
  // same result.
  RecalcLayout();
  Palette = {};
  for (int i = 0; i < 16; ++i) {
    TWPPaletteEntry& e = Palette[static_cast<size_t>(i)];
    e.Red = GetRValue(FixedPalette[i]);
    e.Green = GetGValue(FixedPalette[i]);
    e.Blue = GetBValue(FixedPalette[i]);
    e.Used = true;
  }
  // A tab distance set earlier survives Clear; only a missing one becomes 720 twips, half an inch.
  if (FTabDefault == 0)
    FTabDefault = 720;
  DefaultTabKind = tkLeft;
}

// Takes over options, fonts, tabs and layout from another header. A source of a different type is
// handed to TPersistent.
void TTextHeader::Assign(const TPersistent* source)
{
  const auto* other = dynamic_cast<const TTextHeader*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Has to come before Clear, which would otherwise wipe the fonts that are about to be copied.
  if (other == this)
    return;
  HTMLStoreOptions = other->HTMLStoreOptions;
  StoreOptions = other->StoreOptions;
  LoadOptions = other->LoadOptions;
  Clear();
  // Only named fonts are copied, each to the same slot, so font numbers used in the text stay
  // valid. If the source has no font 0, this header keeps its own.
  for (int i = 0; i < WPFontTableSize; ++i)
    if (!other->FFonts[static_cast<size_t>(i)].Name.empty())
      FFonts[static_cast<size_t>(i)] = other->FFonts[static_cast<size_t>(i)];
  // Entries and order go together: FTabOrder holds slot numbers that are sorted for just these
  // positions.
  FTabs = other->FTabs;
  FTabOrder = other->FTabOrder;
  // Comes last because it ends in UpdatePageInfo, so a listener finds fonts and tabs already in
  // place.
  CopyLayoutData(*other);
}

void TTextHeader::CopyLayoutData(const TTextHeader& source)
{
  Palette = source.Palette;
  FLogPageWidth = source.FLogPageWidth;
  FLogPageHeight = source.FLogPageHeight;
  FLeftMargin = source.FLeftMargin;
  FRightMargin = source.FRightMargin;
  FTopMargin = source.FTopMargin;
  FBottomMargin = source.FBottomMargin;
  FTabDefault = source.FTabDefault;
  FMarginHeader = source.FMarginHeader;
  FMarginFooter = source.FMarginFooter;
  FLandscape = source.FLandscape;
  FMarginMirror = source.FMarginMirror;
  DefaultPageWidth = source.DefaultPageWidth;
  DefaultPageHeight = source.DefaultPageHeight;
  DefaultTopMargin = source.DefaultTopMargin;
  DefaultBottomMargin = source.DefaultBottomMargin;
  DefaultLeftMargin = source.DefaultLeftMargin;
  DefaultRightMargin = source.DefaultRightMargin;
  DefaultMarginHeader = source.DefaultMarginHeader;
  DefaultMarginFooter = source.DefaultMarginFooter;
  // Computed with this header's own resolution instead of being copied, as the two headers may use
  // different ones. The other Layout fields follow in UpdatePageInfo for the same reason.
  LayoutTabDefault = ToLayoutX(FTabDefault);
  PrintHeaderFooterInPageMargins = source.PrintHeaderFooterInPageMargins;
  UpdatePageInfo();
}

// The lock is a flag and not a counter, so one call ends it however often it was set. The listener
// is told even if nothing has changed meanwhile.
void TTextHeader::EndUpdate()
{
  FUpdateLock = false;
  UpdatePageInfo();
}

// While the lock is held, nothing is recomputed either, so the Layout fields can lag behind the
// twips fields until EndUpdate.
void TTextHeader::UpdatePageInfo()
{
  if (FUpdateLock)
    return;
  // Must precede the callback, which may read the Layout fields.
  RecalcLayout();
  if (OnPageChange)
    OnPageChange(true);
}

// MulDiv multiplies in a wider type and rounds to nearest, so large positions do not overflow. At
// a resolution of 96, 720 twips become 48.
int TTextHeader::ToLayoutX(int twips) const
{
  return MulDiv(twips, LayoutResX, 1440);
}

// Derives the Layout fields for page, margins and text area from the twips fields. It does not
// notify, and LayoutTabDefault is not among its results, so whoever changes the tab distance must
// set that one.
void TTextHeader::RecalcLayout()
{
  // The minimum is written back into the stored margin, so a smaller value set by a caller is lost
  // and not just ignored in the layout.
  if (FMarginHeader < 254)
    FMarginHeader = 254;
  if (FMarginFooter < 254)
    FMarginFooter = 254;
  // The page sizes are already swapped in landscape, so the resolutions change places too and each
  // one stays with the paper edge it belongs to.
  const int resX = FLandscape ? LayoutResY : LayoutResX;
  const int resY = FLandscape ? LayoutResX : LayoutResY;
  LayoutPageWidth = MulDiv(FLogPageWidth, resX, 1440);
  LayoutPageHeight = MulDiv(FLogPageHeight, resY, 1440);
  LayoutLeftMargin = MulDiv(FLeftMargin, resX, 1440);
  LayoutRightMargin = MulDiv(FRightMargin, resX, 1440);
  LayoutTopMargin = MulDiv(FTopMargin, resY, 1440);
  LayoutBottomMargin = MulDiv(FBottomMargin, resY, 1440);
  LayoutMarginHeader = MulDiv(FMarginHeader, resY, 1440);
  LayoutMarginFooter = MulDiv(FMarginFooter, resY, 1440);
  LayoutTextWidth = LayoutPageWidth - LayoutLeftMargin - LayoutRightMargin;
  LayoutTextHeight = LayoutPageHeight - LayoutTopMargin - LayoutBottomMargin;
}

// Turns the page by exchanging the twips sizes: 12240 x 15840 becomes 15840 x 12240. The four
// margins stay where they are. Since it toggles, a second call undoes the first.
void TTextHeader::SwapLayout()
{
  std::swap(FLogPageWidth, FLogPageHeight);
  FLandscape = !FLandscape;
  RecalcLayout();
}

void TTextHeader::SetLandscape(bool value)
{
  if (value != FLandscape) {
    // Recomputes the layout even under an update lock; the call after it adds the notification.
    SwapLayout();
    UpdatePageInfo();
  }
}

// The value means the width of the upright sheet. In landscape the fields are swapped, so it goes
// into FLogPageHeight; SetLogPageWidth, in contrast, writes its field whatever the orientation.
void TTextHeader::SetPageWidth(int value)
{
  (FLandscape ? FLogPageHeight : FLogPageWidth) = value;
  FDefaultPageSize = wp_Custom;
  UpdatePageInfo();
}

void TTextHeader::SetPageHeight(int value)
{
  (FLandscape ? FLogPageWidth : FLogPageHeight) = value;
  FDefaultPageSize = wp_Custom;
  UpdatePageInfo();
}

void TTextHeader::SetLogPageWidth(int value)
{
  FLogPageWidth = value;
  UpdatePageInfo();
}

void TTextHeader::SetLogPageHeight(int value)
{
  FLogPageHeight = value;
  UpdatePageInfo();
}

void TTextHeader::SetLeftMargin(int value)
{
  FLeftMargin = value;
  UpdatePageInfo();
}

void TTextHeader::SetRightMargin(int value)
{
  FRightMargin = value;
  UpdatePageInfo();
}

void TTextHeader::SetTopMargin(int value)
{
  FTopMargin = value;
  UpdatePageInfo();
}

void TTextHeader::SetBottomMargin(int value)
{
  FBottomMargin = value;
  UpdatePageInfo();
}

// The layout sums do not depend on this flag; the call is there for the notification.
void TTextHeader::SetMarginMirror(bool value)
{
  FMarginMirror = value;
  UpdatePageInfo();
}

// Changes only the defaults, which the current page ignores until the next Clear. The enum value
// is used as an index, so its order must match WPPageSettings; wp_Custom is recorded and leaves
// the sizes alone.
void TTextHeader::SetDefaultPageSize(TWPPageSettings value)
{
  if (value != wp_Custom) {
    const TWPPageDef& def = WPPageSettings[static_cast<size_t>(value)];
    DefaultPageWidth = PageTwips(def, def.Width);
    DefaultPageHeight = PageTwips(def, def.Height);
  }
  FDefaultPageSize = value;
}

void TTextHeader::SetPageSize(TWPPageSettings value)
{
  if (value != wp_Custom) {
    const TWPPageDef& def = WPPageSettings[static_cast<size_t>(value)];
    // Each of the two setters notifies by itself, so outside an update lock a listener runs first
    // with the new width and the old height. Both also set FDefaultPageSize to wp_Custom.
    SetPageWidth(PageTwips(def, def.Width));
    SetPageHeight(PageTwips(def, def.Height));
  }
  FPageSize = value;
}

void TTextHeader::SetTabDefault(int value)
{
  FTabDefault = value;
  // RecalcLayout does not cover this field, so it is set here, before the listener is called and
  // even under a lock.
  LayoutTabDefault = ToLayoutX(value);
  UpdatePageInfo();
}

// Returns the slot of a font and adds it if needed. Names are compared without case, and a charset
// of -1 on either side matches any other. A name stored with charset 0 and asked for with 2 gets a
// second entry, unless WPDontCheckFontCharsets is set. When the table is full, the result is 0,
// the font that Clear keeps.
int TTextHeader::AddFontNameCharset(std::string_view name, int charset)
{
  for (int i = 0; i < WPFontTableSize; ++i) {
    const TWPFontEntry& e = FFonts[static_cast<size_t>(i)];
    if (e.Name.empty() || !SameText(e.Name, name))
      continue;
    if (WPDontCheckFontCharsets || e.Charset == charset || e.Charset == -1 || charset == -1)
      return i;
  }
  for (int i = 0; i < WPFontTableSize; ++i) {
    TWPFontEntry& e = FFonts[static_cast<size_t>(i)];
    if (!e.Name.empty())
      continue;
    e.Name = AnsiString(name);
    e.PitchAndFamily = 0;
    // The three symbol fonts get charset 2, the Windows symbol charset, whatever the caller
    // passed.
    e.Charset = SameText(name, "wingdings") || SameText(name, "webdings") || SameText(name, "symbol") ? 2 : charset;
    return i;
  }
  return 0;
}

// Looks up without adding and returns -1 when nothing fits. Entries flagged in exact must agree in
// both charset and family; the others are matched more loosely. The first fitting slot wins.
int TTextHeader::FindFontEntry(std::string_view name, int charset, uint8_t pitchAndFamily,
                               const std::array<bool, 256>* exact, bool sameCharset) const
{
  for (int i = 0; i < WPFontTableSize; ++i) {
    const TWPFontEntry& e = FFonts[static_cast<size_t>(i)];
    if (e.Name.empty() || !SameText(e.Name, name))
      continue;
    if (WPDontCheckFontCharsets)
      return i;
    // No charset and the ANSI one are one in RTF (a font without one is written as ANSI).
    const bool sameAnsi = std::max(e.Charset, 0) == std::max(charset, 0);
    if (exact && (*exact)[static_cast<size_t>(i)]) {
      if (sameAnsi && e.PitchAndFamily == pitchAndFamily)
        return i;
      // A flagged entry that differs is passed over and does not end the search, since a later
      // slot can hold the same name with other values.
      continue;
    }
    // An entry without a charset accepts any request unless sameCharset forbids it. The reverse
    // does not hold: a request with -1 counts as ANSI and so does not match an entry with charset
    // 2.
    const bool charsetAgrees = sameAnsi || (e.Charset < 0 && !sameCharset);
    // A family of 0 means unspecified, on either side.
    const bool familyAgrees = e.PitchAndFamily == pitchAndFamily || e.PitchAndFamily == 0 || pitchAndFamily == 0;
    if (charsetAgrees && familyAgrees)
      return i;
  }
  return -1;
}

// Takes a free slot without looking for the name, so calling it twice gives two entries;
// FindFontEntry is the place to check first. Unlike AddFontNameCharset it keeps a given charset
// even for symbol fonts and reports a full table with -1.
int TTextHeader::NewFontEntry(std::string_view name, int charset, uint8_t pitchAndFamily)
{
  for (int i = 0; i < WPFontTableSize; ++i) {
    TWPFontEntry& e = FFonts[static_cast<size_t>(i)];
    if (!e.Name.empty())
      continue;
    e.Name = AnsiString(name);
    e.PitchAndFamily = pitchAndFamily;
    const bool symbol = SameText(name, "wingdings") || SameText(name, "webdings") || SameText(name, "symbol");
    e.Charset = charset < 0 && symbol ? 2 : charset;
    return i;
  }
  return -1;
}

void TTextHeader::SetFontCharset(int index, int charset)
{
  // A negative index would lie outside the table as well as one of 255 or more.
  if (index >= 0 && index < WPFontTableSize)
    FFonts[static_cast<size_t>(index)].Charset = charset;
}

void TTextHeader::SetFontPitchAndFamily(int index, uint8_t value)
{
  if (index >= 0 && index < WPFontTableSize)
    FFonts[static_cast<size_t>(index)].PitchAndFamily = value;
}

// Finds or makes a palette entry for a colour. On success index is usable and true is returned; on
// failure index names the nearest entry, or is -1 if none was considered.
bool TTextHeader::FindMatchingColor(TColor color, bool use256, bool /*unused*/, int& index)
{
  index = -1;
  // Black and the window text colour are entry 0 by definition and need no search.
  if (color == 0 || color == wpClWindowText) {
    index = 0;
    return true;
  }
  const int last = use256 ? 255 : 15;
  const int32_t rgb = ColorToRGB(color);
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  bool anyFree = false;
  int best = -1;
  int bestDistance = 0;
  for (int i = 0; i <= last; ++i) {
    const TWPPaletteEntry& e = Palette[static_cast<size_t>(i)];
    // With 256 colours the first 16 entries count even if they are not marked as used; with 16
    // colours only marked ones do.
    const bool considered = use256 ? (i < 16 || e.Used) : e.Used;
    if (!considered) {
      anyFree = true;
      continue;
    }
    const int dr = e.Red - r, dg = e.Green - g, db = e.Blue - b;
    // Squared distance in RGB: 240 red against 255 red gives 15 * 15 = 225.
    const int distance = dr * dr + dg * dg + db * db;
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0)
        break;
    }
  }
  // Up to 256, a difference of 16 in a single channel, the nearest entry is good enough, and red
  // 240 is served by red 255. A difference of 17 gives 289 and asks for a new entry while some
  // slot is free. Without one, the nearest is taken however far off it is.
  if (best >= 0 && (!anyFree || bestDistance <= 256)) {
    Palette[static_cast<size_t>(best)].Used = true;
    index = best;
    return true;
  }
  // New colours go behind the fixed ones; with 256 colours the first slot handed out is 17.
  for (int i = use256 ? 17 : 1; i <= last; ++i) {
    TWPPaletteEntry& e = Palette[static_cast<size_t>(i)];
    if (!e.Used) {
      e.Red = static_cast<uint8_t>(r);
      e.Green = static_cast<uint8_t>(g);
      e.Blue = static_cast<uint8_t>(b);
      e.Used = true;
      index = i;
      return true;
    }
  }
  index = best;
  return false;
}

// A failed search gives 0, the black entry; the nearest match left in index is not used.
int TTextHeader::AddColor(TColor color)
{
  int index = 0;
  return FindMatchingColor(color, true, false, index) ? index : 0;
}

// Rounds a position to the grid of the unit in use. With a grid of 100, 130 becomes 100 and 160
// becomes 200. A resolution or grid of 0 leaves x as it is, which also avoids a division by zero
// below.
int TTextHeader::RoundTwips(int x) const
{
  if (!RoundTabs || LayoutResX <= 0)
    return x;
  const int g = UsedUnit == UnitCm ? RoundTabsDivForCm : RoundTabsDivForInch;
  if (g == 0)
    return x;
  // Plain rounding would send the lower half of the first step to 0. Setting g + 1 makes the
  // remainder step below yield exactly g, so 20 becomes 100 on a grid of 100.
  if (x >= 5 && x < g)
    x = g + 1;
  else
    x += g / 2;
  x -= x % g;
  const int textWidth = FLogPageWidth - FLeftMargin - FRightMargin;
  // A position within one grid step of the right text edge lands on the edge itself, although that
  // need not be a multiple of the grid.
  if (std::abs(x - textWidth) <= g)
    return textWidth;
  return x;
}

// The first pass looks for the exact position, the second for the rounded one, unless ExactTab is
// set. x is a reference on purpose: after a miss it holds the rounded position, which InternAddTab
// then stores. A negative leader matches every leader.
int TTextHeader::FindTab(int& x, TTabKind kind, int leader) const
{
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < WPTabCount; ++i) {
      const TWPTabEntry& t = FTabs[static_cast<size_t>(i)];
      if (t.Pos == x && (kind == tkAll || t.Kind == kind) && (leader < 0 || t.Leader == leader))
        return i;
    }
    if (pass == 0) {
      if (ExactTab)
        break;
      x = RoundTwips(x);
    }
  }
  return -1;
}

// Works like FindTab but accepts only tabs whose bit is set in tabBits, and leaves the caller's x
// unchanged. Slot numbers have to stay below 64 to fit the mask.
int TTextHeader::FindMatchingTab(int x, TTabKind kind, uint64_t tabBits) const
{
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < WPTabCount; ++i) {
      const TWPTabEntry& t = FTabs[static_cast<size_t>(i)];
      if ((tabBits >> i & 1) && t.Pos == x && (kind == tkAll || t.Kind == kind))
        return i;
    }
    if (pass == 0) {
      if (ExactTab)
        break;
      x = RoundTwips(x);
    }
  }
  return -1;
}

// Position 0 marks a free slot, which is why InternAddTab refuses positions of 0 and below.
int TTextHeader::FindFreeTab() const
{
  for (int i = 0; i < WPTabCount; ++i)
    if (FTabs[static_cast<size_t>(i)].Pos == 0)
      return i;
  return -1;
}

// Leaves just the bit of this tab in TabBitsScratch, or 0 if it failed. ExactTab is valid for one
// call and is reset here whether or not the tab was added.
int TTextHeader::AddTab(int x, TTabKind kind, TTabLeader leader)
{
  TabBitsScratch = 0;
  const int result = InternAddTab(x, kind, leader);
  ExactTab = false;
  return result;
}

// Adds its bit to TabBitsScratch without clearing it, so several calls in a row collect a set.
// Returns the slot of an equal tab if there is one, else that of a new one, or -1.
int TTextHeader::InternAddTab(int x, TTabKind kind, TTabLeader leader)
{
  if (x <= 0)
    return -1;
  const int found = FindTab(x, kind, leader);
  if (found >= 0) {
    TabBitsScratch |= uint64_t(1) << found;
    return found;
  }
  int free = FindFreeTab();
  // A full table gives the hook one chance to release slots; the search is repeated once and then
  // given up.
  if (free < 0 && OnTabOverflow) {
    OnTabOverflow();
    free = FindFreeTab();
  }
  if (free < 0)
    return -1;
  TWPTabEntry& t = FTabs[static_cast<size_t>(free)];
  t.Pos = x;
  t.LayoutPos = ToLayoutX(x);
  // tkAll is a search value and no real kind, so a new tab gets the default kind instead.
  t.Kind = kind == tkAll ? DefaultTabKind : kind;
  t.Leader = leader;
  TabBitsScratch |= uint64_t(1) << free;
  SortTabs();
  return free;
}

// Empties the slot and leaves its bit in TabBitsScratch, which tells the caller which slot was
// freed. If no tab matches, the scratch stays 0.
void TTextHeader::RemoveTab(int x, TTabKind kind)
{
  TabBitsScratch = 0;
  const int found = FindTab(x, kind);
  if (found < 0)
    return;
  FTabs[static_cast<size_t>(found)] = TWPTabEntry();
  TabBitsScratch |= uint64_t(1) << found;
}

void TTextHeader::RemoveAllTabs()
{
  FTabs.fill(TWPTabEntry());
  for (int i = 0; i < WPTabCount; ++i)
    FTabOrder[static_cast<size_t>(i)] = i;
}

void TTextHeader::AllTabs()
{
  TabBitsScratch = 0;
  for (int i = 0; i < WPTabCount; ++i)
    if (FTabs[static_cast<size_t>(i)].Pos != 0)
      TabBitsScratch |= uint64_t(1) << i;
}

// Sorts the slot numbers in FTabOrder, never the entries, so tab bits kept elsewhere stay valid.
// Positions 1440, 0 and 720 in the first three slots put slot 2 before slot 0, and slot 1 goes
// behind with the other free ones.
void TTextHeader::SortTabs()
{
  for (int i = 0; i < WPTabCount; ++i)
    FTabOrder[static_cast<size_t>(i)] = i;
  auto key = [this](int i) {
    const int pos = FTabs[static_cast<size_t>(i)].Pos;
    // Free slots get a key above real positions and so gather at the end.
    return pos == 0 ? 0xFFFFFF : pos;
  };
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < WPTabCount; ++i) {
      // Strictly greater: swapping equal keys would keep the loop running for ever.
      if (key(FTabOrder[static_cast<size_t>(i)]) > key(FTabOrder[static_cast<size_t>(i + 1)])) {
        std::swap(FTabOrder[static_cast<size_t>(i)], FTabOrder[static_cast<size_t>(i + 1)]);
        swapped = true;
      }
    }
  }
}

// Converts the stored twips again, for use after the resolution has changed. The text size is
// converted as one difference here, while RecalcLayout subtracts rounded parts, so the two can
// differ by a unit.
void TTextHeader::ReCalculateTabs()
{
  LayoutTabDefault = ToLayoutX(FTabDefault);
  for (TWPTabEntry& t : FTabs)
    t.LayoutPos = ToLayoutX(t.Pos);
  LayoutTextWidth = MulDiv(FLogPageWidth - FLeftMargin - FRightMargin, LayoutResX, 1440);
  LayoutTextHeight = MulDiv(FLogPageHeight - FTopMargin - FBottomMargin, LayoutResY, 1440);
}

// ---------------------------------------------------------------------------------------------
// Special-text attributes

TCharacterAttr::TCharacterAttr(TOneWrtStyle kind) : FKind(kind) {}

// Passes a set with only this object's kind, so the receiver can limit its work to text of that
// kind. The flag says whether lines must be formatted again or a repaint will do.
void TCharacterAttr::Notify(bool reformat)
{
  if (OnChange)
    OnChange(WrtStyle{FKind}, reformat);
}

void TCharacterAttr::SetHidden(bool value)
{
  if (FHidden != value) {
    FHidden = value;
    // Hiding or showing characters changes the line breaks, hence the reformat; the colour and
    // underline setters pass false.
    Notify(true);
  }
}

void TCharacterAttr::SetDoubleUnderline(bool value)
{
  if (FDoubleUnderline == value)
    return;
  FDoubleUnderline = value;
  // A double underline needs the underline switched on. The field is written directly, so there is
  // one notification, and switching off leaves the underline on.
  if (value)
    FUnderline = tsTRUE;
  Notify(false);
}

void TCharacterAttr::SetUseUnderlineColor(bool value)
{
  if (FUseUnderlineColor == value)
    return;
  FUseUnderlineColor = value;
  // Without an underline its colour cannot be seen, so no notification is needed.
  if (FUnderline == tsTRUE)
    Notify(false);
}

// Setting a new colour also switches its use on. If the value equals the one held, nothing happens
// at all, and use keeps its state.
void TCharacterAttr::SetColor(TColor& field, bool& use, TColor value)
{
  if (field == value)
    return;
  field = value;
  use = true;
  Notify(false);
}

// Does not compare and does not notify; it just stores the colour and marks the hot style as
// active.
void TCharacterAttr::SetHotColor(TColor& field, bool& use, TColor value)
{
  field = value;
  use = true;
  FHotStyleIsActive = true;
}

// Popup and outline bring their own effect colour and activate the hot style. Other values leave
// both the colour and the active flag as they were.
void TCharacterAttr::SetHotEffect(TWPTextEffect value)
{
  FHotEffect = value;
  if (value == wpeffPopup)
    FHotEffectColor = clBtnFace;
  else if (value == wpeffOutline)
    FHotEffectColor = 0x00FFFF;
  if (value == wpeffPopup || value == wpeffOutline)
    FHotStyleIsActive = true;
}

// Writes the fields directly, so OnChange is not called and the caller has to trigger any update.
// FKind is kept: the object takes over the look, not the role of the source.
void TCharacterAttr::Assign(const TPersistent* source)
{
  const auto* other = dynamic_cast<const TCharacterAttr*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  FBold = other->FBold;
  FItalic = other->FItalic;
  FUnderline = other->FUnderline;
  FStrikeOut = other->FStrikeOut;
  FSuperScript = other->FSuperScript;
  FSubScript = other->FSubScript;
  FHidden = other->FHidden;
  FUseUnderlineColor = other->FUseUnderlineColor;
  FUseTextColor = other->FUseTextColor;
  FUseBackgroundColor = other->FUseBackgroundColor;
  FUnderlineColor = other->FUnderlineColor;
  FTextColor = other->FTextColor;
  FBackgroundColor = other->FBackgroundColor;
  FHotUnderlineColor = other->FHotUnderlineColor;
  FHotBackgroundColor = other->FHotBackgroundColor;
  FHotTextColor = other->FHotTextColor;
  FUseHotUnderlineColor = other->FUseHotUnderlineColor;
  FUseHotBackgroundColor = other->FUseHotBackgroundColor;
  FUseHotTextColor = other->FUseHotTextColor;
  FHotUnderline = other->FHotUnderline;
  FHotStyleIsActive = other->FHotStyleIsActive;
  FAlsoUseForPrintout = other->FAlsoUseForPrintout;
}

// ---------------------------------------------------------------------------------------------
// Message table

std::array<AnsiString, WPVCLStringCount> FWPVCLStrings = {
    "INCH",
    "Inch",
    "Cm",
    "",
    "0",
    "RTF files (*.rtf)|*.RTF",
    "HTML files (*.htm,*.html)|*.HTM;*.HTML",
    "Text files (*.txt)|*.TXT",
    "XML files (*.xml)|*.XML",
    "Stylesheets files (*.CSS)|*.CSS",
    "All files (*.*)|*.*",
    "RTF files (*.rtf)|*.RTF|HTML files (*.htm,*.html)|*.HTM;*.HTML|Text files (*.txt)|*.TXT|All files (*.*)|*.*",
    "Do you want to abort operation?",
    "Ready",
    "reading ...",
    "writing ...",
    "formatting ...",
    "formatting ...",
    "initialize memory",
    "no text selected",
    "RICH",
    "PLAIN",
    "Internal Error",
    "Delete all tab stops?",
    "Graphic Files (*.BMP,*.WMF)|*.BMP;*.WMF",
    "Graphic Files (*.BMP,*.WMF,*.JPG,*.GIF)|*.BMP;*.WMF;*.JPG;*.GIF",
    "Textfiles (*.TXT)|*.TXT",
    "Cannot use other objects than of type TWPObject.",
    "Graphic support was not linked. Please include unit WPEmOBJ to project.",
    "Delete the object",
    "Insert new object",
    "Save changed text?",
    "Discard changes?",
    "Cannot rename file %s!",
    "Cannot write to file %s!",
    "Error occured when reading file %s!",
    "property NextToolBar was used recursively",
    "Wrong ScreenResMode in object ",
    "Text not found",
    "Insertpoint not defined. Provide tag or fieldname",
    "This property is not yet supported",
    "Please use only bitmaps",
    "cannot append text to <self>",
    "All colors in palette in use",
    "Text-Writer class not found ",
    "Text-Reader class not found ",
    "Wrong Arguments!",
    "Incorrect IO Class :",
    "Mode not supported",
    "",
    "Changes",
    "Input",
    "Delete",
    "Attribute Modification",
    "Indent Modification",
    "Spacing Modification",
    "Alignment Modification",  // the word whole, in line with the other "... Modification" texts
    "Tabs Modification",
    "Border Modification",
    "Deletion",
    "Drag and Drop",
    "Paste",
    "Change Table",
    "Change Graphic",
    "Change Code",
    "Update Style",
    "Change Template",
    "Insert Bookmark",
    "Insert Hyperlink",
    "Insert Field",
    "Left",
    "Center",
    "Right",
    "Justified",
    "Yes",
    "No",
    "Left",
    "Right",
    "Center",
    "Decimal",
    "multiple",
    "at least",
    "exactly",
    "Custom Size",
    "File has wrong format!",
    "Error in Report Template!",
};

namespace {

// Must follow the order of TWPVCLString and of FWPVCLStrings, as all three are joined by index
// alone. These names become the localisation keys, so renaming one cuts it off from texts already
// saved.
const std::array<const char*, WPVCLStringCount> VCLStringNames = {
    "meDefaultUnit_INCH_or_CM",
    "meUnitInch",
    "meUnitCm",
    "meDecimalSeperator",
    "meDefaultCharSet",
    "meFilterRTF",
    "meFilterHTML",
    "meFilterTXT",
    "meFilterXML",
    "meFilterCSS",
    "meFilterALL",
    "meFilter",
    "meUserCancel",
    "meReady",
    "meReading",
    "meWriting",
    "meFormatA",
    "meFormatB",
    "meClearMemory",
    "meNoSelection",
    "meRichText",
    "mePlainText",
    "meSysError",
    "meClearTabs",
    "meObjGraphicFilter",
    "meObjGraphicFilterExt",
    "meObjTextFilter",
    "meObjNotSupported",
    "meObjGraphicNotLinked",
    "meObjDelete",
    "meObjInsert",
    "meSaveChangedText",
    "meClearChangedText",
    "meCannotRenameFile",
    "meErrorWriteToFile",
    "meErrorReadingFile",
    "meRecursiveToolbarUsage",
    "meWrongScreenmode",
    "meTextNotFound",
    "meUndefinedInsertpoint",
    "meNotSupportedProperty",
    "meUseOnlyBitmaps",
    "meWrongUsageOfFastAppend",
    "mePaletteCompletelyUsed",
    "meWriterClassNotFound",
    "meReaderClassNotFound",
    "meWrongArgumentError",
    "meIOClassError",
    "meNotSupportedError",
    "meutNone",
    "meutAny",
    "meutInput",
    "meutDeleteText",
    "meutChangeAttributes",
    "meutChangeIndent",
    "meutChangeSpacing",
    "meutChangeAlignment",
    "meutChangeTabs",
    "meutChangeBorder",
    "meutDeleteSelection",
    "meutDragAndDrop",
    "meutPaste",
    "meutChangeTable",
    "meutChangeGraphic",
    "meutChangeCode",
    "meutUpdateStyle",
    "meutChangeTemplate",
    "meutInsertBookmark",
    "meutInsertHyperlink",
    "meutInsertField",
    "meDiaAlLeft",
    "meDiaAlCenter",
    "meDiaAlRight",
    "meDiaAlJustified",
    "meDiaYes",
    "meDiaNo",
    "meTkLeft",
    "meTkCenter",
    "meTkRight",
    "meTkDecimal",
    "meSpacingMultiple",
    "meSpacingAtLeast",
    "meSpacingExact",
    "mePaperCustom",
    "meWrongFormat",
    "meReportTemplateErr"};

}  // namespace

const char* WPVCLStringName(TWPVCLString id)
{
  return VCLStringNames.at(static_cast<size_t>(id));
}

// An id outside the table throws std::out_of_range, while the overload for plain numbers returns
// an empty text.
AnsiString WPLoadStr(TWPVCLString id)
{
  return FWPVCLStrings.at(static_cast<size_t>(id));
}

AnsiString WPLoadStr(int id)
{
  if (id < 0 || id >= WPVCLStringCount)
    return AnsiString();
  return FWPVCLStrings[static_cast<size_t>(id)];
}

// The text is fetched at each call, so it follows a language change. Kinds without a case of their
// own get the general text of meutAny.
AnsiString WPUndoString(TWPUndoKind kind)
{
  switch (kind) {
  case wputNone: return WPLoadStr(meutNone);
  case wputInput: return WPLoadStr(meutInput);
  case wputDeleteText: return WPLoadStr(meutDeleteText);
  case wputChangeAttributes: return WPLoadStr(meutChangeAttributes);
  case wputChangeIndent: return WPLoadStr(meutChangeIndent);
  case wputChangeSpacing: return WPLoadStr(meutChangeSpacing);
  case wputChangeAlignment: return WPLoadStr(meutChangeAlignment);
  case wputChangeTabs: return WPLoadStr(meutChangeTabs);
  case wputChangeBorder: return WPLoadStr(meutChangeBorder);
  case wputDeleteSelection: return WPLoadStr(meutDeleteSelection);
  case wputDragAndDrop: return WPLoadStr(meutDragAndDrop);
  case wputPaste: return WPLoadStr(meutPaste);
  // Inserting, changing and deleting an object share one text.
  case wputInsertObject:
  case wputChangeObject:
  case wputDeleteObject: return WPLoadStr(meutChangeGraphic);
  case wputChangeTable: return WPLoadStr(meutChangeTable);
  case wputChangeStyleSheet: return WPLoadStr(meutUpdateStyle);
  default: return WPLoadStr(meutAny);
  }
}

std::function<void()> WPLocalSaveVCLStrings;
std::function<void()> WPLocalLoadVCLStrings;
std::function<void(const AnsiString& key, const AnsiString& text, int value)> WPLangSaveString;
std::function<bool(const AnsiString& key, AnsiString& text, int& value)> WPLangLoadString;

namespace {

// The id is not checked here, so callers must keep it within the table. The entry for meReady gets
// the key "WPString/meReady".
AnsiString LocalisationKey(int id)
{
  return AnsiString("WPString/") + VCLStringNames[static_cast<size_t>(id)];
}

// Chains the message table into the localisation hooks while the library is loaded.
class TMessageTableLocalisation {
public:
  // Remembers the hooks found and installs its own in front of them. Each lambda holds its own
  // copy of the earlier hook, so the chain does not depend on this object's members.
  TMessageTableLocalisation()
  {
    FPreviousSave = WPLocalSaveVCLStrings;
    FPreviousLoad = WPLocalLoadVCLStrings;
    WPLocalSaveVCLStrings = [save = FPreviousSave] {
      if (WPLangSaveString)
        for (int id = 0; id < WPVCLStringCount; ++id)
          WPLangSaveString(LocalisationKey(id), FWPVCLStrings[static_cast<size_t>(id)], 0);
      if (save)
        save();
    };
    WPLocalLoadVCLStrings = [load = FPreviousLoad] {
      if (WPLangLoadString) {
        for (int id = 0; id < WPVCLStringCount; ++id) {
          AnsiString text;
          int value = 0;
          // A text is replaced only when the hook reports success; otherwise the built-in one
          // stays.
          if (WPLangLoadString(LocalisationKey(id), text, value))
            FWPVCLStrings[static_cast<size_t>(id)] = text;
        }
      }
      // The first message doubles as the unit setting and is read after the texts are loaded. The
      // built-in value is "INCH", so running this hook without a translation also switches to
      // inches. Any other word leaves the unit alone.
      if (SameText(FWPVCLStrings[meDefaultUnit_INCH_or_CM], "INCH"))
        GlobalValueUnit = euInch;
      else if (SameText(FWPVCLStrings[meDefaultUnit_INCH_or_CM], "CM"))
        GlobalValueUnit = euCm;
      if (load)
        load();
    };
  }
  // Puts back the hooks found at construction, so anyone who chained in later should have left the
  // chain before this runs.
  ~TMessageTableLocalisation()
  {
    WPLocalSaveVCLStrings = FPreviousSave;
    WPLocalLoadVCLStrings = FPreviousLoad;
  }

private:
  std::function<void()> FPreviousSave;
  std::function<void()> FPreviousLoad;
};

// Must stay below the hook variables and the message table: within a file, statics are built from
// top to bottom and destroyed in reverse, so both exist for the whole life of this object.
TMessageTableLocalisation MessageTableLocalisation;

}  // namespace

}  // namespace ampwise
