// The RTF writer: document header (fonts, colours, page, variables, lists, styles), headers and
// footers, paragraph groups, character runs, fields, codes, objects and footnotes.
#include "richtext/model/WPwrtRTF.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/FontService.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WpReader.h"

namespace ampwise {

bool WPDontWriteWPRTFCode = false;
bool WPDontWriteZOZerizStyleRTF = false;
std::function<bool(TObject* owner, TWPCustomTextWriter* writer, TParagraph* par)> WPWriterCheckEndOfPar;

TClass TWPRTFWriter::StaticClass()
{
  return DefineClass<TWPRTFWriter, TWPTextWriter>("TWPRTFWriter");
}

void InitWPwrtRTFUnit()
{
  WPRegisterClass(TWPRTFWriter::StaticClass());
}

namespace {

// Whether a header or footer is written: it holds text and belongs to the first section or to one
// that a paragraph starts.
bool SpecialTextWritten(const TWPRTFText& text, const TWPSpecialTextProperty* t)
{
  if (!t || !t->FirstPar() || t->Empty())
    return false;
  if (t->Section == 0)
    return true;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    if (p->SectionID == t->Section)
      return true;
  return false;
}

// The section words for the headers and footers that are written: the special ranges, the first
// page's texts (of the first section) and facing pages. False when none is written.
bool SpecialTextWords(const TWPRTFText& text, bool& special, bool& title, bool& facing)
{
  special = title = facing = false;
  bool any = false;
  for (int i = 0; i < text.SpecialTextCount(); ++i) {
    TWPSpecialTextProperty* t = text.GetSpecialText(i);
    if (!SpecialTextWritten(text, t))
      continue;
    any = true;
    special = special || t->Range == wpraOnLastPage || t->Range == wpraNotOnFirstAndLastPages;
    title = title || (t->Range == wpraOnFirstPage && t->Section == 0);
    facing = facing || t->Range == wpraOnOddPages || t->Range == wpraOnEvenPages;
  }
  facing = facing || special;
  return any;
}

struct TSectionText {
  const char* Word;
  TParagraph* First;
};

// The headers and footers written for a section, in their order; a range without a text of its
// own takes the all-pages text. `title`: the section has a first page's text.
std::vector<TSectionText> SectionTexts(const TWPRTFText& text, int32_t section, bool facing, bool special, bool& title)
{
  title = false;
  for (int i = 0; i < text.SpecialTextCount(); ++i) {
    TWPSpecialTextProperty* t = text.GetSpecialText(i);
    title = title || (t->Section == section && t->Range == wpraOnFirstPage && t->FirstPar() && !t->Empty());
  }
  auto find = [&](TWPPagePropertyKind kind, TWPPagePropertyRange range) -> TParagraph* {
    TWPSpecialTextProperty* t = text.FindSpecialTextRange(range, kind, section);
    return t && !t->Empty() ? t->FirstPar() : nullptr;
  };
  std::vector<TSectionText> texts;
  auto add = [&](const char* word, TParagraph* first) {
    if (first)
      texts.push_back({word, first});
  };
  for (TWPPagePropertyKind kind : {wpIsHeader, wpIsFooter}) {
    const bool header = kind == wpIsHeader;
    TParagraph* all = find(kind, wpraOnAllPages);
    if (title) {
      TParagraph* f = find(kind, wpraOnFirstPage);
      add(header ? "\\headerf" : "\\footerf", f ? f : all);
    }
    if (facing) {
      TParagraph* right = find(kind, special ? wpraOnLastPage : wpraOnOddPages);
      TParagraph* left = find(kind, special ? wpraNotOnFirstAndLastPages : wpraOnEvenPages);
      // With the special ranges the odd and even pages' texts have no words of their own: one
      // stands in for a special range its kind does not use rather than be lost.
      if (special && !right)
        right = find(kind, wpraOnOddPages);
      if (special && !left)
        left = find(kind, wpraOnEvenPages);
      add(header ? "\\headerr" : "\\footerr", right ? right : all);
      add(header ? "\\headerl" : "\\footerl", left ? left : all);
      // The all-pages text that neither takes keeps its own word (read as all pages again).
      if (special && all && right && left)
        add(header ? "\\header" : "\\footer", all);
    } else {
      add(header ? "\\header" : "\\footer", all);
    }
  }
  return texts;
}

const bool registered = (InitWPwrtRTFUnit(), true);

}  // namespace

bool WPRTFSpecialTextWritten(const TWPRTFText& text, const TWPSpecialTextProperty* t)
{
  bool special = false, title = false, facing = false;
  if (text.Header().StoreOptions.Contains(soNoHeaderText) || !SpecialTextWritten(text, t) ||
      !SpecialTextWords(text, special, title, facing))
    return false;
  // Written where one of its section's words takes it, as WriteSectionTexts writes them.
  for (const TSectionText& written : SectionTexts(text, t->Section, facing, special, title))
    if (written.First == t->FirstPar())
      return true;
  return false;
}

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
constexpr size_t WPRTFMaxCellsWritten = 100;

// The family and pitch words of a font table entry. A family the font was read with is written as
// read; without one, the family nibble of the face the name (with its pitch) resolves to, a serif
// face writing "\fnil" as it always has. The pitch is written only where the font has one.
std::string FontFamilyWords(const TWPFontEntry& font)
{
  const int pitch = font.PitchAndFamily & 0x03;
  uint8_t family = font.PitchAndFamily & 0xF0;
  if (family == 0) {
    static std::map<std::pair<AnsiString, int>, uint8_t> cache;
    auto it = cache.find({font.Name, pitch});
    if (it == cache.end()) {
      uint8_t resolved = 0;
      try {
        TFontSpec spec;
        spec.Name = font.Name;
        spec.Pitch = pitch == 1 ? fpFixed : pitch == 2 ? fpVariable : fpDefault;
        if (auto face = FontService().ResolveFace(spec))
          resolved = face->PitchAndFamily() & 0xF0;
      } catch (const Exception&) {
        resolved = 0;
      }
      it = cache.emplace(std::pair{font.Name, pitch}, resolved == FF_ROMAN ? FF_DONTCARE : resolved).first;
    }
    family = it->second;
  }
  std::string words;
  switch (family) {
    case FF_ROMAN: words = "\\froman"; break;
    case FF_SWISS: words = "\\fswiss"; break;
    case FF_MODERN: words = "\\fmodern"; break;
    case FF_SCRIPT: words = "\\fscript"; break;
    case FF_DECORATIVE: words = "\\fdecor"; break;
    default: words = "\\fnil"; break;
  }
  if (pitch == 1 || pitch == 2)
    words += pitch == 1 ? "\\fprq1" : "\\fprq2";
  return words;
}

// A field name as an instruction gives it back: outside quotation marks a backslash would start a
// switch and end the name there, so a quotation mark goes before each such backslash; the name
// keeps every character and reads back as written. `quoted` says whether the instruction before
// it left a quotation open.
AnsiString FieldNameReadBack(const AnsiString& name, bool quoted = false)
{
  AnsiString written;
  for (char c : name) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && !quoted) {
      written += '"';
      quoted = true;
    }
    written += c;
  }
  return written;
}

// The name the reader takes from a field's argument written as `written` (followed by `after`): the
// characters collected as an instruction (switches dropped), then the quoted text without its quotes
// or the first word.
AnsiString ArgumentAsRead(const AnsiString& written, const char* after)
{
  AnsiString inst;
  bool quoted = false, inSwitch = false;
  for (char c : written + after)
    WPAddFieldInstructionChar(inst, quoted, inSwitch, static_cast<unsigned char>(c));
  inst = Trim(inst);
  if (inst.empty() || inst[0] != '"')
    return inst.substr(0, inst.find(' '));
  const size_t close = inst.find('"', 1);
  const AnsiString value = inst.substr(1, close == AnsiString::npos ? AnsiString::npos : close - 1);
  const auto control = std::find_if(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
  return value.substr(0, static_cast<size_t>(control - value.begin()));
}

// Whether a merge field's name or a page reference's bookmark goes between quotation marks: a name
// holding a blank or a backslash does, unless only the plain name reads back as it is (a name
// holding a quotation mark), and a plain name that would not read back does where that does.
bool QuoteArgument(const AnsiString& name, const char* after)
{
  const bool quote = name.find_first_of(" \\") != AnsiString::npos;
  if (ArgumentAsRead(quote ? '"' + name + '"' : name, after) == name)
    return quote;
  return ArgumentAsRead(quote ? name : '"' + name + '"', after) == name ? !quote : quote;
}

// A merge field's name or a page reference's bookmark as it is written, `quote` saying whether between
// quotation marks. A name neither form gives back whole (a control character the reader trims from
// its end or ends a quoted name at) is written as it reads back, so that it reads back the same the
// next time.
AnsiString ArgumentWritten(const AnsiString& name, const char* after, bool& quote)
{
  quote = QuoteArgument(name, after);
  const AnsiString read = ArgumentAsRead(quote ? '"' + name + '"' : name, after);
  if (read == name || read.empty())
    return name;
  quote = QuoteArgument(read, after);
  return read;
}

// A stream that takes every byte and keeps none.
class TDroppingStream : public TStream {
public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override
  {
    FPosition += count;
    FSize = std::max(FSize, FPosition);
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override
  {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : FSize;
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
  }
  int64_t Position() const override { return FPosition; }
  int64_t Size() const override { return FSize; }
  void SetSize(int64_t size) override { FSize = std::max<int64_t>(0, size); }

private:
  int64_t FPosition = 0, FSize = 0;
};

}  // namespace

void TWPRTFWriter::FindWrittenFonts()
{
  TWPRTFWriter counter;
  counter.Text = Text;
  counter.FromPar = FromPar;
  counter.ToPar = ToPar;
  counter.FromLine = FromLine;
  counter.ToLine = ToLine;
  counter.FromPos = FromPos;
  counter.ToPos = ToPos;
  counter.WantsCommonAttributes = WantsCommonAttributes;
  counter.CommonFont = CommonFont;
  counter.CommonSize = CommonSize;
  counter.CommonColor = CommonColor;
  counter.SkipInsertpoints = SkipInsertpoints;
  counter.SkipAutomatic = SkipAutomatic;
  counter.TextIsEmpty = TextIsEmpty;
  counter.NoNULLChar = NoNULLChar;
  counter.WriteBitmapMode = WriteBitmapMode;
  counter.WriteOptDontMarkProtected = WriteOptDontMarkProtected;
  counter.WriteOptNoParBorders = WriteOptNoParBorders;
  counter.WriteOptObjectsAsRTFToo = WriteOptObjectsAsRTFToo;
  counter.WriteOptReserved = WriteOptReserved;
  counter.HTMLStoreComment = HTMLStoreComment;
  counter.HTMLFilePath = HTMLFilePath;
  counter.FCountingFonts = true;
  TDroppingStream dropped;
  ecErrCode result = ecInternError;
  try {
    result = counter.Init(&dropped);
    if (result == ecOK)
      result = counter.WriteHeader(&dropped);
    if (result == ecOK)
      result = counter.WriteText(&dropped);
    if (result == ecOK)
      result = counter.WriteFooter(&dropped);
  } catch (...) {
    result = ecInternError;
  }
  // Without a whole count every font is listed, as the text holds them.
  FOmitUnnamedFonts = result == ecOK;
  FFontHeld = counter.FFontHeld;
  FFontNamed = counter.FFontNamed;
}

TWPRTFWriter::TWPRTFWriter()
{
  FBuffer.reserve(16384);
}

TWPRTFWriter::~TWPRTFWriter() = default;

// ---------------------------------------------------------------------------------------------
// Output helpers

void TWPRTFWriter::OutInt(int value)
{
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  FBuffer.append(digits, end);
}

void TWPRTFWriter::OutWord(std::string_view word, int value)
{
  FBuffer.append(word);
  OutInt(value);
}

void TWPRTFWriter::OutEscaped(std::string_view text)
{
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '{' || c == '}') {
      Out('\\');
      Out(c);
    } else if (b == 9) {
      Out("\\tab ");
    } else if (b < 32 || b > 126) {
      Out("\\'");
      Out(HexDigits[b >> 4]);
      Out(HexDigits[b & 15]);
    } else {
      Out(c);
    }
  }
}

void TWPRTFWriter::OutHex(const uint8_t* data, size_t count)
{
  const size_t start = FBuffer.size();
  FBuffer.resize(start + count * 2);
  char* p = FBuffer.data() + start;
  for (size_t i = 0; i < count; ++i) {
    *p++ = HexDigits[data[i] >> 4];
    *p++ = HexDigits[data[i] & 15];
  }
}

ecErrCode TWPRTFWriter::Flush()
{
  if (FBuffer.empty())
    return ecOK;
  const ecErrCode result = Put(FBuffer.data(), static_cast<int>(FBuffer.size()));
  FBuffer.clear();
  return result;
}

// A number text in RTF: backslash and braces escaped, bytes outside printable ASCII and ";" (the
// end of a list level's text) as hex; a byte of a face with marks of its own (a WingDings bullet) as
// the character it draws, so that a reader without that face shows the mark.
static std::string NumberTextRTF(const AnsiString& text, const AnsiString& font)
{
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const char32_t mark = font.empty() ? 0 : FaceByteCharacter(font, b);
    if (mark != 0 && mark < 0x10000) {
      // The parameter is a signed 16-bit value.
      out += "\\u" + std::to_string(mark > 0x7FFF ? static_cast<int>(mark) - 0x10000 : static_cast<int>(mark)) + " ?";
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (b < 32 || b > 126 || c == ';') {
      out += "\\'";
      out += HexDigits[b >> 4];
      out += HexDigits[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

AnsiString TWPRTFWriter::MakeStringRTFConform(const AnsiString& text)
{
  AnsiString result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '{' || c == '}')
      result += '\\';
    result += c;
  }
  return result;
}

ecErrCode TWPRTFWriter::WriteRTFBINBuffer(const void* data, int count)
{
  if (count <= 0)
    return ecOK;
  OutWord("\\bin", count);
  Out(' ');
  FBuffer.append(static_cast<const char*>(data), static_cast<size_t>(count));
  return Flush();
}

int TWPRTFWriter::MapFont(int font) const
{
  return font >= 0 && font < 256 ? FFontMap[static_cast<size_t>(font)] : 0;
}

int TWPRTFWriter::MapColor(int color) const
{
  return color >= 0 && color < 256 ? FColorMap[static_cast<size_t>(color)] : 0;
}

int TWPRTFWriter::ParColor(const TParagraph* par) const
{
  return Text && Text->Use256Colors ? MapColor(par->Color) : MapColor(par->Color >> 4);
}

// ---------------------------------------------------------------------------------------------
// Paragraph state stack

void TWPRTFWriter::PushParState(ParStateKind kind, bool brace)
{
  TParState state;
  if (!FStack.empty())
    state = FStack.back();
  state.Kind = kind;
  state.Brace = brace;
  FStack.push_back(state);
  if (brace)
    Out('{');
}

void TWPRTFWriter::PopParState()
{
  if (FStack.empty())
    return;
  if (FStack.back().Brace)
    Out('}');
  FStack.pop_back();
}

void TWPRTFWriter::CloseAllDefinitions()
{
  while (!FStack.empty())
    PopParState();
}

bool TWPRTFWriter::HasState(ParStateKind kind) const
{
  return std::any_of(FStack.begin(), FStack.end(), [kind](const TParState& s) { return s.Kind == kind; });
}

void TWPRTFWriter::PopThrough(ParStateKind kind)
{
  if (!HasState(kind))
    return;
  while (!FStack.empty()) {
    const bool last = FStack.back().Kind == kind;
    PopParState();
    if (last)
      break;
  }
  if (FStack.empty())
    PushParState(psNormal, false);
}

// ---------------------------------------------------------------------------------------------
// Header

ecErrCode TWPRTFWriter::Init(TStream* stream)
{
  TWPTextWriter::Init(stream);
  FStack.clear();
  FBuffer.clear();
  FNumberIndex.reset();
  return ecOK;
}

const TWPNumberStyleIndex& TWPRTFWriter::NumberIndex()
{
  if (!FNumberIndex)
    FNumberIndex = std::make_unique<TWPNumberStyleIndex>(Text->NumberStyles());
  return *FNumberIndex;
}

void TWPRTFWriter::WriteFontTable()
{
  TTextHeader& header = Text->Header();
  Out("{\\fonttbl");
  FFontMap.fill(0);
  FFontKey.fill(0);
  if (!header.RichMemoryFormat || Text->MemoryFormat() == fmPlainText) {
    const TWPFontEntry& font = header.Font(Text->ActAttr.Font);
    const AnsiString& name = font.Name;
    Out("{\\f0");
    Out(FontFamilyWords(font));
    Out("\\fcharset0 ");
    OutEscaped(name.empty() ? AnsiString("Arial") : name);
    Out(";}");
    Out('}');
    return;
  }
  // Characters in the unnamed first slot show in the default font: when a bullet font is about to
  // take that slot, the default font is named there first, or the text would come back in the
  // bullet's symbol font.
  TWPRTFNumberingStyleCollection& styles = Text->NumberStyles();
  for (int i = 0; i < styles.Count(); ++i) {
    const AnsiString& font = styles.GetItem(i)->Font;
    if (font.empty())
      continue;
    if (header.Font(0).Name.empty()) {
      bool known = false;
      for (int f = 1; f < WPFontTableSize && !known; ++f)
        known = SameText(header.Font(f).Name, font);
      if (!known)
        header.AddFontName("Arial");
    }
    header.AddFontName(font);
  }
  // The same for any other named font: the first one written is font 0, the document's default.
  for (int i = 1; i < WPFontTableSize && header.Font(0).Name.empty(); ++i)
    if (!header.Font(i).Name.empty())
      header.NameDefaultFontSlot();
  // Fonts written alike (names compared without regard to case) are read back as one: they are
  // written as one entry, and runs of characters compare them as one.
  const auto entryOf = [](const TWPFontEntry& font) {
    return std::string(FontFamilyWords(font)) + "\\fcharset" + std::to_string(font.Charset > 0 ? font.Charset : 0) +
           " " + LowerCase(font.Name);
  };
  std::map<std::string, int> keys;
  for (int i = 0; i < WPFontTableSize; ++i)
    if (const TWPFontEntry& font = header.Font(i); !font.Name.empty())
      FFontKey[static_cast<size_t>(i)] = keys.try_emplace(entryOf(font), static_cast<int>(keys.size())).first->second;
  // The fonts listed: the text's, less those that characters hold and nothing written names (raw
  // code is written in one run whatever fonts its characters hold). The reader keeps no font that
  // no character uses, so such a font would be listed once and gone the next time. The others keep
  // their slots; the fonts of lists and bullets that no character written uses go into the free
  // ones, as reading the text back places them.
  std::set<AnsiString> numberingFonts;
  if (FOmitUnnamedFonts)
    for (int i = 0; i < styles.Count(); ++i)
      numberingFonts.insert(LowerCase(styles.GetItem(i)->Font));
  std::vector<TWPFontEntry> table(WPFontTableSize);
  for (int i = 0; i < WPFontTableSize; ++i) {
    const auto slot = static_cast<size_t>(i);
    const TWPFontEntry& font = header.Font(i);
    if (!FOmitUnnamedFonts || FFontNamed[slot] || (!FFontHeld[slot] && !numberingFonts.count(LowerCase(font.Name))))
      table[slot] = font;
  }
  if (FOmitUnnamedFonts) {
    const auto listed = [&table](std::string_view name, int from) {
      for (int f = from; f < WPFontTableSize; ++f)
        if (SameText(table[static_cast<size_t>(f)].Name, name))
          return true;
      return false;
    };
    const auto add = [&](const AnsiString& name) {
      if (listed(name, 0))
        return;
      const auto free = std::find_if(table.begin(), table.end(), [](const TWPFontEntry& e) { return e.Name.empty(); });
      if (free == table.end())
        return;
      TWPFontEntry entry;
      entry.Name = name;
      entry.Charset = SameText(name, "wingdings") || SameText(name, "webdings") || SameText(name, "symbol") ? 2 : -1;
      for (int f = 0; f < WPFontTableSize; ++f)
        if (SameText(header.Font(f).Name, name)) {
          entry = header.Font(f);
          break;
        }
      *free = entry;
    };
    for (int i = 0; i < styles.Count(); ++i) {
      const AnsiString& font = styles.GetItem(i)->Font;
      if (font.empty())
        continue;
      if (table[0].Name.empty() && !listed(font, 1))
        add("Arial");
      add(font);
    }
    const bool named = std::any_of(table.begin(), table.end(), [](const TWPFontEntry& e) { return !e.Name.empty(); });
    if (table[0].Name.empty() && named)
      table[0].Name = "Arial";
  }
  std::map<std::string, int> written;
  int number = 0;
  for (const TWPFontEntry& font : table) {
    if (font.Name.empty() || !written.try_emplace(entryOf(font), number).second)
      continue;
    OutWord("{\\f", number++);
    Out(FontFamilyWords(font));
    OutWord("\\fcharset", font.Charset > 0 ? font.Charset : 0);
    Out(' ');
    OutEscaped(font.Name);
    Out(";}");
  }
  Out('}');
  for (int i = 0; i < WPFontTableSize; ++i)
    if (const TWPFontEntry& font = header.Font(i); !font.Name.empty())
      if (const auto it = written.find(entryOf(font)); it != written.end())
        FFontMap[static_cast<size_t>(i)] = it->second;
}

void TWPRTFWriter::WriteColorTable()
{
  TTextHeader& header = Text->Header();
  int white = -1;
  header.FindMatchingColor(static_cast<TColor>(0xFFFFFF), Text->Use256Colors, false, white);
  if (header.StoreOptions.Contains(soNoColorTableInRTF)) {
    for (int i = 0; i < 256; ++i)
      FColorMap[static_cast<size_t>(i)] = i;
    FWhite = white;
    return;
  }
  FColorMap.fill(0);
  FWhite = -1;
  Out("{\\colortbl");
  int number = 0;
  for (int i = 0; i <= 254; ++i) {
    const TWPPaletteEntry& e = header.Palette[static_cast<size_t>(i)];
    // Index 0 (black, the automatic colour) is always the first entry, so that "\cf0" keeps it.
    const bool write = i == 0 || (e.Used && (i < 16 || Text->Use256Colors));
    if (!write)
      continue;
    FColorMap[static_cast<size_t>(i)] = number++;
    OutWord("\\red", e.Red);
    OutWord("\\green", e.Green);
    OutWord("\\blue", e.Blue);
    Out(';');
    if (WPWriteOnlyFirstColor)
      break;
  }
  Out('}');
  if (white >= 0 && white < 256 && (white == 0 || FColorMap[static_cast<size_t>(white)] != 0))
    FWhite = FColorMap[static_cast<size_t>(white)];
}

void TWPRTFWriter::WriteVariables()
{
  TWPRTFExtraDataCollection& vars = Text->RTFVariables;
  static const char* const standard[] = {"title", "subject", "author", "keywords", "operator", "doccomm",
                                         "comment", "manager", "company", "category", "hlinkbase"};
  auto isStandard = [](const AnsiString& name) {
    return std::any_of(std::begin(standard), std::end(standard), [&](const char* s) { return SameText(s, name); });
  };
  std::string info, user;
  for (int i = 0; i < vars.Count(); ++i) {
    TWPRTFExtraDataItem* item = vars.GetItem(i);
    if (item->Mode != wpxText || !item->Options.Contains(wpxSaveToRTF) || item->Text.empty() || item->Name.empty())
      continue;
    AnsiString escaped;
    StrToRTFStr(item->Text, escaped);
    const AnsiString lower = LowerCase(item->Name);
    if (isStandard(lower)) {
      const bool star = lower == "manager" || lower == "company" || lower == "category" || lower == "hlinkbase";
      info += star ? "{\\*\\" : "{\\";
      info += lower + " " + escaped + "}\r\n";
    } else {
      static const int types[] = {30, 30, 3, 11, 64};
      AnsiString name;
      StrToRTFStr(item->Name, name);
      user += "{\\propname " + name + "}\\proptype" + std::to_string(types[item->SubType]) + "{\\staticval " + escaped +
              "}\r\n";
    }
  }
  if (!info.empty())
    Out("{\\info" + info + "}");
  if (!user.empty())
    Out("{\\*\\userprops " + user + "}");
}

AnsiString TWPRTFWriter::NumberStyleRTFString(const TWPRTFNumberingStyle* style, int start, bool withStart)
{
  std::string s;
  switch (style->Style) {
    case wp_bullet: s = "\\pnlvlblt"; break;
    case wp_lg_a: s = "\\pnucltr"; break;
    case wp_a: s = "\\pnlcltr"; break;
    case wp_lg_i: s = "\\pnucrm"; break;
    case wp_i: s = "\\pnlcrm"; break;
    default: s = "\\pndec"; break;
  }
  if (style->Style != wp_bullet && withStart)
    s += "\\pnstart" + std::to_string(start > 0 ? start : 1);
  if (!style->Font.empty())
    s += "\\pnf" + std::to_string(MapFont(Text->Header().AddFontName(style->Font)));
  if (style->Size > 0)
    s += "\\pnfs" + std::to_string(style->Size * 2);
  if (style->UsePrev)
    s += "\\pnprev";
  s += "\\pnhang\\pnindent" + std::to_string(style->Indent);
  s += style->TextB.empty() ? "{\\pntxtb}" : "{\\pntxtb{" + NumberTextRTF(style->TextB, style->Font) + "}}";
  s += style->TextA.empty() ? "{\\pntxta}" : "{\\pntxta{" + NumberTextRTF(style->TextA, style->Font) + "}}";
  return s;
}

void TWPRTFWriter::WriteListTable()
{
  TTextHeader& header = Text->Header();
  TWPRTFNumberingStyleCollection& styles = Text->NumberStyles();
  const TWPNumberStyleIndex& index = NumberIndex();
  int groups = 0;
  for (int i = 0; i < styles.Count(); ++i)
    groups = std::max(groups, styles.GetItem(i)->Group);
  // The simple styles that paragraphs use (body, headers and footers), in the order met.
  std::vector<const TWPRTFNumberingStyle*> simple;
  std::unordered_set<const TWPRTFNumberingStyle*> met;
  auto collect = [&](const TParagraph* first) {
    for (const TParagraph* p = first; p; p = p->Next) {
      if (p->NumberStyle == 0)
        continue;
      // A style without number is a list of its own where it shows a text (one without texts
      // continues the list around it).
      const TWPRTFNumberingStyle* s = index.FindPar(p);
      if (s && s->Group == 0 && (s->Style != wp_none || !s->TextB.empty() || !s->TextA.empty()) &&
          met.insert(s).second)
        simple.push_back(s);
    }
  };
  collect(Text->FirstPar());
  // Headers and footers as far as they are written: a text that a section's words leave out (an
  // all-pages text beside texts for every other range) brings no list of its own.
  std::vector<const TParagraph*> written;
  bool special = false, title = false, facing = false;
  if (!FromLine && !header.StoreOptions.Contains(soNoHeaderText) && SpecialTextWords(*Text, special, title, facing)) {
    std::vector<int32_t> sections = {0};
    for (const TParagraph* p = Text->FirstPar(); p; p = p->Next)
      if (p->SectionID != 0 && std::find(sections.begin(), sections.end(), p->SectionID) == sections.end())
        sections.push_back(p->SectionID);
    for (const int32_t section : sections)
      for (const TSectionText& t : SectionTexts(*Text, section, facing, special, title))
        written.push_back(t.First);
  }
  for (int i = 0; i < Text->SpecialTextCount(); ++i)
    if (TWPSpecialTextProperty* item = Text->GetSpecialText(i);
        item && std::find(written.begin(), written.end(), item->FirstPar()) != written.end())
      collect(item->FirstPar());
  const TStoreOptions& so = header.StoreOptions;
  FListTableWritten = false;
  FListOverrides.clear();
  FSimpleOverrides.clear();
  if ((groups > 0 || !simple.empty()) && !so.Contains(soOldStyleOutlineStyleTable) &&
      !so.Contains(soNoOutlineStyleTable) && !so.Contains(soOnlyNumberCompatibilityText)) {
    static const char upper[] = "0123456789ABCDEF";
    auto outByte = [&](int value) {
      Out("\\'");
      Out(upper[(value >> 4) & 15]);
      Out(upper[value & 15]);
    };
    // `levels` are the list's levels (none for a one-level list).
    auto writeLevel = [&](const TWPRTFNumberingStyle* s, int level,
                          const std::array<TWPRTFNumberingStyle*, 9>* levels = nullptr) {
      OutWord("{\\listlevel\\leveljc0\\levelfollow0\\levelstartat1\\levelspace0\\levelindent", s->Indent);
      // A bullet or a level without number shows its texts alone: no place for the number.
      const bool number = s->Style != wp_bullet && s->Style != wp_none;
      switch (s->Style) {
        case wp_bullet: Out("\\levelnfc23"); break;
        case wp_none: Out("\\levelnfc255"); break;
        case wp_lg_a: Out("\\levelnfc3"); break;
        case wp_a: Out("\\levelnfc4"); break;
        case wp_lg_i: Out("\\levelnfc1"); break;
        case wp_i: Out("\\levelnfc2"); break;
        case wp_1: Out("\\levelnfc0"); break;
        default: Out("\\levelnfc23"); break;
      }
      if (s->IndentFirst != 0 || s->IndentLeft != 0) {
        OutWord("\\fi", s->IndentFirst);
        OutWord("\\li", s->IndentLeft);
      }
      // A level that shows the levels above it holds their numbers in its text too, each with its
      // texts, as other programs write such a level ("\\levelprev" alone they do not show); the
      // reader takes them back to showing the levels above. Where a level above shows no number
      // or takes another font, or the text would not fit, the level's own number stands alone.
      std::vector<const TWPRTFNumberingStyle*> above;
      size_t aboveLength = 0;
      if (number && s->UsePrev && levels && level > 1) {
        bool plain = true;
        for (int k = 1; k < level; ++k)
          if (const TWPRTFNumberingStyle* a = (*levels)[static_cast<size_t>(k - 1)]) {
            plain = plain && a->Style != wp_bullet && a->Style != wp_none && SameText(a->Font, s->Font);
            above.push_back(a);
            aboveLength += a->TextB.size() + 1 + a->TextA.size();
          }
        if (!plain || aboveLength + s->TextB.size() + 1 + s->TextA.size() > 98) {
          above.clear();
          aboveLength = 0;
        }
      }
      const int length = std::min<int>(
          static_cast<int>(aboveLength + s->TextB.size() + s->TextA.size() + (number ? 1 : 0)), 255);
      Out("{\\leveltext");
      outByte(length);
      std::vector<int> places;
      int at = 0;
      for (const TWPRTFNumberingStyle* a : above) {
        Out(NumberTextRTF(a->TextB, s->Font));
        places.push_back(at += static_cast<int>(a->TextB.size()) + 1);
        outByte(a->LevelInGroup - 1);
        Out(NumberTextRTF(a->TextA, s->Font));
        at += static_cast<int>(a->TextA.size());
      }
      Out(NumberTextRTF(s->TextB, s->Font));
      if (number)
        outByte(level - 1);
      Out(NumberTextRTF(s->TextA, s->Font));
      Out(";}");
      if (number) {
        places.push_back(at + static_cast<int>(s->TextB.size()) + 1);
        Out("{\\levelnumbers");
        for (const int place : places)
          outByte(std::min(place, 255));
        Out(";}");
      } else {
        Out("{\\levelnumbers;}");
      }
      if (!s->Font.empty())
        OutWord("\\f", MapFont(header.AddFontName(s->Font)));
      if (s->Size > 0)
        OutWord("\\fs", s->Size * 2);
      if (s->UsePrev)
        Out("\\levelprev1");
      Out("}\r\n");
    };
    std::string overrides;
    int ls = 0;
    auto addOverride = [&](int listId) {
      overrides += "{\\listoverride\\listid" + std::to_string(listId) + "\\listoverridecount0\\ls" +
                   std::to_string(++ls) + "}";
      return ls;
    };
    Out("{\\*\\listtable");
    // Each group is a list of its own with an override of its own, so that lists read as
    // separate lists stay separate. Lists are numbered as they are written: groups without
    // styles leave no gap, which the reader (numbering the groups it reads) would close.
    int lists = 0;
    for (const auto& [g, levels] : index.Groups()) {
      Out("{\\list\\listtemplateid19690212");
      // A list level is known by its place in the list: a level missing before the last one is
      // written as a level without number and texts, so that the levels after it keep their places.
      int last = 9;
      while (!levels[static_cast<size_t>(last - 1)])
        --last;
      for (int level = 1; level <= last; ++level)
        if (const TWPRTFNumberingStyle* s = levels[static_cast<size_t>(level - 1)])
          writeLevel(s, level, &levels);
        else
          Out("{\\listlevel\\leveljc0\\levelfollow0\\levelstartat1\\levelspace0\\levelindent0\\levelnfc255"
              "{\\leveltext\\'00;}{\\levelnumbers;}}\r\n");
      const int id = 1194736 + ++lists;
      OutWord("\\listid", id);
      Out('}');
      FListOverrides[g] = addOverride(id);
    }
    // A simple style in use is a one-level list too: readers that take their numbers only from
    // lists show its kind of number (the old numbering words are written beside it).
    for (const TWPRTFNumberingStyle* s : simple) {
      Out("{\\list\\listtemplateid19690212\\listsimple1");
      writeLevel(s, 1);
      const int id = 1194736 + ++lists;
      OutWord("\\listid", id);
      Out('}');
      FSimpleOverrides[s->Number] = addOverride(id);
    }
    Out("}{\\*\\listoverridetable");
    Out(overrides);
    Out('}');
    FListTableWritten = true;
  } else if (!so.Contains(soNoOutlineStyleTable) && !so.Contains(soOnlyNumberCompatibilityText) && groups > 0) {
    Out("\\sectd\r\n");
    styles.InitGroupArray(1);
    for (int level = 1; level <= 9; ++level) {
      const TWPRTFNumberingStyle* s = styles.GroupArray[static_cast<size_t>(level - 1)];
      if (!s)
        continue;
      OutWord("{\\*\\pnseclvl", level);
      Out(NumberStyleRTFString(s, 1));
      Out("}\r\n");
    }
  }
}

void TWPRTFWriter::WriteStyleSheet()
{
  TTextHeader& header = Text->Header();
  if (header.StoreOptions.Contains(soNoStyleTable))
    return;
  auto* collection = dynamic_cast<TWPCustomStyleCollection*>(Text->OwnerControl().StyleCollection());
  if (!collection || (Text->StyleNames.Count() == 0 && !header.StoreOptions.Contains(soAllStylesInCollection)))
    return;
  std::vector<AnsiString> names;
  for (int i = 0; i < Text->StyleNames.Count(); ++i)
    names.push_back(Text->StyleNames.Strings(i));
  if (header.StoreOptions.Contains(soAllStylesInCollection)) {
    TStringList all;
    collection->GetStyleList(&all);
    for (int i = 0; i < all.Count(); ++i) {
      const AnsiString name = all.Strings(i);
      if (std::none_of(names.begin(), names.end(), [&](const AnsiString& n) { return SameText(n, name); }))
        names.push_back(name);
    }
  }
  auto position = [&](const AnsiString& name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (SameText(names[i], name))
        return static_cast<int>(i) + 1;
    return 0;
  };
  FStyleSheetWritten = true;
  Out("{\\stylesheet");
  for (size_t i = 0; i < names.size(); ++i) {
    auto* item = dynamic_cast<TWPCustomStyleCollectionItem*>(collection->_InternFind(names[i]));
    TWPStyleBinValues v;
    if (item)
      item->_Translate(collection, v, false);
    OutWord("{\\s", static_cast<int>(i) + 1);
    const TParagraph& p = v.Par;
    const TWPStyleElementsPar& e = v.ParElements;
    if (e.Contains(wpseIndentLeft))
      OutWord("\\li", p.IndentLeft);
    if (e.Contains(wpseIndentRight))
      OutWord("\\ri", p.IndentRight);
    if (e.Contains(wpseIndentFirst))
      OutWord("\\fi", p.IndentFirst);
    if (e.Contains(wpseSpaceBefore))
      OutWord("\\sb", p.SpaceBefore);
    if (e.Contains(wpseSpaceBetween)) {
      OutWord("\\sl", p.SpaceBetween);
      if (p.Prop.Contains(paprMultSpacing))
        Out("\\slmult1");
    }
    if (e.Contains(wpseSpaceAfter))
      OutWord("\\sa", p.SpaceAfter);
    if (e.Contains(wpseBrdLines) && p.Border.Lines.Contains(BlEnabled))
      WriteBorderAttr(&p, "\\brdrs", false);
    if (e.Contains(wpseAlign)) {
      static const char* const aligns[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
      Out(aligns[p.Align & 3]);
    }
    if (e.Contains(wpseColor) && p.Color != 0)
      WriteShading(&p, "\\shading", "\\cbpat", "\\cfpat");
    if (e.Contains(wpseIsOutline) && p.Prop.Contains(paprIsOutline))
      Out("\\toc1");
    if (e.Contains(wpseKeepTogether))
      OutWord("\\keep", p.Prop.Contains(paprKeep) ? 1 : 0);
    if (e.Contains(wpseKeepNext))
      OutWord("\\keepn", p.Prop.Contains(paprKeepN) ? 1 : 0);
    const TWPStyleElementsChar& c = v.CharElements;
    if (c.Contains(wpseFontBold))
      OutWord("\\b", v.Attr.Style.Contains(afsBold) ? 1 : 0);
    if (c.Contains(wpseFontItalic))
      OutWord("\\i", v.Attr.Style.Contains(afsItalic) ? 1 : 0);
    if (c.Contains(wpseFontUnderline))
      OutWord("\\ul", v.Attr.Style.Contains(afsUnderline) ? 1 : 0);
    if (c.Contains(wpseFontFont)) {
      if (FCountingFonts)
        FFontNamed[v.Attr.Font] = true;
      OutWord("\\f", MapFont(v.Attr.Font));
    }
    if (c.Contains(wpseFontSize))
      OutWord("\\fs", v.Attr.Size * 2);
    if (c.Contains(wpseFontColor))
      OutWord("\\cf", MapColor(v.Attr.Color));
    if (c.Contains(wpseFontBGColor))
      OutWord("\\cb", MapColor(v.Attr.Background));
    Out(' ');
    OutEscaped(names[i].substr(0, 61));
    Out(";}");
  }
  Out('}');
  (void)position;
}

ecErrCode TWPRTFWriter::WriteHeader(TStream* stream)
{
  FStream = stream;
  FBuffer.clear();
  FHyperlinkOpen = FMergeOpen = FNamelessInsertPoint = FAutomaticOpen = FRtfCodeOpen = FSuppress = false;
  FPlainBeforePar = false;
  FSuperSubOpen = false;
  FLastNumberStyle = 0;
  FLastTable = 0;
  FRow.clear();
  FStyleSheetWritten = false;
  TTextHeader& header = Text->Header();
  FOmitUnnamedFonts = false;
  if (!FCountingFonts && header.RichMemoryFormat && Text->MemoryFormat() != fmPlainText)
    FindWrittenFonts();
  OutWord("{\\rtf1\\ansi\\deff0\\deftab", header.GetTabDefault());
  WriteFontTable();
  WriteColorTable();
  if (header.StoreOptions.Contains(soWordwrapInformation))
    Out("\\wpformatted1");
  if (!header.StoreOptions.Contains(soNoPageFormatInRTF)) {
    if (header.Landscape())
      Out("\\landscape");
    OutWord("\\wpprheadfoot", Text->PrintHeaderFooter);
    OutWord("\\paperw", header.GetLogPageWidth());
    OutWord("\\paperh", header.GetLogPageHeight());
    OutWord("\\margl", header.LeftMargin());
    OutWord("\\margr", header.RightMargin());
    OutWord("\\margt", header.TopMargin());
    OutWord("\\margb", header.BottomMargin());
    OutWord("\\margh", header.MarginHeader());
    OutWord("\\margf", header.MarginFooter());
  }
  if (!header.StoreOptions.Contains(soNoRTFVariables))
    WriteVariables();
  WriteListTable();
  WriteStyleSheet();
  const ecErrCode result = Flush();
  FHeaderWritten = result == ecOK;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Body

void TWPRTFWriter::WriteSpecialText(std::string_view word, TParagraph* first)
{
  if (!first)
    return;
  Out('{');
  Out(word);
  Out(' ');
  FStack.clear();
  FPrevPar = nullptr;
  FAttrValid = false;
  TParagraph* savedFrom = FromPar;
  TParagraph* savedTo = ToPar;
  TLine* savedFromLine = FromLine;
  TLine* savedToLine = ToLine;
  const int savedFromPos = FromPos, savedToPos = ToPos;
  FromPar = first;
  ToPar = nullptr;
  FromLine = nullptr;
  ToLine = nullptr;
  FromPos = ToPos = 0;
  FAtTextStart = true;
  Flush();
  const bool wasInSpecialText = FInSpecialText;
  FInSpecialText = true;
  TWPTextWriter::WriteText(FStream);
  FInSpecialText = wasInSpecialText;
  CloseHyperlink();
  EndMergeField();
  // A text that ends with a table ends with its row: a "\\par" after it would be read as a line
  // break in a paragraph of its own.
  TParagraph* last = first;
  while (last && last->Next)
    last = last->Next;
  if (!last || !last->Prop.Contains(paprIsTable))
    Out("\\par");
  CloseAllDefinitions();
  Out("}\r\n");
  FromPar = savedFrom;
  ToPar = savedTo;
  FromLine = savedFromLine;
  ToLine = savedToLine;
  FromPos = savedFromPos;
  ToPos = savedToPos;
  FPrevPar = nullptr;
  FAttrValid = false;
}

void TWPRTFWriter::WriteSpecialTexts()
{
  FSectionTexts.clear();
  if (Text->Header().StoreOptions.Contains(soNoHeaderText) || Text->SpecialTextCount() == 0)
    return;
  // "\titlepg" is a section's own; the facing-pages words hold for the whole text.
  bool special = false, title = false, facing = false;
  // Headers and footers that are all empty are not written, nor the words before them.
  if (!SpecialTextWords(*Text, special, title, facing))
    return;
  Out("\\endnhere\\sectdefaultcl");
  if (special)
    Out("\\wpspecialhf");
  if (title)
    Out("\\titlepg");
  if (facing)
    Out("\\facingp");
  if (Text->Header().MarginMirror())
    Out("\\margmirror");
  WriteSectionTexts(0, facing, special);
  PrepareSectionTexts(facing, special);
}

void TWPRTFWriter::WriteSectionTexts(int32_t section, bool facing, bool special)
{
  bool title = false;
  const std::vector<TSectionText> texts = SectionTexts(*Text, section, facing, special, title);
  if (title && section != 0)
    Out("\\titlepg");
  for (const TSectionText& t : texts)
    WriteSpecialText(t.Word, t.First);
}

void TWPRTFWriter::PrepareSectionTexts(bool facing, bool special)
{
  // Written ahead into their own stream: the body's walk must not be interrupted by another.
  for (const TParagraph* p = Text->FirstPar(); p; p = p->Next) {
    if (p->SectionID == 0 || FSectionTexts.count(p->SectionID))
      continue;
    Flush();
    TStream* body = FStream;
    TMemoryStream words;
    FStream = &words;
    WriteSectionTexts(p->SectionID, facing, special);
    // The paragraph's words go on with a blank as delimiter, which after a group would be text:
    // the section words of the first section end the groups instead.
    if (!FBuffer.empty() || words.Size() > 0)
      Out("\\endnhere\\sectdefaultcl");
    Flush();
    FStream = body;
    FSectionTexts[p->SectionID] = words.Bytes();
  }
}

ecErrCode TWPRTFWriter::WriteText(TStream* stream)
{
  FStream = stream;
  FStack.clear();
  FPrevPar = nullptr;
  if (!FromLine)
    WriteSpecialTexts();
  FStack.clear();
  FAtTextStart = !FromLine && FromPar == Text->FirstPar();
  FPrevPar = nullptr;
  FAttrValid = false;
  if (const ecErrCode r = Flush(); r != ecOK)
    return r;
  ecErrCode result = TWPTextWriter::WriteText(stream);
  if (result == ecOK) {
    CloseHyperlink();
    EndMergeField();
    result = Flush();
  }
  return result;
}

ecErrCode TWPRTFWriter::WriteFooter(TStream* stream)
{
  FStream = stream;
  EndSuperSub();
  CloseAllDefinitions();
  Out("\r\n}");
  return Flush();
}

// ---------------------------------------------------------------------------------------------
// Paragraphs

void TWPRTFWriter::WriteTabs(const TParagraph* par)
{
  TTextHeader& header = Text->Header();
  // In the order of their positions: the slots of the header's table are taken in the order the
  // stops are read, so an order by slot would not be the same after reading.
  std::vector<int> slots;
  for (int bit = 0; bit < WPTabCount; ++bit)
    if ((par->TabBits & (uint64_t{1} << bit)) && header.Tab(bit).Pos > 0)
      slots.push_back(bit);
  std::sort(slots.begin(), slots.end(), [&header](int a, int b) {
    const TWPTabEntry& x = header.Tab(a);
    const TWPTabEntry& y = header.Tab(b);
    return std::tuple(x.Pos, static_cast<int>(x.Kind), static_cast<int>(x.Leader), a) <
           std::tuple(y.Pos, static_cast<int>(y.Kind), static_cast<int>(y.Leader), b);
  });
  for (int bit : slots) {
    const TWPTabEntry& tab = header.Tab(bit);
    switch (tab.Kind) {
      case tkRight: Out("\\tqr"); break;
      case tkCenter: Out("\\tqc"); break;
      case tkDecimal: Out("\\tqdec"); break;
      default: break;
    }
    static const char* const leaders[] = {"", "\\tldot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq", "\\tlmdot"};
    if (tab.Leader > tlNone && tab.Leader <= tlMiddleDots)
      Out(leaders[tab.Leader]);
    OutWord("\\tx", tab.Pos);
  }
}

void TWPRTFWriter::WriteBorderAttr(const TParagraph* par, std::string_view styleWord, bool cell)
{
  const TParBorder& b = par->Border;
  const bool box = b.Lines.Contains(BLBox);
  static const char* const words[2][4] = {{"\\brdrt", "\\brdrb", "\\brdrl", "\\brdrr"},
                                          {"\\clbrdrt", "\\clbrdrb", "\\clbrdrl", "\\clbrdrr"}};
  const TOneBorderType sides[4] = {BlTop, BLBottom, BlLeft, BlRight};
  for (int i = 0; i < 4; ++i) {
    if (!box && !b.Lines.Contains(sides[i]))
      continue;
    Out(words[cell ? 1 : 0][i]);
    Out(styleWord);
    int color = 0;
    if (Text->Use256Colors)
      color = b.Colors[i];
    else
      color = i < 2 ? (i == 0 ? b.Colors[0] & 15 : b.Colors[0] >> 4) : (i == 2 ? b.Colors[1] & 15 : b.Colors[1] >> 4);
    if (color != 0)
      OutWord("\\brdrcf", MapColor(color));
  }
}

void TWPRTFWriter::WriteShading(const TParagraph* par, std::string_view shadingWord, std::string_view colorWord,
                                std::string_view whiteWord)
{
  const int shading = par->Shading == 0 ? 100 : std::min<int>(par->Shading, 100);
  const int color = ParColor(par);
  OutWord(shadingWord, 10000 - shading * 100);
  OutWord(colorWord, color);
  OutWord(whiteWord, WhiteOr(color));
}

// Paragraphs share one border group only while their borders are alike: the group's words are
// written once, at its start, and every paragraph in it reads them back.
bool TWPRTFWriter::SameBorder(const TParagraph* a, const TParagraph* b)
{
  TBorderType linesA = a->Border.Lines;
  TBorderType linesB = b->Border.Lines;
  linesA.Exclude(BlFinish);
  linesB.Exclude(BlFinish);
  return linesA == linesB && a->Border.Width == b->Border.Width && a->Border.Spacing == b->Border.Spacing &&
         std::equal(std::begin(a->Border.Colors), std::end(a->Border.Colors), std::begin(b->Border.Colors));
}

// A paragraph's border group is written only where it holds a word that draws or marks a border:
// an enabled border with nothing else would read back as none.
bool TWPRTFWriter::ParBordersWritten(const TParagraph* par) const
{
  const TBorderType& lines = par->Border.Lines;
  if (!lines.Contains(BlEnabled) || WriteOptNoParBorders)
    return false;
  for (TOneBorderType kind : {BlTop, BLBottom, BlLeft, BlRight, BLBox, BLBar, BlTabLines, BLDot, BLHair})
    if (lines.Contains(kind))
      return true;
  return false;
}

// A cell's definition writes its borders only where they draw a side.
bool TWPRTFWriter::CellBordersWritten(const TParagraph* par) const
{
  const TBorderType& lines = par->Border.Lines;
  return lines.Contains(BlEnabled) && !WriteOptNoParBorders &&
         (lines.Contains(BLBox) || lines.Contains(BlTop) || lines.Contains(BLBottom) || lines.Contains(BlLeft) ||
          lines.Contains(BlRight));
}

// What a cell's definition writes, so that rows differ only where their definitions would.
TWPRTFWriter::TCellFormat TWPRTFWriter::CellFormatOf(const TParagraph* par) const
{
  TCellFormat f;
  if (CellBordersWritten(par)) {
    const TBorderType& lines = par->Border.Lines;
    const bool box = lines.Contains(BLBox);
    const TOneBorderType sides[4] = {BlTop, BLBottom, BlLeft, BlRight};
    for (int i = 0; i < 4; ++i)
      if (box || lines.Contains(sides[i]))
        f.Lines.Include(sides[i]);
    for (TOneBorderType kind : {BLDouble, BLHair, BLDot})
      if (lines.Contains(kind))
        f.Lines.Include(kind);
    f.Width = par->Border.Width;
    std::memcpy(f.Colors, par->Border.Colors, 4);
    // The colours of sides that are not drawn are not written.
    for (int i = 0; i < 4; ++i) {
      if (f.Lines.Contains(sides[i]))
        continue;
      if (Text->Use256Colors)
        f.Colors[i] = 0;
      else
        f.Colors[i / 2] &= i % 2 == 0 ? 0xF0 : 0x0F;
    }
  }
  f.Spacing = par->Border.Spacing;
  f.Color = par->Color;
  // Shading is written with a colour only, as a share of at most 100; one vertical alignment.
  if (par->Color != 0)
    f.Shading = static_cast<uint8_t>(par->Shading == 0 ? 100 : std::min<int>(par->Shading, 100));
  f.VertCenter = par->Prop.Contains(paprVertAlCenter);
  f.VertBottom = !f.VertCenter && par->Prop.Contains(paprVertAlBottom);
  if (par->Cell) {
    f.PaddingLeft = par->Cell->PaddingLeft;
    f.PaddingRight = par->Cell->PaddingRight;
    f.VertMerge = par->Cell->VertMerge;
  }
  return f;
}

// The row's left edge and the width that its cells' shares (in 1/255) are shares of, in twips.
void TWPRTFWriter::RowGeometry(const TParagraph* par, int& left, int& width) const
{
  TTextHeader& header = Text->Header();
  const int table = par->Cell ? static_cast<int>(par->Cell->TableNr) : 0;
  int right = 0;
  left = 0;
  Text->TableList.GetLeftRight(table, left, right);
  // At least one twip, as the reader takes it: a row of no width would write every edge alike. The
  // text is at least one twip wide too before the table's indents are taken off it.
  const int64_t text =
      std::max<int64_t>(int64_t{header.GetLogPageWidth()} - header.LeftMargin() - header.RightMargin(), 1);
  width = static_cast<int>(std::clamp<int64_t>(text - right - left, 1, INT32_MAX));
}

// The right edge written for a cell, in twips.
int TWPRTFWriter::CellEdge(const TParagraph* p, int& previousShare, int left, int width)
{
  int share = p->Cell ? p->Cell->Start + p->Cell->Width : 0;
  if (share == 0)
    share = 1;
  // Right edges never go back and never leave the row.
  share = std::clamp(share, previousShare, 255);
  previousShare = share;
  return static_cast<int>(std::clamp<int64_t>(left + int64_t{share} * width / 255, INT32_MIN, INT32_MAX));
}

// The next cell of the paragraph's row: a later cell of the same table. The row's definition
// holds no cell beyond it.
const TParagraph* TWPRTFWriter::RightNeighbour(const TParagraph* par)
{
  const TParagraph* next = par->Next;
  if (!par->Prop.Contains(paprIsLeftPar) || !next || !next->Prop.Contains(paprIsTable))
    return nullptr;
  const uint32_t table = par->Cell ? par->Cell->TableNr : 0;
  const uint32_t nextTable = next->Cell ? next->Cell->TableNr : 0;
  return table == nextTable ? next : nullptr;
}

// Whether a row of the table's rows from this cell on ends short of the table's width: read
// without the table's announcement, such a row would be widened to the others' width.
bool TWPRTFWriter::HasShortRow(const TParagraph* par)
{
  const uint32_t table = par->Cell ? par->Cell->TableNr : 0;
  for (const TParagraph* p = par; p && p->Prop.Contains(paprIsTable) && (p->Cell ? p->Cell->TableNr : 0) == table;
       p = p->Next) {
    const TParagraph* next = RightNeighbour(p);
    if ((!next || !next->Prop.Contains(paprIsRightPar)) && p->Cell && p->Cell->Start + p->Cell->Width < 255)
      return true;
  }
  return false;
}

bool TWPRTFWriter::RowDiffers(TParagraph* par) const
{
  size_t n = 0;
  int left = 0, width = 0, previousShare = 0;
  RowGeometry(par, left, width);
  for (const TParagraph* p = par; p; p = RightNeighbour(p)) {
    TCellFormat f = CellFormatOf(p);
    // Shares that give the same edges in twips write the same definition.
    f.RightEdge = CellEdge(p, previousShare, left, width);
    if (n >= FRow.size() || !(f == FRow[n]))
      return true;
    ++n;
    if (n >= WPRTFMaxCellsWritten)
      break;
  }
  return n != FRow.size();
}

void TWPRTFWriter::WriteRowDefinition(TParagraph* par)
{
  int left = 0, width = 0;
  RowGeometry(par, left, width);
  PushParState(psTable);
  FStack.back().TableState = true;
  // The gap is the border spacing times 36 (the usual spacing of 3 gives the common 108 twips). A
  // row's gap is padding for a cell without spacing of its own, so it is the smallest spacing of
  // its cells.
  int spacing = par->Border.Spacing;
  size_t cells = 0;
  for (const TParagraph* p = par; p && cells < WPRTFMaxCellsWritten; p = RightNeighbour(p)) {
    spacing = std::min<int>(spacing, p->Border.Spacing);
    ++cells;
  }
  OutWord("\\pard\\trowd\\trgaph", spacing * 36);
  OutWord("\\trleft", left);
  FRow.clear();
  int previousShare = 0;
  for (const TParagraph* p = par; p; p = RightNeighbour(p)) {
    if (CellBordersWritten(p)) {
      WriteBorderAttr(p, p->Border.Lines.Contains(BLDouble) ? "\\brdrdb" : "\\brdrs", true);
      if (p->Border.Lines.Contains(BLHair))
        Out("\\brdrhair");
      OutWord("\\brdrw", p->Border.Width);
      if (p->Border.Spacing != 0)
        OutWord("\\brsp", p->Border.Spacing * 20);
      if (p->Border.Lines.Contains(BLDot))
        Out("\\brdrdot");
    } else if (p->Border.Spacing != 0) {
      // The row's gap comes from the spacing; without it the gap would be read as padding.
      OutWord("\\brsp", p->Border.Spacing * 20);
    }
    if (p->Prop.Contains(paprVertAlCenter))
      Out("\\clvertalc");
    else if (p->Prop.Contains(paprVertAlBottom))
      Out("\\clvertalb");
    if (p->Color != 0)
      WriteShading(p, "\\clshdng", "\\clcbpat", "\\clcfpat");
    if (p->Cell) {
      if (p->Cell->VertMerge == wpcvmFirst)
        Out("\\clvmgf");
      else if (p->Cell->VertMerge == wpcvmMerged)
        Out("\\clvmrg");
      // Twips (unit word 3).
      if (p->Cell->PaddingLeft >= 0) {
        OutWord("\\clpadl", p->Cell->PaddingLeft);
        Out("\\clpadfl3");
      }
      if (p->Cell->PaddingRight >= 0) {
        OutWord("\\clpadr", p->Cell->PaddingRight);
        Out("\\clpadfr3");
      }
    }
    TCellFormat f = CellFormatOf(p);
    f.RightEdge = CellEdge(p, previousShare, left, width);
    OutWord("\\cellx", f.RightEdge);
    FRow.push_back(f);
    if (FRow.size() >= WPRTFMaxCellsWritten)
      break;
  }
}

void TWPRTFWriter::WriteNumbering(TParagraph* par)
{
  TWPRTFNumberingStyle* style = nullptr;
  const AnsiString text = Text->GetNumberText(par, style, NumberIndex());
  if (!style)
    return;
  const TStoreOptions& so = Text->Header().StoreOptions;
  const bool onlyCompat = so.Contains(soOnlyNumberCompatibilityText);
  const int font = style->Style == wp_bullet && !style->Font.empty()
                       ? MapFont(Text->Header().AddFontName(style->Font))
                       : MapFont(par->FirstLine && par->FirstLine->Attrs ? par->FirstLine->Attrs[0].Font : 0);
  // A list's level style without a level of the paragraph's own shows that level's numbers: it
  // is written at that level.
  const int level = par->NumberLevel > 0 ? par->NumberLevel : style->Group != 0 ? style->LevelInGroup : 0;
  const auto simpleList = FSimpleOverrides.find(style->Number);
  if (style->Group == 0 && style->Style == wp_none && text.empty()) {
    // A paragraph of a list that shows no number: it continues the list.
    if (!onlyCompat)
      Out("{\\*\\pn\\pnlvlcont}");
  } else if (style->Group == 0 && style->Style == wp_none && simpleList != FSimpleOverrides.end() && !onlyCompat) {
    // A text shown without number: the numbering words have no such kind, the one-level list has.
    if (!so.Contains(soNoNumberCompatibilityText)) {
      OutWord("{\\listtext\\f", font);
      Out(' ');
      OutEscaped(text);
      Out("\\tab}");
    }
    OutWord("\\ls", simpleList->second);
    Out("\\ilvl0");
  } else if (!FListTableWritten || level <= 0 || style->Group == 0 || onlyCompat) {
    if (!so.Contains(soNoNumberCompatibilityText) || onlyCompat) {
      if (so.Contains(soSimpleNumberCompatibilityText)) {
        OutWord("\\f", font);
        Out(' ');
        OutEscaped(text);
        Out("\\tab");
      } else {
        OutWord("{\\pntext\\f", font);
        Out(' ');
        OutEscaped(text);
        Out("\\tab}");
      }
    }
    if (!onlyCompat) {
      // Every numbered paragraph carries its own numbering, in a group of its own: a group
      // around several paragraphs is not read as numbering of each by every reader. The start
      // is written where a run of the style begins or restarts, so that the others go on.
      const TParagraph* prev = FPrevPar;
      const bool runStarts = !prev || prev->NumberStyle != par->NumberStyle || par->NumberStart > 0;
      Out("{\\*\\pn ");
      if (style->Style != wp_bullet) {
        if (par->NumberLevel > 0)
          OutWord("\\pnlvl", par->NumberLevel);
        else
          Out("\\pnlvlbody");
      }
      Out(NumberStyleRTFString(style, par->NumberStart, runStarts));
      Out('}');
      // The style's own list, for readers that take numbers only from lists.
      if (simpleList != FSimpleOverrides.end()) {
        OutWord("\\ls", simpleList->second);
        Out("\\ilvl0");
      }
      // A start in the group restarts the paragraph only where it is above 1 and starts a run of
      // its style or differs from the start the paragraph before gave (other programs repeat it in
      // every paragraph of a list), and only in the body, where such a group numbers the paragraph;
      // any other restart is written after the group, as a word of the paragraph itself.
      const int written = style->Style != wp_bullet && runStarts ? std::max<int>(par->NumberStart, 1) : 0;
      const bool startsRun = !par->Prev || par->Prev->NumberStyle != par->NumberStyle;
      const int before = FPnStartPar && FPnStartPar == par->Prev ? FPnStartWritten : 0;
      const bool groupRestarts = !FInSpecialText && written > 1 && (startsRun || written != before);
      if (par->NumberStart > 0 && style->Style != wp_bullet && !groupRestarts)
        OutWord("\\pnstart", par->NumberStart);
      FPnStartPar = par;
      FPnStartWritten = written;
    }
  } else {
    if (!so.Contains(soNoNumberCompatibilityText)) {
      OutWord("{\\listtext\\f", font);
      Out(' ');
      OutEscaped(text);
      Out("\\tab}");
    }
    const auto ls = FListOverrides.find(style->Group);
    OutWord("\\ls", ls != FListOverrides.end() ? ls->second : 1);
    OutWord("\\ilvl", level - 1);
  }
  FLastNumberStyle = par->NumberStyle;
}

ecErrCode TWPRTFWriter::WriteParagraphStart()
{
  RunAttr = TAttr();
  FAttrValid = false;
  TParagraph* par = CurrentPar;
  if (FHookEndedPar && FHookEndedPar == par->Prev) {
    FHookEndedPar = nullptr;
    return ecOK;
  }
  FHookEndedPar = nullptr;
  TParagraph* prev = FPrevPar;
  const bool cell = par->Prop.Contains(paprIsTable) && !InsideOneCell;
  const size_t start = FBuffer.size();
  if (FStack.empty()) {
    if (FAtTextStart) {
      PushParState(psNormal, false);
      Out("\\pard");
    } else {
      PushParState(psNormal, true);
      Out("\\pard");
    }
  }
  FAtTextStart = false;
  FPlainWritten = false;
  // Style numbers mean something only with the style sheet they point into.
  if (FStyleSheetWritten && (par->StyleNr > 0 || FStyleWritten)) {
    OutWord("\\plain\\s", par->StyleNr);
    FPlainWritten = true;
    Plain();
  }
  FStyleWritten = par->StyleNr > 0;

  // Groups that no longer fit are closed.
  const bool parBorders = ParBordersWritten(par);
  const bool otherBorder = prev && !SameBorder(prev, par);
  if (HasState(psBorder) && (!parBorders || (prev && prev->Border.Lines.Contains(BlFinish)) || otherBorder ||
                             (cell && !FStack.back().TableState)))
    PopThrough(psBorder);
  // A row of another table than the row before starts a definition of its own, after its
  // announcement: rows under one definition are read as one table.
  const bool otherTable = cell && prev && prev->Prop.Contains(paprIsTable) && prev->Cell && par->Cell &&
                          prev->Cell->TableNr != par->Cell->TableNr;
  if (HasState(psTable) &&
      (!cell || (!par->Prop.Contains(paprIsRightPar) && (otherTable || RowDiffers(par)))))
    PopThrough(psTable);
  if (HasState(psTabs) && FStack.back().Kind == psTabs && FStack.back().TabBits != par->TabBits)
    PopThrough(psTabs);
  // A group opened inside a tab group can replace its stops with others but not take them away: a
  // paragraph without stops closes the groups down to the tab group that set them (a border
  // group among them is opened again below).
  const auto writesStops = [this](uint64_t bits) {
    for (int bit = 0; bit < WPTabCount; ++bit)
      if ((bits & (uint64_t{1} << bit)) && Text->Header().Tab(bit).Pos > 0)
        return true;
    return false;
  };
  while (!cell && HasState(psTabs) && !writesStops(par->TabBits) && writesStops(FStack.back().TabBits)) {
    PopThrough(psTabs);
    if (!HasState(psNumber))
      FLastNumberStyle = 0;
  }
  if (HasState(psNumber) && (par->NumberStyle != FLastNumberStyle || par->NumberStart > 0 || cell)) {
    PopThrough(psNumber);
    FLastNumberStyle = 0;
  }
  bool pardWritten = false;
  // "\pard" takes the borders and tab stops away too, but a group open around it would give back
  // on closing what was in force where it opened (a "\keep" written before it): border and tab
  // groups close first, and the paragraph opens its own below.
  auto closeBordersForPard = [&] {
    if (!HasState(psBorder) && (cell || !HasState(psTabs)))
      return;
    PopThrough(psBorder);
    while (!cell && HasState(psTabs))
      PopThrough(psTabs);
    if (!HasState(psNumber))
      FLastNumberStyle = 0;
  };
  // "\keep" lasts until "\pard": a paragraph after one that is kept together ends it (and a
  // keep-with-next group around both, which is opened again below).
  const bool keepEnds = prev && !cell && !prev->Prop.Contains(paprIsTable) && prev->Prop.Contains(paprKeep) &&
                        !par->Prop.Contains(paprKeep);
  // A cell keeps with the next through "\wpkeepn": a keep-with-next group ends before a table.
  if (HasState(psKeepN) && (!par->Prop.Contains(paprKeepN) || cell || keepEnds)) {
    PopThrough(psKeepN);
    closeBordersForPard();
    Out("\\pard");
    Pard();
    pardWritten = true;
  }
  if (par->SectionID != 0 && !FInSpecialText) {
    // A section starts a page; its header and footer groups follow the word.
    Out("\\sect");
    if (auto texts = FSectionTexts.find(par->SectionID); texts != FSectionTexts.end())
      Out(texts->second);
  } else if (par->Prop.Contains(paprNewPage)) {
    Out("\\page");
  }
  if (!pardWritten && prev && ((prev->Prop.Contains(paprIsTable) && !cell) ||
                               (prev->NumberStyle != 0 && par->NumberStyle == 0) || keepEnds)) {
    // "\pard" ends keeping with the next as well: the group is opened again below.
    if (HasState(psKeepN))
      PopThrough(psKeepN);
    closeBordersForPard();
    Out("\\pard");
    Pard();
    pardWritten = true;
    if (prev->NumberStyle != 0)
      FLastNumberStyle = 0;
  }

  if (cell) {
    const int table = par->Cell ? static_cast<int>(par->Cell->TableNr) : 0;
    int left = 0, right = 0;
    Text->TableList.GetLeftRight(table, left, right);
    const AnsiString name = Text->TableList.GetAString(table);
    // A table without name and indents needs no announcement: the row definition makes it. Rows
    // after a paragraph outside the table announce it again, or they would be read as a table of
    // their own without its name and indents.
    const bool reentered = !prev || !prev->Prop.Contains(paprIsTable);
    // A table whose rows end short of its width would read as a narrower table of its own.
    // The announcement is read for the row definition after it: a cell that goes on under the
    // definition before has none to take it.
    if (!HasState(psTable) && (table != FLastTable || reentered) &&
        (left != 0 || right != 0 || !name.empty() || HasShortRow(par) || otherTable)) {
      Out("{\\*\\wptable");
      if (left != 0)
        OutWord("\\tblleft", left);
      if (right != 0)
        OutWord("\\tblright", right);
      if (!name.empty()) {
        Out(' ');
        OutEscaped(name);
      }
      Out('}');
    }
    if (HasState(psTable)) {
      Out("\\intbl");
    } else {
      // The announcement is made where the table starts; an announcement between its rows would
      // start a table of its own.
      FLastTable = table;
      WriteRowDefinition(par);
      Out("\\intbl");
    }
    if (par->StyleNr > 0 && FStyleSheetWritten)
      OutWord("\\s", par->StyleNr);
    PushParState(psTabs);
    FStack.back().TabBits = par->TabBits;
    WriteTabs(par);
  } else {
    if (par->Prop.Contains(paprKeepN) && !HasState(psKeepN)) {
      Out("\\keepn");
      PushParState(psKeepN);
    }
    if (parBorders && (!prev || !prev->Border.Lines.Contains(BlEnabled) || prev->Border.Lines.Contains(BlFinish) ||
                       otherBorder || !FBorderGroupOpen || !HasState(psBorder))) {
      if (!HasState(psBorder) || (prev && prev->Border.Lines.Contains(BlFinish)) || otherBorder) {
        PopThrough(psBorder);
        PushParState(psBorder);
        FBorderGroupOpen = true;
        const std::string_view style = par->Border.Lines.Contains(BLDouble) ? "\\brdrdb" : "\\brdrs";
        if (par->Border.Lines.Contains(BLBox)) {
          Out("\\brdrbtw\\box");
          Out(style);
        }
        WriteBorderAttr(par, style, false);
        if (par->Border.Lines.Contains(BLBar))
          Out("\\brdrbar");
        if (par->Border.Lines.Contains(BlTabLines))
          Out("\\brdrtablin");
        OutWord("\\brdrw", par->Border.Width);
        OutWord("\\brsp", par->Border.Spacing * 20);
        if (par->Border.Lines.Contains(BLDot))
          Out("\\brdrdot");
        if (par->Border.Lines.Contains(BLHair))
          Out("\\brdrhair");
      }
    }
    if (par->Color != 0 && par->NumberStyle == 0 && !Text->Header().StoreOptions.Contains(soNoShadingInformation))
      WriteShading(par, "\\shading", "\\cbpat", "\\cfpat");
    if (par->Prop.Contains(paprIsMergeCommandStart))
      Out("\\wpmergestart");
    if (par->Prop.Contains(paprIsMergeCommandEnd))
      Out("\\wpmergeend");
    if (par->Prop.Contains(paprKeep))
      Out("\\keep");
    if (par->Prop.Contains(paprIgnoreParagraphLines))
      Out("\\wpnoparlines");
    if (par->Prop.Contains(parIsProtected))
      Out("\\wpparprot");
    const bool tabsDiffer = FStack.back().TabBits != par->TabBits;
    if (tabsDiffer || (pardWritten && par->TabBits != 0)) {
      PushParState(psTabs);
      FStack.back().TabBits = par->TabBits;
      WriteTabs(par);
    }
  }
  if (par->NumberStyle != 0) {
    WriteNumbering(par);
    if (par->Color != 0 && !Text->Header().StoreOptions.Contains(soNoShadingInformation))
      WriteShading(par, "\\shading", "\\cbpat", "\\cfpat");
  }
  // A blank ends the words written here; none is needed after a brace or when nothing was written.
  if (FBuffer.size() > start && FBuffer.back() != '{' && FBuffer.back() != '}')
    Out(' ');
  const size_t mark = FBuffer.size();
  static const char* const aligns[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  Out(aligns[par->Align & 3]);
  if (cell && par->Prop.Contains(paprKeepN))
    Out("\\wpkeepn");
  if (par->ParID > 0 || FLastParID > 0)
    OutWord("\\wpparid", par->ParID);
  FLastParID = par->ParID;
  if (par->Prop.Contains(paprHidden))
    Out("\\wpparhide");
  if (par->Prop.Contains(paprNoWordWrap))
    Out("\\wpparnowwrap");
  if (!WPDontWriteIndents) {
    OutWord("\\li", par->IndentLeft);
    OutWord("\\fi", par->IndentFirst);
    OutWord("\\ri", par->IndentRight);
  }
  if (!WPDontWriteSpacing) {
    if (par->Prop.Contains(paprContextualSpace))
      Out("\\contextualspace");
    OutWord("\\sb", par->SpaceBefore);
    Out("\\sl");
    if (par->SpaceBetween != 0) {
      OutInt(par->SpaceBetween);
      if (par->Prop.Contains(paprMultSpacing))
        Out("\\slmult1");
    }
    OutWord("\\sa", par->SpaceAfter);
  }
  if (par->Prop.Contains(paprIsOutline))
    Out("\\toc1");
  if (par->OutlineLevel != 0 || FLastOutlineLevel != 0)
    OutWord("\\wplevel", par->OutlineLevel);
  FLastOutlineLevel = par->OutlineLevel;
  if (FBuffer.size() > mark)
    Out(' ');
  FPrevPar = par;
  return FBuffer.size() > 65536 ? Flush() : ecOK;
}

// A raised or lowered run ends with "\nosupersub" as well as with the "\plain" of the next run: some
// readers keep everything after a "\super" outside a group aside until its group or a
// "\nosupersub" ends, and so would move the text that follows.
void TWPRTFWriter::EndSuperSub()
{
  if (!FSuperSubOpen)
    return;
  Out("\\nosupersub");
  FSuperSubOpen = false;
}

void TWPRTFWriter::EndRtfCode()
{
  if (FRtfCodeOpen) {
    if (!WPDontWriteWPRTFCode)
      Out("\\wprtf0 ");
    FRtfCodeOpen = false;
    FAttrValid = false;
  }
}

// A field's closing braces end raw RTF code first: written inside it they would be more of the code.
void TWPRTFWriter::CloseHyperlink()
{
  if (FHyperlinkOpen) {
    EndRtfCode();
    Out("}}}");
    FHyperlinkOpen = false;
    FAttrValid = false;
  }
  FSuppress = false;
}

void TWPRTFWriter::EndMergeField()
{
  if (FMergeOpen) {
    EndRtfCode();
    Out('}');
    FMergeOpen = false;
    FAttrValid = false;
  }
}

ecErrCode TWPRTFWriter::WriteParagraphEnd()
{
  TParagraph* par = CurrentPar;
  const bool cell = par->Prop.Contains(paprIsTable) && !InsideOneCell;
  if (WPWriterCheckEndOfPar && par->Next && !cell && ParFollows) {
    if (WPWriterCheckEndOfPar(Text->Owner(), this, par)) {
      FHookEndedPar = par;
      return ecOK;
    }
  }
  // Raw RTF code ends first: a word written before "\wprtf0" would be read as more of that code.
  EndRtfCode();
  // A hyperlink or merge field closes first, as it does where its hidden target follows.
  CloseHyperlink();
  EndMergeField();
  // An empty paragraph's raised or lowered end attribute stays as it is: "\nosupersub" here would
  // be read as its end attribute's. The next run ends the raising before its "\plain".
  if (par->FirstLine && (par->FirstLine->Length > 0 || par->FirstLine->Next))
    EndSuperSub();
  if (cell) {
    if (par->Cell && !par->Cell->Name.empty()) {
      Out("{\\*\\wpcellname{");
      OutEscaped(par->Cell->Name);
      Out("}}");
    }
    if (par->Cell && !par->Cell->Command.empty()) {
      Out("{\\*\\wpcellcom{");
      OutEscaped(par->Cell->Command);
      Out("}}");
    }
    if (par->Cell && par->Cell->Format != 0)
      OutWord("\\wpcellfrm", static_cast<int>(par->Cell->Format));
    Out("\\cell");
    if (!FStack.empty() && FStack.back().Kind == psTabs)
      PopParState();
    Out(par->Prop.Contains(paprIsLeftPar) ? "\r\n" : "\\row\r\n");
  } else if (ParFollows) {
    // An empty paragraph's hidden end attribute stays as it is, as a raised one does.
    const bool empty = par->FirstLine && par->FirstLine->Length == 0 && !par->FirstLine->Next;
    Out(FPlainBeforePar && !empty ? "\\plain\\par\r\n" : "\\par\r\n");
    FPlainBeforePar = false;
    FAttrValid = false;
    if (par->Color != 0 && par->Next && par->Next->Color != par->Color) {
      // "\pard" ends keep-with-next too: its group closes, the next paragraph opens its own.
      if (HasState(psKeepN)) {
        if (HasState(psNumber))
          FLastNumberStyle = 0;
        PopThrough(psKeepN);
      }
      for (int i = 0; i < 2 && !FStack.empty(); ++i) {
        const ParStateKind kind = FStack.back().Kind;
        if (kind != psTabs && kind != psBorder)
          break;
        PopParState();
      }
      if (FStack.empty())
        PushParState(psNormal, false);
      Out("\\pard ");
      Pard();
      FPrevPar = nullptr;
    }
  }
  return FBuffer.size() > 65536 ? Flush() : ecOK;
}

ecErrCode TWPRTFWriter::WriteLineEnd()
{
  TTextHeader& header = Text->Header();
  if (CurrentLine && !CurrentLine->Next && CurrentPar && !CurrentPar->Next)
    EndMergeField();
  // Words of the line's end written inside raw code would be read back as more of the code.
  const bool pageWord = header.StoreOptions.Contains(soPagebreakInformation) && CurrentLine &&
                        CurrentLine->State.Contains(listAutoNewPage);
  const bool breakWord =
      header.StoreOptions.Contains(soHardLineBreaks) && CurrentLine && CurrentLine->Next && ParFollows;
  if ((header.StoreOptions.Contains(soWordwrapInformation) && CurrentLine) || pageWord || breakWord)
    EndRtfCode();
  if (header.StoreOptions.Contains(soWordwrapInformation) && CurrentLine) {
    const int resolution = header.LayoutResY > 0 ? header.LayoutResY : 1440;
    int height = CurrentLine->Height * 1440 / resolution;
    if (!CurrentLine->Next)
      height = -height;
    OutWord("\\wplin", height);
    Out(' ');
  }
  if (pageWord)
    Out("\\wpnpage ");
  if (breakWord)
    Out("\\par ");
  return ecOK;
}

// ---------------------------------------------------------------------------------------------
// Characters

void TWPRTFWriter::WriteAttributeWords(const TAttr& attr)
{
  const bool wide = Text->Use256Colors;
  if (FCountingFonts)
    FFontNamed[attr.Font] = true;
  OutWord("\\f", MapFont(attr.Font));
  OutWord("\\fs", attr.Size == 0 ? 20 : attr.Size * 2);
  OutWord("\\cf", wide ? MapColor(attr.Color) : MapColor(attr.Color & 15));
  const int background = wide ? attr.Background : attr.Color >> 4;
  if (background != 0)
    OutWord("\\cb", MapColor(background));
}

bool TWPRTFWriter::WrittenAsField(const TAttr& attr, bool link) const
{
  if (link)
    return !FHyperlinkOpen && Text->Header().StoreOptions.Contains(soWordHyperLinkFormat);
  if (!attr.Style.Contains(afsIsObject) || !TextPtr)
    return false;
  const char ch = *TextPtr;
  const TTextObj* object = Text->ObjReferenceList.GetItemReference(static_cast<int>(attr.Reference));
  if (!object || ch < 1 || ch > 3)
    return false;
  if (object->Typ == wpotCode)
    return object->CodeKind == wpcoReference && ch != 3;
  const auto* field = dynamic_cast<const TWPObjectField*>(object->Obj);
  return field && field->StreamName.empty();
}

ecErrCode TWPRTFWriter::WriteAttributes()
{
  if (!AttrPtr)
    return ecOK;
  const TAttr& attr = *AttrPtr;
  const WrtStyle& s = attr.Style;
  if (FCountingFonts)
    FFontHeld[attr.Font] = true;
  // A named insert point is a merge field of its own, which would end a hyperlink's field where it
  // is read: a link closes before one, and the insert point's link mark is written as "\uldb".
  const bool mergeField = s.Contains(afsIsInsertpoint) && !SkipInsertpoints &&
                          !Text->InsertpointList.GetString(static_cast<int>(attr.Reference)).empty();
  const bool linkMark = s.Contains(afsHyperLink) && !s.Contains(afsHidden);
  const bool link = linkMark && !mergeField;
  FHyphenWritten = false;
  // Raw RTF code holds characters only: a bookmark, object, footnote mark or insert point ends it,
  // and so does the end of a hyperlink, before the words that close the link's field.
  const bool code = s.Contains(afsIsRTFCode) && !s.Contains(afsIsObject) && !s.Contains(afsIsFootnote) &&
                    !s.Contains(afsIsInsertpoint);
  if (FRtfCodeOpen && (!code || (FHyperlinkOpen && !link))) {
    if (!WPDontWriteWPRTFCode)
      Out("\\wprtf0 ");
    FRtfCodeOpen = false;
    FAttrValid = false;
  }
  // Leaving a hyperlink closes its field; so does a hidden object, code or insert point, which is no
  // part of the link's target (that is hidden text only).
  const bool hiddenObject = s.Contains(afsHidden) && (s.Contains(afsIsObject) || s.Contains(afsIsInsertpoint));
  if (FHyperlinkOpen && (s.Contains(afsHidden) ? hiddenObject : !s.Contains(afsHyperLink) || mergeField))
    CloseHyperlink();
  if (FHyperlinkOpen && s.Contains(afsHidden) && !link) {
    // The first hidden character after the visible link text is its target: the field closes and the
    // target is not written again.
    Out("}}}");
    FHyperlinkOpen = false;
    FSuppress = true;
    FAttrValid = false;
    return ecOK;
  }
  if (FSuppress) {
    if (s.Contains(afsHidden) && !link && !hiddenObject)
      return ecOK;
    FSuppress = false;
  }
  if (FRtfCodeOpen)
    return ecOK;
  // A field inside the merge field's result would end it where it is read: the merge field ends
  // before one, and the merged text it belongs to goes on after "\inaut1".
  if (FMergeOpen && (!s.Contains(afsAutomatic) || WrittenAsField(attr, link)))
    EndMergeField();
  const bool insertPoint = s.Contains(afsIsInsertpoint) && !SkipInsertpoints;
  // Fonts written as one entry of the font table are one font here too.
  TAttr mapped = attr, last = FLastAttr;
  mapped.Font = static_cast<uint8_t>(FFontKey[attr.Font]);
  last.Font = static_cast<uint8_t>(FFontKey[FLastAttr.Font]);
  // A hidden character of a link is written as hidden text: its link mark starts no run. Nor do the
  // marks no word is written for: where a character differs from its paragraph style, a bookmark's
  // text, the spell check's and the editor's own.
  for (TAttr* a : {&mapped, &last}) {
    if (a->Style.Contains(afsHidden))
      a->Style.Exclude(afsHyperLink);
    for (TOneWrtStyle unwritten :
         {afsParStyleBold, afsParStyleItalic, afsParStyleUnderline, afsParStyleFont, afsParStyleSize,
          afsParStyleColor, afsParStyleBGColor, afsBookmark, afsMisSpelled, afsWasChecked, afsDelete,
          afsUserdefined, afsHotStyle, afsDBCSOne, afsDBCSTwo})
      a->Style.Exclude(unwritten);
  }
  // A link's text starts a run only where it opens the link's field.
  if (FAttrValid && !insertPoint && !WrittenAsField(attr, link) && !code && WPSameAttrForOutput(mapped, last) &&
      attr.Reference == FLastAttr.Reference)
    return ecOK;
  EndSuperSub();
  if (!FPlainWritten)
    Out("\\plain");
  FPlainWritten = false;
  Plain();
  if (s.Contains(afsHyphen)) {
    Out("\\-");
    FHyphenWritten = true;
  }
  if (s.Contains(afsAutomatic) && !FMergeOpen && !FNamelessInsertPoint && !SkipAutomatic) {
    Out("\\inaut1");
    FAutomaticOpen = true;
  }
  WriteAttributeWords(attr);
  if (link) {
    if (Text->Header().StoreOptions.Contains(soWordHyperLinkFormat)) {
      if (!FHyperlinkOpen) {
        AnsiString url, escaped;
        ReadNextURL(url);
        // Bookmark and object characters in the link's text are no part of a target taken from it.
        url.erase(std::remove_if(url.begin(), url.end(), [](char c) { return c >= 1 && c <= 3; }), url.end());
        StrToRTFStr(url, escaped);
        // A quotation mark of the target is doubled: a single one would end the quoted target.
        AnsiString quoted;
        for (char c : escaped) {
          quoted += c;
          if (c == '"')
            quoted += '"';
        }
        Out("{\\field{\\*\\fldinst { HYPERLINK \"");
        Out(quoted);
        Out("\"}}{\\fldrslt{");
        FHyperlinkOpen = true;
        WriteAttributeWords(attr);
      }
    } else {
      Out("\\uldb");
    }
  } else if (linkMark) {
    Out("\\uldb");
  } else if (s.Contains(afsHidden)) {
    Out("\\v");
    FPlainBeforePar = true;
  }
  if (s.Contains(afsBold))
    Out("\\b");
  if (s.Contains(afsItalic))
    Out("\\i");
  if (s.Contains(afsUnderline))
    Out("\\ul");
  // A run marked both raised and lowered shows raised; "\sub" after "\super" would end it.
  if (s.Contains(afsSuper))
    Out("\\super");
  else if (s.Contains(afsSub))
    Out("\\sub");
  FSuperSubOpen = s.Contains(afsSuper) || s.Contains(afsSub);
  if (s.Contains(afsStrikeOut))
    Out("\\strike");
  if (s.Contains(afsCaps))
    Out("\\caps");
  if (s.Contains(afsSmallCaps))
    Out("\\scaps");
  if (s.Contains(afsProtected) && !WriteOptDontMarkProtected)
    Out("\\shad");
  if (code && !WPDontWriteWPRTFCode) {
    Out("\\wprtf1");
    FRtfCodeOpen = true;
    FRtfCodeMatch = 0;
  }
  if (FNamelessInsertPoint && s.Contains(afsAutomatic) && !WPDontWriteZOZerizStyleRTF && !SkipAutomatic)
    Out("\\inaut");
  Out(' ');
  FLastAttr = attr;
  FAttrValid = !insertPoint;
  if (!insertPoint)
    return ecOK;
  // Insert points: a named one opens a merge field and writes its character.
  const int number = static_cast<int>(attr.Reference);
  const AnsiString name = Text->InsertpointList.GetString(number);
  if (name.empty()) {
    if (!WPDontWriteZOZerizStyleRTF) {
      OutWord("\\inspnt", number);
      Out(' ');
    }
    FNamelessInsertPoint = true;
    return ecOK;
  }
  FNamelessInsertPoint = false;
  EndMergeField();
  bool quote = false;
  const AnsiString argument = ArgumentWritten(name, " ", quote);
  AnsiString escaped;
  StrToRTFStr(argument, escaped);
  Out("{\\field{\\*\\fldinst{MERGEFIELD ");
  if (quote) {
    // A name holding a blank or a backslash goes between quotation marks, where both are kept.
    Out('"');
    Out(MakeStringRTFConform(argument));
    Out("\" }}");
  } else {
    Out(escaped);
    Out(" }}");
  }
  // A line break is written as in text: "\'0a" would not be read as one.
  if (*TextPtr == 10)
    Out("\\line ");
  else
    OutEscaped(std::string_view(TextPtr, 1));
  FMergeOpen = true;
  FAttrValid = false;
  ++CharCounter;
  return ecOK;
}

// Raw code is read up to the first "\\wprtf0" in it. Code that holds the word itself (a reader drops
// a NUL or line feed between its letters, or two runs of code meet) ends before the word's last
// character and starts again with it, so the same code reads back.
void TWPRTFWriter::WatchRtfCodeEnd(char c)
{
  static constexpr std::string_view codeEnd = "\\wprtf0";
  if (c == codeEnd[static_cast<size_t>(FRtfCodeMatch)])
    ++FRtfCodeMatch;
  else
    FRtfCodeMatch = c == codeEnd[0] ? 1 : 0;
  if (FRtfCodeMatch == static_cast<int>(codeEnd.size())) {
    Out("\\wprtf0 \\wprtf1 ");
    FRtfCodeMatch = 0;
  }
}

ecErrCode TWPRTFWriter::WriteChar(int count)
{
  if (FSuppress || count <= 0 || !TextPtr)
    return ecOK;
  const bool code = AttrPtr && AttrPtr->Style.Contains(afsIsRTFCode);
  const bool cell = CurrentPar && CurrentPar->Prop.Contains(paprIsTable);
  const TStoreOptions& so = Text->Header().StoreOptions;
  const char* p = TextPtr;
  // "\-" marks the character after it: each marked character of a run gets its own.
  const bool hyphen = AttrPtr && AttrPtr->Style.Contains(afsHyphen);
  for (int i = 0; i < count; ++i) {
    const char c = p[i];
    const auto b = static_cast<unsigned char>(c);
    if (hyphen && (i > 0 || !FHyphenWritten) && (b > 3)) {
      Out("\\-");
      FRtfCodeMatch = 0;
    }
    if (b >= 32 && b <= 126) {
      if ((c == '\\' || c == '{' || c == '}') && !code)
        Out('\\');
      if (code && FRtfCodeOpen)
        WatchRtfCodeEnd(c);
      Out(c);
    } else if (b == 9) {
      Out("\\tab ");
      FRtfCodeMatch = 0;
    } else if (b == 10) {
      if (cell && so.Contains(soNewParInTableCell)) {
        Out("\\par ");
        FRtfCodeMatch = 0;
      } else if (!so.Contains(soHardLineBreaks)) {
        Out("\\line ");
        FRtfCodeMatch = 0;
      }
    } else if (b <= 3) {
      // Object characters are never text.
    } else {
      Out("\\'");
      Out(HexDigits[b >> 4]);
      Out(HexDigits[b & 15]);
      FRtfCodeMatch = 0;
    }
  }
  FHyphenWritten = false;
  if (FBuffer.size() > 65536)
    return Flush();
  return ecOK;
}

// ---------------------------------------------------------------------------------------------
// Codes, objects, footnotes

ecErrCode TWPRTFWriter::WriteCode(char code, int number, TTextObj* object)
{
  if (!object || object->Typ != wpotCode)
    return ecOK;
  FAttrValid = false;
  if (object->CodeKind == wpcoReference) {
    if (code == 3)
      return ecOK;
    AnsiString frame, shown;
    StrToRTFStr(object->Name, frame);
    StrToRTFStr(Text->GetObjectText(object, CurrentPar, CurrentLine, CharPos, code), shown);
    Out("{\\field{\\*\\fldinst{PAGEREF ");
    // A bookmark name holding a blank or a backslash goes between quotation marks, where both are
    // kept, unless only the plain name reads back.
    bool quoted = false;
    const AnsiString bookmark = ArgumentWritten(object->CName, " \\h", quoted);
    if (quoted)
      Out('"');
    // A control character as hex: the reader passes over one written as it is.
    for (char c : MakeStringRTFConform(bookmark)) {
      if (const auto b = static_cast<unsigned char>(c); b < 32) {
        Out("\\'");
        Out(HexDigits[b >> 4]);
        Out(HexDigits[b & 15]);
      } else {
        Out(c);
      }
    }
    if (quoted)
      Out('"');
    Out(" \\\\h}{\\*\\wpfldfrm{");
    Out(frame);
    Out("}}}{\\fldrslt{");
    Out(shown);
    Out("}}}");
  } else if (object->CodeKind == wpcoBookMark) {
    if (code == 1 || code == 2) {
      Out("{\\*\\bkmkstart ");
      OutEscaped(object->CName);
      Out('}');
    }
    if (code == 1 || code == 3) {
      Out("{\\*\\bkmkend ");
      OutEscaped(object->CName);
      Out('}');
    }
  }
  return ecOK;
}

ecErrCode TWPRTFWriter::WriteObjectStream(TWPObjectBase* base, TTextObj* ref)
{
  auto* object = dynamic_cast<TWPObject*>(base);
  // The bytes of an object name no font: the run that counts the fonts leaves them out.
  if (!object || FCountingFonts)
    return ecOK;
  TMemoryStream data;
  const int savedWidth = object->GetWidthTW(), savedHeight = object->GetHeightTW();
  if (ref->Width > 0)
    object->SetWidthTW(ref->Width);
  if (ref->Height > 0)
    object->SetHeightTW(ref->Height);
  object->Save(&data);
  object->SetWidthTW(savedWidth);
  object->SetHeightTW(savedHeight);
  switch (ref->Typ) {
    case wpotPar:
      OutWord("{\\*\\zozeriz\\ppar\\relx", ref->PositionX);
      OutWord("\\rely", ref->PositionY);
      OutWord("\\picwrap", ref->Mode & 3);
      Out('{');
      break;
    case wpotPage:
      OutWord("{\\*\\zozeriz\\ppag\\relx", ref->PositionX);
      OutWord("\\rely", ref->PositionY);
      Out('{');
      break;
    default:
      Out("{\\*\\zozeriz{");
      break;
  }
  const auto* bytes = data.Memory();
  const int size = static_cast<int>(data.Size());
  if (Text->Header().StoreOptions.Contains(soWriteObjectsAsRTFBinary)) {
    if (const ecErrCode r = WriteRTFBINBuffer(bytes, size); r != ecOK)
      return r;
  } else {
    OutHex(bytes, static_cast<size_t>(size));
  }
  Out("}}");
  return Flush();
}

ecErrCode TWPRTFWriter::WriteObject(char code, int number, TTextObj* object)
{
  if (!object || !object->Obj)
    return ecOK;
  FAttrValid = false;
  if (auto* field = dynamic_cast<TWPObjectField*>(object->Obj); field && field->StreamName.empty()) {
    const AnsiString name = FieldNameReadBack(field->FieldName);
    Out("{\\field{\\*\\fldinst{");
    OutEscaped(name);
    if (!field->FieldMask.empty()) {
      Out(' ');
      // The mask as it is, or between quotation marks where the reader would take a backslash in it
      // for a switch or trim its blanks: a quoted mask is read without its quotes.
      auto readAs = [&](const AnsiString& written) {
        AnsiString readName, read;
        WPReadFieldNameAndMask(name + " " + written, readName, read);
        return read;
      };
      auto writtenAs = [&](const AnsiString& mask) -> std::optional<AnsiString> {
        if (readAs(mask) == mask)
          return mask;
        if (mask.find('"') == AnsiString::npos && readAs('"' + mask + '"') == mask)
          return '"' + mask + '"';
        return std::nullopt;
      };
      std::optional<AnsiString> written = writtenAs(field->FieldMask);
      if (!written) {
        // A mask no writing reads back as it is: the nearest one that does, with a quotation mark
        // before each backslash the reader would take for a switch.
        bool quoted = false;
        for (char c : name)
          quoted ^= c == '"';
        const AnsiString nearest = FieldNameReadBack(field->FieldMask, quoted);
        written = writtenAs(readAs(nearest));
        if (!written)
          written = nearest;
      }
      OutEscaped(*written);
    }
    Out("}}{\\*\\fldrslt{");
    OutEscaped(name);
    Out("}}}");
    return ecOK;
  }
  auto* wpobject = dynamic_cast<TWPObject*>(object->Obj);
  if (!wpobject)
    return ecOK;
  const bool streamOnly = !wpobject->StreamName.empty() && false;
  const TWPObjectWriteRTFMode mode = wpobject->WriteRTFMode;
  // An object that demands its RTF form (a picture) gets no object stream besides.
  const bool standard =
      streamOnly || (mode != wobOnlyRTF && (mode == wobOnlyStandard || mode == wobBoth || !WriteOptObjectsAsRTFToo));
  if (standard)
    if (const ecErrCode r = WriteObjectStream(wpobject, object); r != ecOK)
      return r;
  if (mode == wobOnlyRTF || mode == wobBoth || WriteOptObjectsAsRTFToo) {
    if (const ecErrCode r = Flush(); r != ecOK)
      return r;
    wpobject->WriteRTFCode(FStream);
  }
  return ecOK;
}

ecErrCode TWPRTFWriter::WriteFootnote(int number)
{
  FAttrValid = false;
  TWPFootnoteData* item = Text->FootnoteList.GetData(number);
  if (!item)
    return ecOK;
  const char mark = item->Character ? item->Character : '*';
  char markText[1] = {mark};
  // The mark keeps its own position: "\super" only for a mark that is superscript.
  const bool super = AttrPtr && AttrPtr->Style.Contains(afsSuper);
  Out(super ? "{\\cs16\\super " : "{\\cs16 ");
  // An automatic number (read from "\chftn") is written as that word, so that readers number it
  // themselves rather than show the mark beside their own number.
  auto writeMark = [&] {
    if (item->AutoNr)
      Out("\\chftn ");
    else
      OutEscaped(std::string_view(markText, 1));
  };
  writeMark();
  if (item->Number == 0 || item->AutoNr) {
    Out("{\\*\\footnote\\pard\\plain\\s15\\widctlpar\\f4\\fs20\\lang1031{\\cs16\\super ");
  } else {
    OutWord("{\\*\\footnote\\wpfnnr", item->Number);
    Out(" \\pard\\plain\\s15\\widctlpar\\f4\\fs20\\lang1031{\\cs16\\super ");
  }
  writeMark();
  Out("}\r\n");
  // The footnote text is escaped like any text, so that its braces cannot end the group.
  OutEscaped(item->Text);
  Out("}}");
  return ecOK;
}

}  // namespace ampwise
