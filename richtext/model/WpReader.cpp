// The RTF reader: byte loop, control words, groups, destinations, character and paragraph
// properties, font and colour tables, tables, style sheets, numbering, headers and footers.
// Fields, bookmarks, footnotes, pictures and objects are in WpReaderFields.cpp.
#include "richtext/model/WpReader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/core/CodePage.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/FontService.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPwrtRTF.h"

namespace ampwise {

TClass TWPRtfReader::StaticClass()
{
  return DefineClass<TWPRtfReader, TWPTextReader>("TWPRtfReader");
}

void InitWpReaderUnit()
{
  WPRegisterClass(TWPRtfReader::StaticClass());
}

namespace {

// Registers the reader when the unit is linked; the load and save layer also calls the function.
const bool registered = (InitWpReaderUnit(), true);

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Whether `par` is a cell paragraph of table `tableNr`.
bool InTableNr(const TParagraph* par, int tableNr)
{
  return par && par->Prop.Contains(paprIsTable) && par->Cell && static_cast<int>(par->Cell->TableNr) == tableNr;
}

int HexValue(int c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

int16_t ClampInt16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The paragraph-format values a template hands to the paragraphs read under it.
constexpr TParProp FormatFlags{paprMultSpacing, paprKeep, paprKeepN, paprVertAlCenter, paprVertAlBottom};

void CopyFormat(TParagraph& dest, const TParagraph& source)
{
  dest.IndentFirst = source.IndentFirst;
  dest.IndentLeft = source.IndentLeft;
  dest.IndentRight = source.IndentRight;
  dest.SpaceBefore = source.SpaceBefore;
  dest.SpaceAfter = source.SpaceAfter;
  dest.SpaceBetween = source.SpaceBetween;
  dest.NumberStyle = source.NumberStyle;
  dest.NumberStart = source.NumberStart;
  dest.NumberLevel = source.NumberLevel;
  dest.Color = source.Color;
  dest.Shading = source.Shading;
  dest.Align = source.Align;
  dest.StyleNr = source.StyleNr;
  dest.TabBits = source.TabBits;
  dest.Border = source.Border;
  dest.OutlineLevel = source.OutlineLevel;
  dest.Prop = (dest.Prop - FormatFlags) + (source.Prop * FormatFlags);
}

TColor RGBColor(int r, int g, int b)
{
  return static_cast<TColor>(static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
                             (static_cast<uint32_t>(b) << 16));
}

// The size of text whose RTF sets none, in points (RTF's "\fs24").
constexpr int RtfDefaultPointSize = 12;
// The left and right margin of a document that names none (twips).
constexpr int RtfDefaultSideMargin = 1800;
// A row's left and its cells' right edges are kept within this many twips (far beyond any page),
// so that the widths and shares worked out from them fit an int.
constexpr int MaxRowTwips = 1 << 24;

constexpr int MacRomanCodePage = 10000;
// RTF's charsets of the Mac: Mac Roman (77; Mac Word writes 256 for it) and Mac Japanese (78).
constexpr int MacCharset = 77;
constexpr int MacWordRomanCharset = 256;
constexpr int MacJapaneseCharset = 78;

// The charset a font without "\fcharset" takes in a document of this code page; -1 for none
// (Windows-1252, Mac Roman and code pages no charset stands for).
int CharsetOfCodePage(int codePage)
{
  switch (codePage) {
    case 874: return THAI_CHARSET;
    case 932: return SHIFTJIS_CHARSET;
    case 936: return GB2312_CHARSET;
    case 949: return HANGEUL_CHARSET;
    case 950: return CHINESEBIG5_CHARSET;
    case 1250: return EASTEUROPE_CHARSET;
    case 1251: return RUSSIAN_CHARSET;
    case 1253: return GREEK_CHARSET;
    case 1254: return TURKISH_CHARSET;
    case 1255: return HEBREW_CHARSET;
    case 1256: return ARABIC_CHARSET;
    case 1257: return BALTIC_CHARSET;
    case 1258: return VIETNAMESE_CHARSET;
    default: return -1;
  }
}

// Mac Roman bytes 0x80-0xFF as Windows-1252 bytes; "?" where 1252 has no such character.
const std::array<uint8_t, 128>& MacRomanTo1252()
{
  static const std::array<uint8_t, 128> table = [] {
    std::array<uint8_t, 128> t{};
    for (int b = 0; b < 128; ++b) {
      AnsiString out;
      const char mac = static_cast<char>(b + 128);
      const bool held = TryUtf8ToAnsi(AnsiToUtf8(std::string_view(&mac, 1), MacRomanCodePage), out, 1252);
      t[static_cast<size_t>(b)] = held && out.size() == 1 ? static_cast<uint8_t>(out[0]) : static_cast<uint8_t>('?');
    }
    return t;
  }();
  return table;
}

bool IsBlankBeforeRtf(int c) { return c == ' ' || c == 9 || c == 10 || c == 13 || c == 8; }

// Memory measures of the process, in bytes: resident memory, address space and data segment.
enum { MemResident, MemAddress, MemData };

bool ReadMemoryUse(int64_t (&use)[3])
{
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f)
    return false;
  long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
  const int got = std::fscanf(f, "%lld %lld %lld %lld %lld %lld", &size, &resident, &shared, &text, &lib, &data);
  std::fclose(f);
  if (got != 6)
    return false;
  const int64_t page = sysconf(_SC_PAGESIZE);
  use[MemResident] = resident * page;
  use[MemAddress] = size * page;
  use[MemData] = data * page;
  return true;
}

// A number from a file holding one ("max" and missing files give -1).
int64_t ReadNumberFile(const std::string& path)
{
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f)
    return -1;
  long long value = -1;
  if (std::fscanf(f, "%lld", &value) != 1)
    value = -1;
  std::fclose(f);
  return value;
}

// Memory the machine lets the process still take, per measure (-1 unbounded): free memory and swap,
// the room of the memory cgroups the process runs in, and the address-space and data-segment limits.
void FreeMemory(const int64_t (&use)[3], int64_t (&free)[3])
{
  free[MemResident] = free[MemAddress] = free[MemData] = -1;
  auto lower = [](int64_t& slot, int64_t value) {
    value = std::max<int64_t>(value, 0);
    slot = slot < 0 ? value : std::min(slot, value);
  };
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char name[64];
    long long kb = 0;
    int64_t available = -1, swap = 0;
    while (std::fscanf(f, "%63s %lld kB", name, &kb) == 2) {
      if (std::strcmp(name, "MemAvailable:") == 0)
        available = kb * 1024;
      else if (std::strcmp(name, "SwapFree:") == 0)
        swap = kb * 1024;
    }
    std::fclose(f);
    if (available >= 0)
      lower(free[MemResident], available + swap);
  }
  // The memory cgroup: "0::/path" (version 2) or "N:memory:/path" (version 1); every group from
  // there to the root may hold a limit (version 1 says "none" with a number near 2^63).
  if (std::FILE* f = std::fopen("/proc/self/cgroup", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      const char* memory = std::strstr(line, ":memory:");
      const bool v2 = std::strncmp(line, "0::", 3) == 0;
      if (!v2 && !memory)
        continue;
      std::string path(v2 ? line + 3 : memory + 8);
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
      if (path.empty() || path[0] != '/')
        continue;
      for (;;) {
        const std::string dir =
            (v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory") + (path == "/" ? std::string() : path);
        const int64_t max = ReadNumberFile(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
        const int64_t current = ReadNumberFile(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
        if (max >= 0 && max < (int64_t{1} << 62) && current >= 0)
          lower(free[MemResident], max - current);
        if (path.empty() || path == "/")
          break;
        path.erase(path.rfind('/'));
        if (path.empty())
          path = "/";
      }
    }
    std::fclose(f);
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    lower(free[MemAddress], static_cast<int64_t>(limit.rlim_cur) - use[MemAddress]);
  if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    lower(free[MemData], static_cast<int64_t>(limit.rlim_cur) - use[MemData]);
}

// Memory is checked after every this many bytes of data, and the growth between two checks is
// left free besides: one megabyte of RTF takes up to about 25 MB of model.
constexpr int MemoryCheckBytes = 1 << 20;
constexpr int64_t MemoryReserve = int64_t{64} << 20;

}  // namespace

int64_t WPReaderMemoryLimit = 0;

void TWPRtfReader::CheckMemory()
{
  int64_t use[3];
  if ((FMemory.Free[MemResident] < 0 && FMemory.Free[MemAddress] < 0 && FMemory.Free[MemData] < 0) ||
      !ReadMemoryUse(use))
    return;
  const int64_t read = std::max<int64_t>(BufferPosition() - FMemory.DataStart, 1);
  for (int m = 0; m < 3; ++m) {
    const int64_t free = FMemory.Free[m];
    if (free < 0)
      continue;
    const int64_t grown = std::max<int64_t>(use[m] - FMemory.Start[m], 0);
    // The rate of what was read so far, once that is a fair share of the data (an eighth, or 64 MB).
    const bool fairShare = read >= FMemory.DataSize / 8 || read >= (int64_t{64} << 20);
    const int64_t whole = fairShare && FMemory.DataSize > read
                              ? static_cast<int64_t>(static_cast<double>(grown) / static_cast<double>(read) *
                                                     static_cast<double>(FMemory.DataSize))
                              : grown;
    const int64_t reserve = std::max(MemoryReserve, free / 10);
    if (grown + reserve > free || whole > free) {
      const int64_t mb = 1 << 20;
      throw EOutOfMemory("Not enough memory to read this RTF document: it needs about " +
                         std::to_string(std::max(whole, grown + reserve) / mb) + " MB for its " +
                         std::to_string(std::max<int64_t>(FMemory.DataSize, 1) / mb) + " MB, and " +
                         std::to_string(free / mb) + " MB are free");
    }
  }
}

bool TWPRtfReader::IsRtfData(std::string_view head)
{
  size_t i = 0;
  while (i < head.size() && IsBlankBeforeRtf(static_cast<unsigned char>(head[i])))
    ++i;
  return head.substr(i, 5) == "{\\rtf";
}

TWPRtfReader::TWPRtfReader()
{
  NewParSize = 400;
  FStack.reserve(64);
}

TWPRtfReader::~TWPRtfReader() = default;

// ---------------------------------------------------------------------------------------------
// Parse

int TWPRtfReader::Parse(TStream* stream, TParagraph*& first)
{
  ErrorCode = ecOK;
  if (!Header || !Text)
    throw EWPEngineModeError(WPLoadStr(meWrongArgumentError));
  if (!FStream)
    Init(stream);
  if (!MergeMode && FStream) {
    // Only RTF is read; merged field texts may be fragments.
    const int64_t start = BufferPosition();
    char head[5];
    size_t got = 0;
    int c = ReadChar();
    while (IsBlankBeforeRtf(c))
      c = ReadChar();
    while (c >= 0 && got < sizeof head) {
      head[got++] = static_cast<char>(c);
      c = got < sizeof head ? ReadChar() : c;
    }
    ResetReadBuffer();
    FStream->Seek(start, TSeekOrigin::soBeginning);
    if (!IsRtfData(std::string_view(head, got))) {
      ErrorCode = ecInvalidFile;
      first = CurrentPar;  // the paragraph to fill, or none when inserting
      return 0;
    }
  }
  FEndOfData = false;
  FOuterInstructions.clear();
  FUc = 1;
  FUnicodeSkip = 0;
  FDocCodePage = 0;
  FListTableLevels = 0;
  FWhite.fill(false);
  FWhite[0] = true;
  FOverrides.clear();
  FSimpleLists = 0;
  FSimpleListIds.clear();
  FStylesAdded.clear();
  FSimpleStyleIndex = TSimpleStyleIndex();
  FStack.clear();
  FSavedStates.fill(0);
  FRds = rdsNorm;
  FRis = risNorm;
  FColorMap.fill(0);
  for (int i = 0; i < 256; ++i)
    FFontMap[static_cast<size_t>(i)] = DefaultFontNr;
  FFontMapHigh.clear();
  FFontDefinedHere.fill(false);
  FFontAddedUnused.fill(false);
  FTcDepth = -1;
  FNestPropsDepth = -1;
  FSection.PaperW = Header->GetLogPageWidth();
  FSection.PaperH = Header->GetLogPageHeight();
  FSection.Landscape = Header->Landscape();
  if (FSection.Landscape)
    std::swap(FSection.PaperW, FSection.PaperH);
  FSection.MargL = Header->LeftMargin();
  FSection.MargR = Header->RightMargin();
  FSection.MargT = Header->TopMargin();
  FSection.MargB = Header->BottomMargin();
  FSection.MargH = Header->MarginHeader();
  FSection.MargF = Header->MarginFooter();
  FSection.DefTab = Header->GetTabDefault();
  if (WPReaderEXOptions & 2)
    FSection.Landscape = true;
  FWholeText = !InsertingIntoText && CurrentPar != nullptr;
  // A whole document without left and right margins has RTF's margins, not the ones the text
  // had before.
  if (FWholeText && !MergeMode)
    FSection.MargL = FSection.MargR = RtfDefaultSideMargin;

  Attr.Size = static_cast<uint8_t>(ClampByte(RtfDefaultPointSize));
  Attr.Color = 0;
  Attr.Background = 0;
  if (MarkAutomatic)
    Attr.Style.Include(afsAutomatic);
  if (!CurrentPar) {
    TParagraph* par = nullptr;
    Text->NewParagraph(par, NewParSize);
    CopyFormat(*par, Template);
    par->Index = 0;
    CurrentPar = par;
    ParIndex = 0;
  } else if (CurrentPar->FirstLine && CurrentPar->FirstLine->Capacity < NewParSize &&
             CurrentPar->FirstLine->Length == 0) {
    Text->ReAllocLine(CurrentPar->FirstLine, NewParSize);
  }
  StartAtParagraph();
  first = CurrentPar;
  FFirst = CurrentPar;
  FOpenBookmarks.clear();
  Text->WPGaugeIn(static_cast<int>(std::min<int64_t>(FStream ? FStream->Remaining() : 0, INT32_MAX)));
  FMemory = TMemoryGuard();
  // Data smaller than one check interval is never checked: merged texts and pasted text read
  // without looking at the machine.
  if (FStream && FStream->Remaining() >= MemoryCheckBytes && ReadMemoryUse(FMemory.Start)) {
    FreeMemory(FMemory.Start, FMemory.Free);
    int64_t& free = FMemory.Free[MemResident];
    if (WPReaderMemoryLimit > 0)
      free = free < 0 ? WPReaderMemoryLimit : std::min(free, WPReaderMemoryLimit);
    FMemory.DataStart = BufferPosition();
    FMemory.DataSize = FStream->Remaining();
  }
  try {
    ParseLoop();
  } catch (...) {
    ResetReadBuffer();
    MarkAll(FFirst);
    CleanUp(FFirst);
    Text->WPGaugeOut();
    ErrorCode = ecEndOfFile;
    FStyles.clear();
    throw;
  }
  if (FBody.Active)
    EndSpecialText();
  FPendingField.reset();
  if (FEndOfData && !FStack.empty())
    ErrorCode = ecEndOfFile;  // the data ended inside a group: what was read stays
  CloseOpenBookmarks();
  // The data ended inside a cell: it ends as with "\cell", and its row below as with "\row".
  if (CurrentPar && CurrentPar->Prop.Contains(paprIsTable))
    EndOpenCell();
  // A paragraph left empty behind a table's last cell is the reader's own, not the file's, unless
  // "\sect" made it the start of a section, whose headers and footers need it.
  if (CurrentPar != FFirst && !FPardAfterCell && CurrentPar->Prev && CurrentPar->Prev->Prop.Contains(paprIsTable) &&
      !CurrentPar->Prop.Contains(paprIsTable) && CurrentPar->FirstLine->Length == 0 && !CurrentPar->FirstLine->Next &&
      CurrentPar->SectionID == 0) {
    if (CurrentPar->Prev->Prop.Contains(paprIsLeftPar))
      EndRow();
    TParagraph* dead = CurrentPar;
    CurrentPar = dead->Prev;
    CurrentPar->Next = dead->Next;
    if (dead->Next)
      dead->Next->Prev = CurrentPar;
    dead->Next = nullptr;
    dead->Prev = nullptr;
    Text->DestroyPar(dead);
    CurrentPar->Prop.Exclude(paprIsLeftPar);
  }
  LockAttrDifferentToStyle(FFirst);
  MarkAll(FFirst);
  TranslateStyleNumbers(FFirst);
  DropUnusedStylesAdded();
  // A font the font table added stays when characters of the text use it; text read with it and
  // then dropped (a header that a later one replaced) does not keep it.
  std::array<bool, 256> used{};
  const auto markUsed = [&used](const TParagraph* par) {
    for (; par; par = par->Next)
      for (const TLine* line = par->FirstLine; line; line = line->Next)
        if (line->Attrs)
          for (int k = 0; k < line->Length; ++k)
            used[line->Attrs[k].Font] = true;
  };
  markUsed(FFirst);
  markUsed(Text->FirstPar());
  // A header or footer that no page shows (another takes its place) is not written either.
  for (int i = 0; i < Text->SpecialTextCount(); ++i)
    if (TWPSpecialTextProperty* special = Text->GetSpecialText(i); WPRTFSpecialTextWritten(*Text, special))
      markUsed(special->FirstPar());
  for (int i = 0; i < WPFontTableSize; ++i)
    if (used[static_cast<size_t>(i)])
      FFontAddedUnused[static_cast<size_t>(i)] = false;
  for (int i = 0; i < WPFontTableSize; ++i) {
    if (FFontAddedUnused[static_cast<size_t>(i)])
      Header->ClearFontName(i);
    // The Mac Roman text of a Mac document was stored as Windows-1252: its fonts say so, so that
    // the RTF written from the text is read right. Where the document has the same font as ANSI
    // too, the entry keeps the Mac charset: two entries that are written alike would be read
    // again as one.
    else if (FFontDefinedHere[static_cast<size_t>(i)] && FDocCodePage == MacRomanCodePage &&
             Header->Font(i).Charset == MacCharset) {
      const TWPFontEntry& mac = Header->Font(i);
      bool twin = false;
      for (int j = 0; j < WPFontTableSize && !twin; ++j) {
        const TWPFontEntry& e = Header->Font(j);
        twin = j != i && FFontDefinedHere[static_cast<size_t>(j)] && !FFontAddedUnused[static_cast<size_t>(j)] &&
               e.Charset <= 0 && e.PitchAndFamily == mac.PitchAndFamily && SameText(e.Name, mac.Name);
      }
      if (!twin)
        Header->SetFontCharset(i, ANSI_CHARSET);
    }
  }
  CleanUp(FFirst);
  Text->WPGaugeOut();
  ResetReadBuffer();
  FStyles.clear();
  if (FWholeText && !MergeMode && !Header->LoadOptions.Contains(loIgnorePageSize)) {
    Header->SetLandscape(false);
    Header->SetPageWidth(FSection.Landscape ? FSection.PaperH : FSection.PaperW);
    Header->SetPageHeight(FSection.Landscape ? FSection.PaperW : FSection.PaperH);
    Header->SetLandscape(FSection.Landscape);
    if (!Header->LoadOptions.Contains(loIgnorePageMargins)) {
      Header->SetLeftMargin(FSection.MargL);
      Header->SetRightMargin(FSection.MargR);
      Header->SetTopMargin(FSection.MargT);
      Header->SetBottomMargin(FSection.MargB);
      Header->SetMarginHeader(FSection.MargH);
      Header->SetMarginFooter(FSection.MargF);
    }
    Header->SetMarginMirror(FMargMirror);
  }
  return 0;
}

void TWPRtfReader::MarkAll(TParagraph* first)
{
  for (TParagraph* p = first; p; p = p->Next) {
    p->Prop.Include(paprMustReformat);
    if (p->IndentLeft < 0)
      p->IndentLeft = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Byte loop

bool TWPRtfReader::InTextState() const
{
  return FRds == rdsNorm || FRds == rdsHeader || FRds == rdsFooter || FRds == rdsShprslt || FRds == rdsField ||
         FRds == rdsFootnote;
}

int TWPRtfReader::ParseLoop()
{
  static constexpr char codeEnd[] = "\\wprtf0";
  for (;;) {
    int c = ReadChar();
    if (c < 0) {
      FEndOfData = true;
      return 0;
    }
    if (++FMemory.SinceCheck >= MemoryCheckBytes) {
      FMemory.SinceCheck = 0;
      CheckMemory();
    }
    if (FRds == rdsShprsltPict) {
      if (c == '{') {
        if (int r = ecPushRtfState())
          return r;
      } else if (c == '}') {
        if (int r = ecPopRtfState())
          return r;
      } else if (c == '\\') {
        ReadChar();  // an escaped brace is not counted
      }
      continue;
    }
    if (FRis == risHex) {
      if (int r = HandleHexByte(c))
        return r;
      continue;
    }
    if (FRtfCodeMode) {
      // Raw RTF code up to "\wprtf0": matching bytes are held back until they complete the word.
      if (c == codeEnd[FRtfCodeMatch]) {
        if (++FRtfCodeMatch == 7) {
          FRtfCodeMode = false;
          FRtfCodeMatch = 0;
          Attr.Style.Exclude(afsIsRTFCode);
          // A blank after the word belongs to it.
          const int next = ReadChar();
          if (next >= 0 && next != ' ')
            UnReadChar();
        }
        continue;
      }
      for (int i = 0; i < FRtfCodeMatch; ++i)
        ecPrintChar(static_cast<unsigned char>(codeEnd[i]));
      FRtfCodeMatch = 0;
      if (c == codeEnd[0]) {
        FRtfCodeMatch = 1;
        continue;
      }
      if (c != 0)
        ecPrintChar(c);
      continue;
    }
    if (FRds == rdsPicture || FRds == rdsWPTObject || FRds == rdsObjData) {
      const int v = HexValue(c);
      if (v >= 0) {
        if (FPicture.Data) {
          if (FPicture.PendingNibble < 0) {
            FPicture.PendingNibble = v;
          } else {
            const uint8_t byte = static_cast<uint8_t>(FPicture.PendingNibble * 16 + v);
            FPicture.Data->Write(&byte, 1);
            FPicture.PendingNibble = -1;
          }
        }
        continue;
      }
    }
    if (FRds == rdsColorTable && c == ';') {
      CompleteColorEntry();
      continue;
    }
    switch (c) {
      case 0:
        return 0;
      case 9:
        // A tab byte is a tab where text is stored, as "\tab" is.
        if (FRds == rdsNorm || FRds == rdsHeader || FRds == rdsFooter || FRds == rdsField || FRds == rdsFootnote ||
            FRds == rdsShprslt) {
          if (FUnicodeSkip > 0) {
            --FUnicodeSkip;
            break;
          }
          if (int r = ecParseChar(9))
            return r;
        }
        break;
      case 10:
      case 13:
        break;
      case '{':
        FUnicodeSkip = 0;
        FInsPntCharNext = false;
        if (static_cast<int>(FStack.size()) >= WPRTFMaxDepth) {
          SkipDeepGroup();
          break;
        }
        if (int r = ecPushRtfState())
          return r;
        break;
      case '}':
        FUnicodeSkip = 0;
        FInsPntCharNext = false;
        if (int r = ecPopRtfState())
          return r;
        if (FStack.empty() && !MoreGroupsFollow())
          return 0;  // the outermost group has closed and no RTF follows
        break;
      case '\\':
        if (FRds == rdsFldInst) {
          const int next = ReadChar();
          if (next == '\\' || next == '{' || next == '}') {
            ecPrintChar(next);
            break;
          }
          if (next == '\'') {
            const int h1 = HexValue(ReadChar());
            const int h2 = h1 >= 0 ? HexValue(ReadChar()) : -1;
            if (FUnicodeSkip > 0)
              --FUnicodeSkip;
            else if (h1 >= 0 && h2 >= 0)
              ecPrintChar(TranslateByte(h1 * 16 + h2));
            break;
          }
          if (next >= 0)
            UnReadChar();
        }
        if (int r = ecParseRtfKeyword())
          return r;
        break;
      default:
        if (FUnicodeSkip > 0) {
          --FUnicodeSkip;
          break;
        }
        FAfterObjectStream = false;
        if (c >= 0x80)
          c = TranslateByte(c);
        if (FRds == rdsNorm || FRds == rdsFldInst || FRds == rdsHeader || FRds == rdsFooter) {
          if (int r = ecPrintChar(c))
            return r;
        } else if (int r = ecParseChar(c)) {
          return r;
        }
    }
  }
}

bool TWPRtfReader::MoreGroupsFollow()
{
  const int64_t after = BufferPosition();
  int c = ReadChar();
  while (c == ' ' || c == 9 || c == 10 || c == 13)
    c = ReadChar();
  if (c == '{' || c == '\\') {
    UnReadChar();
    return true;
  }
  if (c < 0)
    FEndOfData = true;
  ResetReadBuffer();
  if (FStream)
    FStream->Seek(after, TSeekOrigin::soBeginning);
  return false;
}

int TWPRtfReader::TranslateByte(int c) const
{
  if (c < 0x80 || c > 0xFF || FDocCodePage != MacRomanCodePage)
    return c;
  const int charset = Attr.Font < WPFontTableSize ? Header->Font(Attr.Font).Charset : -1;
  if (charset >= 0 && charset != MacCharset)
    return c;  // a font of its own charset keeps its bytes
  return MacRomanTo1252()[static_cast<size_t>(c - 0x80)];
}

int TWPRtfReader::ParseTextByte(int c)
{
  if (FRds == rdsNorm || FRds == rdsFldInst || FRds == rdsHeader || FRds == rdsFooter)
    return ecPrintChar(c);
  return ecParseChar(c);
}

int TWPRtfReader::UnicodeByte(char32_t codePoint) const
{
  // A list level's and an old-style number's texts are in the font the numbering names.
  const bool levelFont =
      (FRds == rdsListLevel || FRds == rdsLevelText || FRds == rdsPNTextA || FRds == rdsPNTextB) && FNum.Font >= 0;
  const int font = levelFont ? FNum.Font : Attr.Font;
  const int charset = font >= 0 && font < WPFontTableSize ? Header->Font(font).Charset : -1;
  // Symbol fonts: U+F020-U+F0FF stand for the font's bytes. A level text comes before its
  // level's font word, so the code is taken as such a byte there too.
  const bool symbolCode = codePoint >= 0xF020 && codePoint <= 0xF0FF;
  if (symbolCode && (charset == SYMBOL_CHARSET || (FRds == rdsLevelText && !levelFont)))
    return static_cast<int>(codePoint & 0xFF);
  if (charset == SYMBOL_CHARSET)
    return -1;
  if (codePoint < 0x80)
    return static_cast<int>(codePoint);
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
    return -1;
  const int codePage = CodePageOfCharset(charset < 0 ? ANSI_CHARSET : charset);
  if (!IsSupportedCodePage(codePage) || IsDoubleByteCodePage(codePage))
    return -1;
  std::string utf8;
  AppendUtf8(utf8, codePoint);
  AnsiString out;
  if (!TryUtf8ToAnsi(utf8, out, codePage) || out.size() != 1)
    return -1;
  return static_cast<unsigned char>(out[0]);
}

int TWPRtfReader::StoreUnicode(int param)
{
  // The parameter is a signed 16-bit value: negative ones stand for code points from 0x8000 up.
  if (param == 0 || param < -32768 || param > 65535)
    return 0;
  const char32_t codePoint = static_cast<char32_t>(param < 0 ? param + 65536 : param);
  int byte = UnicodeByte(codePoint);
  if (byte < 0 && (FRds == rdsLevelText || FRds == rdsPNTextA || FRds == rdsPNTextB)) {
    // A list mark that the code page cannot hold is kept as the byte of a face that draws it.
    AnsiString face;
    unsigned char faceByte = 0;
    if (FindFaceByte(codePoint, face, faceByte)) {
      FNum.SymbolFace = face;
      byte = faceByte;
    }
  }
  if (byte < 0) {
    if (FUc > 0)
      return 0;  // the fallback that follows is read as text
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF)
      return 0;  // the low half of the pair stands for the character
    byte = '?';
  } else {
    FUnicodeSkip = FUc;
  }
  return ParseTextByte(byte);
}

int TWPRtfReader::HandleHexByte(int c)
{
  const int v = HexValue(c);
  if (v < 0) {
    // A broken escape is dropped with the digit read so far and reading goes on (ending the parse
    // here would lose the rest of the file); the byte is read as usual.
    FRis = risNorm;
    FHexDigits = 0;
    UnReadChar();
    return 0;
  }
  FHexValue = FHexValue * 16 + v;
  if (++FHexDigits < 2)
    return 0;
  FRis = risNorm;
  FHexDigits = 0;
  const int value = TranslateByte(FHexValue);
  FHexValue = 0;
  if (value == 0 && FRds != rdsLevelText)
    return 0;
  if (FRds == rdsNorm || FRds == rdsFldInst || FRds == rdsHeader || FRds == rdsFooter)
    return ecPrintChar(value);
  return ecParseChar(value);
}

void TWPRtfReader::SkipDeepGroup()
{
  int depth = 1;
  while (depth > 0) {
    int c = ReadChar();
    if (c < 0)
      return;
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (c == '\\') {
      c = ReadChar();
      if (!IsLetter(c))
        continue;
      char word[8];
      int length = 0;
      while (IsLetter(c)) {
        if (length < 7)
          word[length] = static_cast<char>(c);
        ++length;
        c = ReadChar();
      }
      bool negative = false;
      if (c == '-') {
        negative = true;
        c = ReadChar();
      }
      int64_t value = 0;
      bool digits = false;
      while (IsDigit(c)) {
        digits = true;
        value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
        c = ReadChar();
      }
      if (c != ' ' && c >= 0)
        UnReadChar();
      if (length == 3 && std::memcmp(word, "bin", 3) == 0 && digits && !negative)
        for (int64_t i = 0; i < value && ReadChar() >= 0; ++i) {
        }
    }
  }
}

int TWPRtfReader::ReadBin(int count)
{
  for (int i = 0; i < count; ++i) {
    const int c = ReadChar();
    if (c < 0)
      return 0;  // reads at most what is left
    if (++FMemory.SinceCheck >= MemoryCheckBytes) {
      FMemory.SinceCheck = 0;
      CheckMemory();
    }
    if (FPicture.Data && (FRds == rdsPicture || FRds == rdsWPTObject || FRds == rdsObjData)) {
      const uint8_t byte = static_cast<uint8_t>(c);
      FPicture.Data->Write(&byte, 1);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Control words

int TWPRtfReader::ecParseRtfKeyword()
{
  FEndFormatHeld = false;
  int c = ReadChar();
  if (c < 0) {
    FEndOfData = true;
    return 5;
  }
  if (!IsLetter(c)) {
    const char symbol = static_cast<char>(c);
    if (c == 13) {
      // A backslash before CR LF ends one paragraph.
      const int next = ReadChar();
      if (next >= 0 && next != 10)
        UnReadChar();
    }
    return ecTranslateKeyword(std::string_view(&symbol, 1), 0, false);
  }
  FInsPntCharNext = false;
  char word[32];
  int length = 0;
  while (IsLetter(c)) {
    if (length < 29)
      word[length++] = static_cast<char>(c);
    c = ReadChar();
  }
  bool negative = false;
  bool hasParam = false;
  int64_t value = 0;
  if (c == '-') {
    negative = true;
    c = ReadChar();
  }
  while (IsDigit(c)) {
    hasParam = true;
    if (value <= INT32_MAX)
      value = value * 10 + (c - '0');
    c = ReadChar();
  }
  if (negative && !hasParam)
    negative = false;
  // Parameters saturate to 32 bits.
  if (negative)
    value = std::max<int64_t>(-value, INT32_MIN);
  else
    value = std::min<int64_t>(value, INT32_MAX);
  const bool atEnd = c < 0;
  if (atEnd)
    FEndOfData = true;
  if (c >= 0 && c != ' ')
    UnReadChar();
  const int r = ecTranslateKeyword(std::string_view(word, static_cast<size_t>(length)), static_cast<int>(value),
                                   hasParam);
  return r != 0 ? r : (atEnd ? 5 : 0);
}

int TWPRtfReader::ecTranslateKeyword(std::string_view keyword, int param, bool hasParam)
{
  const bool skipIfUnknown = FSkipDestIfUnknown;
  FSkipDestIfUnknown = false;
  if (FUnicodeSkip > 0) {
    // A control word or a hex escape in the fallback of "\u" is one unit of it.
    --FUnicodeSkip;
    if (keyword == "'") {
      if (HexValue(ReadChar()) < 0 || HexValue(ReadChar()) < 0)
        UnReadChar();
    }
    return 0;
  }
  if (keyword == "~")
    return ecParseChar(160);
  const TRTFSymbol* symbol = WPFindRTFSymbol(keyword);
  if (!symbol) {
    if (skipIfUnknown) {
      if (FRds == rdsInfoGroup || FRds == rdsUserProps) {
        FInfoName = AnsiString(keyword);
        FInfoValue.clear();
        FRds = rdsInfoItem;
      } else {
        FRds = rdsSkip;
      }
    }
    return 0;
  }
  if (symbol->Kind == rkSpec && symbol->Index == ipfnSkipDest) {
    FSkipDestIfUnknown = true;
    return 0;
  }
  // The picture an object stream brings for other readers follows its group directly; a word
  // between them (our writer's formatting of the next run) makes the next picture one of its own.
  if (FAfterObjectStream && !(symbol->Kind == rkDest && (symbol->Index == idestPict || symbol->Index == idestField ||
                                                         symbol->Index == idestFldInst)))
    FAfterObjectStream = false;
  const int value = symbol->UseDefault || !hasParam ? symbol->Default : param;
  if (InShapeInstruction())
    return ShapeKeyword(*symbol, value, hasParam ? param : symbol->Default);
  switch (symbol->Kind) {
    case rkChar:
      return symbol->Index < 0 ? 0 : ecParseChar(symbol->Index);
    case rkDest:
      return ecChangeDest(symbol->Index, hasParam ? param : symbol->Default);
    case rkProp:
      return ApplyPropChange(keyword, symbol->Index, value);
    case rkSpec:
      return ecParseSpecialKeyword(symbol->Index);
  }
  return 0;
}

int TWPRtfReader::ecParseSpecialKeyword(int special)
{
  if (FRds == rdsSkip)
    return 0;
  if (special == ipfnHex) {
    FRis = risHex;
    FHexValue = 0;
    FHexDigits = 0;
  }
  return 0;
}

int TWPRtfReader::ShapeKeyword(const TRTFSymbol& symbol, int value, int param)
{
  switch (symbol.Kind) {
    case rkChar:
      return ecParseChar(symbol.Index);
    case rkSpec:
      return ecParseSpecialKeyword(symbol.Index);
    case rkProp:
      switch (symbol.Index) {
        case ipropShpLeft: FShape.Left = value; break;
        case ipropShpTop: FShape.Top = value; break;
        case ipropShpRight: FShape.Right = value; break;
        case ipropShpBottom: FShape.Bottom = value; break;
        default: break;
      }
      return 0;
    case rkDest:
      break;
  }
  switch (symbol.Index) {
    case idestBin:
      return ReadBin(std::max(param, 0));
    case idestSp:
      if (FRds != rdsShpinst)
        break;
      FRds = rdsShpProp;
      FShape.PropName.clear();
      return 0;
    case idestSn:
      if (FRds != rdsShpProp)
        break;
      FRds = rdsShpPropName;
      FShape.PropName.clear();
      return 0;
    case idestSv:
      // Only the picture frame's picture is read of the values.
      if (FRds != rdsShpProp || FShape.PictureRead || !SameText(FShape.PropName, "pib"))
        break;
      FRds = rdsShpPropValue;
      return 0;
    case idestPict: {
      if (FRds != rdsShpPropValue)
        break;
      FShape.PictureRead = true;
      FRds = rdsNorm;  // the picture is read as any picture in the text
      if (int r = ecChangeDest(idestPict, param))
        return r;
      if (FRds == rdsPicture) {
        // The picture fills the shape's rectangle.
        FPicture.ShapeW = static_cast<int>(std::clamp<int64_t>(int64_t{FShape.Right} - FShape.Left, 0, INT32_MAX));
        FPicture.ShapeH = static_cast<int>(std::clamp<int64_t>(int64_t{FShape.Bottom} - FShape.Top, 0, INT32_MAX));
      }
      return 0;
    }
    default:
      break;
  }
  FRds = rdsSkip;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Groups

int TWPRtfReader::ecPushRtfState()
{
  FEndFormatHeld = false;
  TSave& save = FStack.emplace_back();
  save.Attr = Attr;
  save.Template = Template;
  save.Section = FSection;
  save.Rds = FRds;
  save.Ris = FRis;
  save.FillingExisting = FFillingExisting;
  save.InPnSecLvl = FInPnSecLvl;
  save.InRowDef = FInRowDef;
  save.Uc = FUc;
  ++FSavedStates[FRds];
  FRis = risNorm;
  if (FRds == rdsStyleSheet) {
    if (FStyleSheetDepth == 0) {
      FStyles.push_back(std::make_unique<TWPReadStyleDef>());
      FStyleDef = FStyles.back().get();
      FStyleDef->Number = static_cast<int>(FStyles.size());
      FStyleDef->Attr.Size = 0;
    }
    ++FStyleSheetDepth;
  }
  return 0;
}

int TWPRtfReader::ecPopRtfState()
{
  if (FStack.empty())
    return 2;
  TSave& save = FStack.back();
  // A picture or object whose group ends is finished first.
  if (FPictureOpen && FPicture.GroupDepth == static_cast<int>(FStack.size())) {
    if (FPicture.ObjectStream)
      FinishObjectStream();
    else
      FinishPicture();
  }
  // A finished "pn" group numbers the template and paragraph of the group around it.
  const bool numberGroupEnds = FNum.Active && FNum.GroupDepth == static_cast<int>(FStack.size());
  if (save.Rds != FRds)
    if (int r = ecEndGroupAction(FRds))
      return r;
  Attr = save.Attr;
  Template = save.Template;
  // The outermost group keeps the page format it read.
  if (FStack.size() > 1)
    FSection = save.Section;
  const TRDS closing = FRds;
  FRds = save.Rds;
  FRis = save.Ris;
  FFillingExisting = save.FillingExisting;
  FInPnSecLvl = save.InPnSecLvl;
  const bool rowDefEnds = FInRowDef && !save.InRowDef;
  FInRowDef = save.InRowDef;
  FUc = save.Uc;
  --FSavedStates[FRds];
  FStack.pop_back();
  while (!FOuterInstructions.empty() && FOuterInstructions.back().Depth > FStack.size()) {
    TOuterInstruction& outer = FOuterInstructions.back();
    FFieldInst = std::move(outer.Inst);
    FInstQuoted = outer.Quoted;
    FInstSwitch = outer.Switch;
    FFieldAttr = outer.Attr;
    FOuterInstructions.pop_back();
  }
  if (FTcDepth > static_cast<int>(FStack.size()))
    FTcDepth = -1;
  if (FNestPropsDepth > static_cast<int>(FStack.size()))
    FNestPropsDepth = -1;
  if (rowDefEnds)
    HandOverRow();
  if (numberGroupEnds)
    FinishNumberGroup();
  if (FRds == rdsStyleSheet) {
    if (--FStyleSheetDepth <= 0) {
      FStyleSheetDepth = 0;
      FStyleDef = nullptr;
    }
  } else if (closing == rdsStyleSheet) {
    FixupStyleReferences();
  }
  if (FBody.Active && static_cast<int>(FStack.size()) < FBody.Depth)
    EndSpecialText();
  // A paragraph without characters yet is formatted by the group it continues in. The document's
  // own closing brace keeps the values that words gave the last paragraph (an empty last paragraph
  // is written that way); one that only inherited its values at the last "\par" loses them.
  if ((!FStack.empty() || !FParWordsSincePar) && CurrentPar && CurrentLine && LinePos == 0 && CurrentLine == CurrentPar->FirstLine && !FTableMode &&
      !CurrentPar->Prop.Contains(paprIsTable)) {
    // What words gave it is held: if the document's closing brace follows, it was the last one.
    if (FParWordsSincePar && (!FEndFormatHeld || FHeldEndPar != CurrentPar)) {
      CopyFormat(FHeldEndFormat, *CurrentPar);
      FHeldEndPar = CurrentPar;
      FEndFormatHeld = true;
    }
    // The level value "\wplevel" gives is the paragraph's own, as its id is: no template holds it.
    const int32_t level = CurrentPar->OutlineLevel;
    CopyFormat(*CurrentPar, Template);
    CurrentPar->OutlineLevel = level;
    if (FParNumberStart > 0)
      CurrentPar->NumberStart = FParNumberStart;
  } else if (FStack.empty() && FEndFormatHeld && CurrentPar == FHeldEndPar && CurrentPar && CurrentLine && LinePos == 0 &&
             CurrentLine == CurrentPar->FirstLine && !FTableMode && !CurrentPar->Prop.Contains(paprIsTable)) {
    CopyFormat(*CurrentPar, FHeldEndFormat);
  } else if (CurrentPar && CurrentLine && LinePos == 0 && CurrentLine == CurrentPar->FirstLine &&
             (FTableMode || CurrentPar->Prop.Contains(paprIsTable))) {
    // A cell without characters yet is numbered as the group it continues in: a number that the
    // closed group gave the cell before it is not its own (its own list words would take it for
    // one read already, and the cell's end would then drop it).
    CurrentPar->NumberStyle = Template.NumberStyle;
    CurrentPar->NumberLevel = Template.NumberLevel;
  }
  FEndFormatHeld = FEndFormatHeld && !FStack.empty();
  return 0;
}

// What ends with a group whose destination differs from the enclosing one.
int TWPRtfReader::ecEndGroupAction(TRDS rds)
{
  switch (rds) {
    case rdsFontTbl:
      if (!FDefFontName.empty())
        CompleteFontEntry();
      break;
    case rdsInfoItem:
      EndInfoItem();
      break;
    case rdsFldInst:
      CreateField();
      break;
    case rdsField:
      EndField();
      break;
    case rdsBookmark:
      EndBookmark(FBookmarkNr == 2);
      break;
    case rdsFootnote:
      EndFootnote();
      break;
    case rdsWPTable:
      FAnnouncedTable = Text->TableList.Add(Trim(FAnnouncedName), AnsiString(), FAnnouncedLeft, FAnnouncedRight, 0);
      break;
    case rdsPNTextA:
    case rdsPNTextB:
      break;
    case rdsListLevel:
      FinishListLevel();
      break;
    case rdsCellName:
    case rdsCellCommand:
      if (CurrentPar) {
        // The name or command makes the paragraph a cell of the table, as "\intbl" would, so that
        // it does not stay a cell of no table beside the row's other cells.
        if (!CurrentPar->Prop.Contains(paprIsTable))
          ApplyPropChange("intbl", ipropInTbl, 0);
        if (!CurrentPar->Cell)
          CurrentPar->Cell = new TWPCell();
        (rds == rdsCellName ? CurrentPar->Cell->Name : CurrentPar->Cell->Command) = FCellText;
        CurrentPar->Prop.Include(paprIsTable);
      }
      FCellText.clear();
      break;
    default:
      break;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Destinations

int TWPRtfReader::ecChangeDest(int dest, int param)
{
  // Raw bytes are never read as RTF, in a skipped group neither.
  if (dest == idestBin && FRds == rdsSkip)
    return ReadBin(std::max(param, 0));
  if (FRds == rdsSkip) {
    // A table-of-contents entry is not text, but a bookmark in it marks the entry's place, which
    // page references look up.
    if ((dest == idestBkmkStart || dest == idestBkmkEnd) && FTcDepth >= 0) {
      FRds = rdsBookmark;
      FBookmarkName.clear();
      FBookmarkNr = dest == idestBkmkStart ? 1 : 2;
    }
    return 0;
  }
  switch (dest) {
    case idestTc:
      FRds = rdsSkip;
      FTcDepth = static_cast<int>(FStack.size());
      break;
    case idestNestTableProps:
      FNestPropsOuter = FRds;
      FRds = rdsSkip;
      FNestPropsDepth = static_cast<int>(FStack.size());
      break;
    case idestFldEdit:
      FRds = rdsNorm;
      break;
    case idestInfo:
      FRds = rdsInfoGroup;
      break;
    case idestUserProps:
      FRds = rdsUserProps;
      break;
    case idestTitle:
    case idestSubject:
    case idestAuthor:
    case idestKeywords:
    case idestOperator:
    case idestDocComm:
    case idestComment: {
      static const int names[] = {0, 1, 2, 3, 4, 5, 5};
      FInfoName = WPPredefinedFields[static_cast<size_t>(names[dest - idestTitle])];
      FInfoValue.clear();
      FRds = rdsInfoItem;
      break;
    }
    case idestStaticVal:
      FInfoValue.clear();
      FRds = rdsInfoItem;
      break;
    case idestPropName:
      FInfoName.clear();
      FRds = rdsInfoItemName;
      break;
    case idestFontTbl:
      FRds = rdsFontTbl;
      FDefFontName.clear();
      FDefCharset = -1;
      FDefFontNr = 0;
      FDefPitchAndFamily = 0;
      break;
    case idestColorTbl:
      FRds = rdsColorTable;
      FColorCount = 0;
      FRed = FGreen = FBlue = 0;
      FColorHasValue = false;
      break;
    case idestStyleSheet:
      FRds = rdsStyleSheet;
      FStyleSheetRead = true;
      FStyleSheetDepth = 0;
      break;
    case idestPn:
    case idestPnSecLvl:
      FNum = TNumberingData();
      FNum.Active = true;
      FNum.SecLvl = dest == idestPnSecLvl;
      FNum.Level = dest == idestPnSecLvl ? param : 0;
      FNum.GroupDepth = static_cast<int>(FStack.size());
      FInPnSecLvl = dest == idestPnSecLvl;
      FRds = rdsNorm;
      break;
    case idestPnTxtA:
      FRds = rdsPNTextA;
      break;
    case idestPnTxtB:
      FRds = rdsPNTextB;
      break;
    case idestListTable:
      FRds = rdsListtable;
      break;
    case idestList:
      if (FRds == rdsListtable) {
        FRds = rdsList;
        FListId = NewListId();
        FListLevel = 0;
        ++FListGroup;
        FListStyles.clear();
        FListSimple = false;
        FSimpleListIndex = -1;
      } else {
        FRds = rdsSkip;
      }
      break;
    case idestListLevel:
      if (FRds == rdsList) {
        FRds = rdsListLevel;
        ++FListLevel;
        FNum = TNumberingData();
        FNum.Level = FListLevel;
        FLevelText.clear();
      } else {
        FRds = rdsSkip;
      }
      break;
    case idestLevelText:
    case idestLevelNumbers:
      if (FRds == rdsListLevel) {
        FRds = dest == idestLevelText ? rdsLevelText : rdsLevelNumbers;
        if (dest == idestLevelText)
          FLevelText.clear();
      } else {
        FRds = rdsSkip;
      }
      break;
    case idestListOverrideTable:
      FRds = rdsListOverride;
      break;
    case idestPnText:
    case idestListText:
      FRds = Header->LoadOptions.Contains(loOnlyListText) ? rdsNorm : rdsSkip;
      break;
    case idestWPTable:
    case idestWPCellName:
    case idestWPCellCom:
      // A footnote's table words name no table or cell of the text around it.
      if (FRds == rdsFootnote || ecInRDSState(rdsFootnote)) {
        FRds = rdsSkip;
        break;
      }
      if (dest == idestWPCellName) {
        FRds = rdsCellName;
        FCellText.clear();
        break;
      }
      if (dest == idestWPCellCom) {
        FRds = rdsCellCommand;
        FCellText.clear();
        break;
      }
      FRds = rdsWPTable;
      FAnnouncedName.clear();
      FAnnouncedLeft = FAnnouncedRight = 0;
      break;
    case idestWPMergePar:
      FRds = rdsMergePar;
      FMergeParText.clear();
      break;
    case idestWPFldFrm:
      FRds = rdsWPfldfrm;
      FFrameText.clear();
      break;
    case idestHeader:
    case idestHeaderF:
    case idestHeaderL:
    case idestHeaderR:
    case idestFooter:
    case idestFooterF:
    case idestFooterL:
    case idestFooterR:
      if (!StartSpecialText(dest))
        FRds = rdsSkip;
      break;
    case idestShpInst:
      FRds = rdsShpinst;
      FShape = TShapeData();
      break;
    case idestShpRslt:
      FRds = rdsShprslt;
      break;
    case idestDo:
      break;
    // A picture group in both forms: the picture read is the modern one (PNG, JPEG, ...); the
    // other group is the metafile or bitmap written for readers that do not know it.
    case idestShpPict:
      break;
    case idestNonShpPict:
      FRds = rdsSkip;
      break;
    case idestField:
      if (!Header->RichMemoryFormat) {
        FRds = rdsSkip;
        break;
      }
      if (FRds == rdsFldInst)
        FOuterInstructions.push_back({FStack.size(), FFieldInst, FInstQuoted, FInstSwitch, FFieldAttr});
      FinishPendingField();
      FRds = rdsField;
      FFieldDepth = static_cast<int>(FStack.size());
      FHyperlinkOpen = false;
      FHyperlinkTarget.clear();
      FHyperlinkFont = -1;
      FMergeInsertPoint = 0;
      FOpenInsertPoint = 0;
      FDisplayText.clear();
      FFrameText.clear();
      break;
    case idestFldInst:
      FRds = rdsFldInst;
      FFieldAttr = Attr;
      FFieldInst.clear();
      FInstQuoted = false;
      FInstSwitch = false;
      break;
    case idestBkmkStart:
    case idestBkmkEnd:
      FRds = rdsBookmark;
      FBookmarkName.clear();
      FBookmarkNr = dest == idestBkmkStart ? 1 : 2;
      break;
    case idestFootnote: {
      if (!Header->RichMemoryFormat) {
        FRds = rdsSkip;
        break;
      }
      const bool inText = FRds == rdsNorm || FRds == rdsHeader || FRds == rdsFooter || FRds == rdsShprslt;
      FRds = rdsFootnote;
      FFootnoteText.clear();
      FFootnoteMark = '?';
      FFootnoteMarkDropped = false;
      FFootnoteNr = Text->FootnoteList.Add(AnsiString(), '?', 0);
      // The character read last becomes the mark, unless it has a reference of its own (a
      // bookmark, object or insert-point character, or the mark of another footnote). A footnote
      // without such a character gets a mark of its own, so that it is written again with its text.
      const auto markable = [this] {
        if (!FLastLine || FLastPos < 0 || FLastPos >= FLastLine->Length || !FLastLine->Attrs)
          return false;
        // A line break is no character a mark could be read back as.
        const unsigned char c = static_cast<unsigned char>(FLastLine->Chars[FLastPos]);
        const WrtStyle style = FLastLine->Attrs[FLastPos].Style;
        return c >= 4 && c != 10 && c != 13 && !style.Contains(afsIsObject) && !style.Contains(afsIsFootnote) &&
               !style.Contains(afsIsInsertpoint);
      };
      if (!markable() && inText && CurrentPar && CurrentLine && CurrentLine->Attrs && !FNoStore && !FNum.Active) {
        TAttr own = Attr;
        own.Style.Exclude(afsIsObject);
        own.Style.Exclude(afsIsInsertpoint);
        own.Style.Exclude(afsIsFootnote);
        StoreRaw('?', own);
      }
      if (markable() && CurrentPar && CurrentLine) {
        TAttr& mark = FLastLine->Attrs[FLastPos];
        mark.Style.Include(afsIsFootnote);
        mark.Style.Exclude(afsHidden);
        mark.Reference = static_cast<uint32_t>(FFootnoteNr);
        FFootnoteMark = FLastLine->Chars[FLastPos];
        if (FLastLine == FAutoMarkLine && FLastPos == FAutoMarkPos) {
          // A number of one digit is the mark itself and is written as "\chftn" again. From 10
          // on the leading digits stand as text before the mark, so the mark is written as the
          // character it is with its number, or reading "\chftn" back would add the digits again.
          Text->FootnoteList.SetItemAutoNr(FFootnoteNr, FFootnoteRunning < 10);
          Text->FootnoteList.SetItemNumber(FFootnoteNr, FFootnoteRunning);
        }
        FAutoMarkLine = nullptr;
      }
      Text->FootnoteList.SetItemCharacter(FFootnoteNr, FFootnoteMark);
      break;
    }
    case idestPict:
      if (ecInRDSState(rdsShprslt) || FRds == rdsShprslt || FSkipPicture || FAfterObjectStream) {
        FRds = rdsSkip;
        FSkipPicture = false;
        FAfterObjectStream = false;
        break;
      }
      FPicture = TPictureData();
      FPicture.Data = std::make_unique<TMemoryStream>();
      FPicture.GroupDepth = static_cast<int>(FStack.size());
      FPicture.StartPosition = BufferPosition();
      FPictureOpen = true;
      FRds = rdsPicture;
      break;
    case idestZOZeriz:
      FPicture = TPictureData();
      FPicture.Data = std::make_unique<TMemoryStream>();
      FPicture.ObjectStream = true;
      FPicture.GroupDepth = static_cast<int>(FStack.size());
      FPictureOpen = true;
      FRds = rdsWPTObject;
      break;
    case idestWPBackBmp:
      FPicture = TPictureData();
      FPicture.Data = std::make_unique<TMemoryStream>();
      FPicture.Background = true;
      FPicture.GroupDepth = static_cast<int>(FStack.size());
      FPictureOpen = true;
      FRds = rdsPicture;
      break;
    case idestPicFile:
      FRds = rdsPictureName;
      FPicture.FileName.clear();
      break;
    case idestBin:
      return ReadBin(std::max(param, 0));
    case idestObjData:
    case idestObjClass:
    case idestObjName:
    case idestObjTime:
      // Without OLE support the data groups are skipped.
      FRds = rdsSkip;
      break;
    default:
      FRds = rdsSkip;
      break;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Text by destination

int TWPRtfReader::ecParseChar(int c)
{
  switch (FRds) {
    case rdsNorm:
    case rdsHeader:
    case rdsFooter:
    case rdsShprslt:
    case rdsFldInst:
      return ecPrintChar(c);
    case rdsField:
      if (FHyperlinkOpen || FMergeInsertPoint || FOpenInsertPoint || FFieldResultOpen)
        return ecPrintChar(c);
      return 0;
    case rdsFootnote:
      if (FFootnoteText.empty() &&
          (c == ' ' || c == 9 || (!FFootnoteMarkDropped && c == static_cast<unsigned char>(FFootnoteMark)))) {
        if (c == static_cast<unsigned char>(FFootnoteMark) && c != ' ' && c != 9)
          FFootnoteMarkDropped = true;
        return 0;
      }
      if (c >= 1 && c != 13 && c != 10)
        FFootnoteText += static_cast<char>(c);
      return 0;
    case rdsInfoItem:
      if (c > 32 || !FInfoValue.empty())
        if (c >= 32)
          FInfoValue += static_cast<char>(c);
      return 0;
    case rdsInfoItemName:
      if (c > 32 || !FInfoName.empty())
        if (c >= 32)
          FInfoName += static_cast<char>(c);
      return 0;
    case rdsWPfldfrm:
      FFrameText += static_cast<char>(c);
      return 0;
    case rdsBookmark:
      if (FBookmarkName.size() < 255)
        FBookmarkName += static_cast<char>(c);
      return 0;
    case rdsStyleSheet:
      if (FStyleDef && !FStyleDef->NameDone) {
        if (c == ';') {
          FStyleDef->Name = Trim(FStyleDef->Name).substr(0, 60);
          FStyleDef->NameDone = true;
        } else if (FStyleDef->Name.size() < 255) {
          FStyleDef->Name += static_cast<char>(c);
        }
      }
      return 0;
    case rdsPNTextA:
      if (FNum.TextA.size() < 99)
        FNum.TextA += static_cast<char>(c);
      return 0;
    case rdsPNTextB:
      if (FNum.TextB.size() < 99)
        FNum.TextB += static_cast<char>(c);
      return 0;
    case rdsWPTable:
      if (c > 32 || !FAnnouncedName.empty())
        if (c >= 32 && FAnnouncedName.size() < 255)
          FAnnouncedName += static_cast<char>(c);
      return 0;
    case rdsMergePar:
      FMergeParText += static_cast<char>(c);
      return 0;
    case rdsShpPropName:
      if (c > 32 && FShape.PropName.size() < 64)
        FShape.PropName += static_cast<char>(c);
      return 0;
    case rdsCellName:
    case rdsCellCommand:
      if (FCellText.size() < 4096)
        FCellText += static_cast<char>(c);
      return 0;
    case rdsLevelText:
    case rdsLevelNumbers:
      if (FRds == rdsLevelText && FLevelText.size() < 99)
        FLevelText += static_cast<char>(c);
      return 0;
    case rdsPictureName:
      if (c != '"' && FPicture.FileName.size() < 255)
        FPicture.FileName += static_cast<char>(c);
      return 0;
    case rdsFontTbl:
      if (c == ';') {
        CompleteFontEntry();
      } else if (c > 32 || !FDefFontName.empty()) {
        if (c >= 32 && FDefFontName.size() < 255)
          FDefFontName += static_cast<char>(c);
      }
      return 0;
    default:
      return 0;
  }
}

int TWPRtfReader::ecPrintChar(int c)
{
  if (FRds == rdsFldInst) {
    WPAddFieldInstructionChar(FFieldInst, FInstQuoted, FInstSwitch, c);
    return 0;
  }
  if (FRds == rdsFootnote)
    return ecParseChar(c);
  if (FRds == rdsField && !FHyperlinkOpen && !FMergeInsertPoint && !FOpenInsertPoint && !FFieldResultOpen)
    return 0;
  if (FNoStore || (FNum.Active && FRds == rdsNorm))
    return 0;
  // Object characters come only from the reader's own objects and codes, never from text.
  if (c == 13 || c == 10 || c < 4)
    return 0;
  if (c == 1010)
    c = 10;
  if (!CurrentLine)
    return 0;
  TAttr attr = Attr;
  if (Header->LoadOptions.Contains(loIgnoreFonts))
    attr.Font = static_cast<uint8_t>(DefaultFontNr);
  if (Header->LoadOptions.Contains(loIgnoreFontSize))
    attr.Size = static_cast<uint8_t>(ClampByte(DefaultFontSize));
  if (c == 1)
    attr.Style.Include(afsIsObject);
  if (FMergeInsertPoint) {
    // The first result character of a merge field is its insert-point character.
    attr.Style.Include(afsIsInsertpoint);
    attr.Style.Exclude(afsAutomatic);
    attr.Reference = static_cast<uint32_t>(FMergeInsertPoint);
    FOpenInsertPoint = FMergeInsertPoint;
    FMergeInsertPoint = 0;
    if (!FDisplayText.empty())
      c = '<';
  } else if (FOpenInsertPoint) {
    attr.Style.Include(afsAutomatic);
    attr.Style.Exclude(afsIsInsertpoint);
    attr.Reference = static_cast<uint32_t>(FOpenInsertPoint);
    if (!FDisplayText.empty()) {
      if (FDisplayPos >= static_cast<int>(FDisplayText.size()))
        return 0;
      c = static_cast<unsigned char>(FDisplayText[static_cast<size_t>(FDisplayPos++)]);
    }
  } else if (FHyperlinkOpen) {
    attr.Style.Include(afsHyperLink);
    if (FHyperlinkFont < 0)
      FHyperlinkFont = attr.Font;
  }
  if (FHyphenNext) {
    attr.Style.Include(afsHyphen);
    FHyphenNext = false;
  }
  if (CurrentLine->Attrs && attr.Style.Contains(afsIsFootnote) && c != 1)
    attr.Style.Exclude(afsIsFootnote);
  if (FInsPntCharNext) {
    // The writer puts a nameless insert point's own character right behind "\inspnt": it takes
    // the place of the "%" stored for the word instead of following it.
    FInsPntCharNext = false;
    if (CurrentLine == FLastLine && FLastPos >= 0 && FLastPos == LinePos - 1 && FLastPos < CurrentLine->Length &&
        c >= 32) {
      CurrentLine->Chars[FLastPos] = static_cast<char>(c);
      return 0;
    }
  }
  if (FNestCellPending) {
    // A nested cell ends with a tab unless a line break ends it.
    FNestCellPending = false;
    if (c != 10)
      StoreRaw('\t', Attr);
  }
  StoreRaw(static_cast<char>(c), attr);
  if (FFieldResultOpen)
    FFieldResultStored = true;
  return 0;
}

void TWPRtfReader::StoreRaw(char c, const TAttr& attr)
{
  const TAttr saved = Attr;
  Attr = attr;
  StoreChar(c);
  Attr = saved;
  FEndFormatHeld = false;
  FLastLine = CurrentLine;
  FLastPos = LinePos - 1;
  FTextStoredSincePar = true;
  FNestRowEnded = false;
}

// ---------------------------------------------------------------------------------------------
// Paragraphs

void TWPRtfReader::FinishParagraph(TParagraph* par)
{
  par->Align = Template.Align;
  par->IndentFirst = Template.IndentFirst;
  par->IndentLeft = Template.IndentLeft;
  if (!par->Prop.Contains(paprIsTable))
    par->IndentRight = Template.IndentRight;
  par->NumberStyle = Template.NumberStyle;
  par->NumberLevel = Template.NumberLevel;
  if (FParNumberStart > 0 && par == CurrentPar)
    par->NumberStart = FParNumberStart;
  par->Prop = (par->Prop - TParProp{paprKeepN}) + (Template.Prop * TParProp{paprKeepN});
  par->Color = Template.Color;
  par->Shading = Template.Shading;
  par->TabBits = Template.TabBits;
  if (!par->Prop.Contains(paprIsTable) || Template.Border.Lines.Contains(BlEnabled))
    par->Border = Template.Border;
}

void TWPRtfReader::AppendNewParagraph()
{
  ++ParCounter;
  if (ParCounter == 51 && OnNewParagraph) {
    try {
      OnNewParagraph(this);
    } catch (...) {
    }
    OnNewParagraph = nullptr;
  }
  ReallocParagraph();
  CurrentPar->EndAttr = Attr;
  TParagraph* previous = CurrentPar;
  Text->DontInheritBorders = true;
  Text->NewParagraph(CurrentPar, NewParSize);
  TParagraph* par = CurrentPar;
  par->Prop = TParProp{paprMustReformat};
  CopyFormat(*par, Template);
  FParNumberStart = 0;
  FPrevPnStart = FPnStart;
  FPnStart = 0;
  FParNumberedByGroup = nullptr;
  par->ParID = 0;
  // The end attribute takes a size only from words read while the paragraph is empty.
  par->EndAttr = Attr;
  par->EndAttr.Size = 0;
  if (MarkAutomatic)
    par->EndAttr.Style.Include(afsAutomatic);
  par->Index = ++ParIndex;
  (void)previous;
  StartAtParagraph();
  FTextStoredSincePar = false;
  FParWordsSincePar = false;
  FTabsSeen = false;
  FPardAfterCell = false;
  FLastLine = nullptr;
  FLastPos = -1;
  FNestCellPending = false;
  FNestRowEnded = false;
  FAutoMarkLine = nullptr;
  FEndFormatHeld = false;
}

void TWPRtfReader::StartSection()
{
  // The paragraph after "\sect" starts the next section; the headers and footers read from here
  // on are that section's, with its own first-page switch.
  FSectionID = Text->NewSectionID();
  CurrentPar->SectionID = FSectionID;
  FTitlePg = false;
  FHeaderRead = FFooterRead = false;
}

void TWPRtfReader::EndParagraph(bool newPage)
{
  if (!CurrentPar)
    return;
  // A paragraph in the table that no "\cell" ended ends as the row's next cell; a cell paragraph
  // after "\pard" has left the table.
  if (FTableMode || CurrentPar->Prop.Contains(paprIsTable)) {
    if (FTableMode) {
      EndOpenCell();
      if (newPage)
        CurrentPar->Prop.Include(paprNewPage);
      return;
    }
    CurrentPar->Prop -= TParProp{paprIsTable, paprIsLeftPar, paprIsRightPar, paprVertAlCenter, paprVertAlBottom};
    delete CurrentPar->Cell;
    CurrentPar->Cell = nullptr;
  }
  FinishParagraph(CurrentPar);
  AppendNewParagraph();
  if (newPage)
    CurrentPar->Prop.Include(paprNewPage);
}

// ---------------------------------------------------------------------------------------------
// Font and colour tables

void TWPRtfReader::CompleteFontEntry()
{
  const AnsiString name = Trim(FDefFontName);
  const uint8_t pitchAndFamily = FDefPitchAndFamily;
  FDefFontName.clear();
  FDefPitchAndFamily = 0;
  if (name.empty() || Header->LoadOptions.Contains(loIgnoreFonts))
    return;
  // A font without a charset in a Mac document is Mac Roman: its entry is one of its own while
  // its bytes are translated, and says ANSI once the text is read.
  if (FDefCharset < 0)
    FDefCharset = FDocCodePage == MacRomanCodePage ? MacCharset : CharsetOfCodePage(FDocCodePage);
  else
    FDefCharset = std::min(MacFontCharset(FDefCharset), 255);
  // An entry an earlier font of this table took is shared only by a font that says the same: two
  // fonts of one name with different charsets or families keep an entry each.
  int found = Header->FindFontEntry(name, FDefCharset, pitchAndFamily, &FFontDefinedHere);
  if (found >= 0) {
    if (Header->Font(found).Charset < 0 && FDefCharset >= 0)
      Header->SetFontCharset(found, FDefCharset);
    // The family and pitch the file gives, also to a font the text held without them.
    if (Header->Font(found).PitchAndFamily == 0 && pitchAndFamily != 0)
      Header->SetFontPitchAndFamily(found, pitchAndFamily);
  } else {
    found = Header->NewFontEntry(name, FDefCharset, pitchAndFamily);
    if (found < 0) {
      FDefCharset = -1;
      return;  // the table is full
    }
    FFontAddedUnused[static_cast<size_t>(found)] = true;
  }
  FFontDefinedHere[static_cast<size_t>(found)] = true;
  SetFontMap(FDefFontNr, found);
  if (FDefFontNr == 0)
    Attr.Font = static_cast<uint8_t>(found);
  FDefCharset = -1;
}

int TWPRtfReader::MacFontCharset(int charset) const
{
  if (charset == MacWordRomanCharset && FDocCodePage == MacRomanCodePage)
    return MacCharset;
  // Mac Japanese is Shift-JIS apart from a few symbols the Mac adds.
  if (charset == MacJapaneseCharset)
    return SHIFTJIS_CHARSET;
  return charset;
}

int TWPRtfReader::MapFont(int rtfNumber) const
{
  if (rtfNumber >= 0 && rtfNumber < 256)
    return FFontMap[static_cast<size_t>(rtfNumber)];
  const auto it = FFontMapHigh.find(rtfNumber);
  return it == FFontMapHigh.end() ? DefaultFontNr : it->second;
}

void TWPRtfReader::SetFontMap(int rtfNumber, int slot)
{
  if (rtfNumber >= 0 && rtfNumber < 256)
    FFontMap[static_cast<size_t>(rtfNumber)] = slot;
  else if (rtfNumber >= 0)
    FFontMapHigh[rtfNumber] = slot;
}

void TWPRtfReader::CompleteColorEntry()
{
  if (FColorCount >= 255) {
    ++FColorCount;
    return;
  }
  int index = 0;
  if (FRed == 0 && FGreen == 0 && FBlue == 0) {
    index = 0;
    for (int i = 0; i < 256; ++i) {
      const TWPPaletteEntry& e = Header->Palette[static_cast<size_t>(i)];
      if (e.Red == 0 && e.Green == 0 && e.Blue == 0) {
        index = i;
        break;
      }
    }
  } else if (!Header->LoadOptions.Contains(loIgnoreColorTable)) {
    if (!Header->FindMatchingColor(RGBColor(FRed, FGreen, FBlue), Text->Use256Colors, false, index) || index < 0)
      index = 0;
  }
  FColorMap[static_cast<size_t>(FColorCount)] = static_cast<uint8_t>(index);
  if (FRed == 255 && FGreen == 255 && FBlue == 255)
    FWhite[static_cast<size_t>(index)] = true;
  Header->Palette[static_cast<size_t>(index)].Used = true;
  ++FColorCount;
  FRed = FGreen = FBlue = 0;
}

int TWPRtfReader::MapColor(int rtfColor) const
{
  if (rtfColor < 0 || rtfColor >= 255 || rtfColor >= FColorCount)
    return rtfColor >= 0 && rtfColor < 256 && FColorCount == 0 ? 0 : (rtfColor >= 0 && rtfColor < 255 ? FColorMap[static_cast<size_t>(rtfColor)] : -1);
  return FColorMap[static_cast<size_t>(rtfColor)];
}

// ---------------------------------------------------------------------------------------------
// Tables

// The text's width once read, in twips, as the writer will take it from the header. The page format
// read becomes the header's only when a whole text is loaded; "\paperw" is the width as laid out,
// in landscape too.
int TWPRtfReader::TextWidth() const
{
  const bool pageRead = FWholeText && !MergeMode && !Header->LoadOptions.Contains(loIgnorePageSize);
  const bool marginsRead = pageRead && !Header->LoadOptions.Contains(loIgnorePageMargins);
  const int page = pageRead ? FSection.PaperW : Header->GetLogPageWidth();
  const int margins =
      marginsRead ? FSection.MargL + FSection.MargR : Header->LeftMargin() + Header->RightMargin();
  return std::max(page - margins, 1);
}

void TWPRtfReader::HandOverRow()
{
  if (FTableNr > 0)
    Text->ModifyTable(FTableNr, FTableName, Text->TableList.GetItemCommand(FTableNr), FTblLeft, FTblRight, FRowGap);
}

// A row with more cells than right edges: the cells past the last edge would have no width, so
// all cells of the row share its width evenly.
void TWPRtfReader::ShareRowAmongItsCells(TParagraph* last)
{
  std::vector<TParagraph*> cells;
  for (TParagraph* p = last; p && p->Cell && p->Prop.Contains(paprIsTable) &&
                             static_cast<int>(p->Cell->TableNr) == FTableNr && cells.size() < 255;
       p = p->Prev) {
    cells.push_back(p);
    if (p->Cell->Start == 0)
      break;
  }
  const int n = static_cast<int>(cells.size());
  if (n <= static_cast<int>(FCells.size()))
    return;
  for (int i = 0; i < n; ++i) {
    TWPCell& cell = *cells[static_cast<size_t>(n - 1 - i)]->Cell;
    const int start = 255 * i / n, end = 255 * (i + 1) / n;
    cell.Start = ClampByte(start);
    cell.Width = ClampByte(std::max(end - start, 1));
  }
}

// The share of the row (in 1/255) that a right edge ends. The writer writes the edges of the
// tables it announces truncated to whole twips, so those are read back as the smallest share that
// reaches the edge: writing that share again gives the same edge, also in rows narrower than 255
// twips. Other edges are rounded to the nearest share.
static int EdgeShare(int rightEdge, int rowLeft, int span, bool announced)
{
  const int64_t twips = std::max(rightEdge - rowLeft, 0);
  return static_cast<int>(announced ? (255LL * twips + span - 1) / span : (255LL * twips + span / 2) / span);
}

void TWPRtfReader::CompleteCell()
{
  TParagraph* par = CurrentPar;
  if (!par)
    return;
  int largest = FRowLeft;
  for (const TCellDef& def : FCells)
    largest = std::max(largest, def.RightEdge);
  // The width the cells' edges are shares of.
  const bool announced = FAnnouncedGeometryTable != 0 && FAnnouncedGeometryTable == FTableNr;
  const int shareSpan = announced ? std::max(TextWidth() - FTblLeft - FTblRight, 1) : std::max(largest - FRowLeft, 1);
  if (FCellCounter < static_cast<int>(FCells.size()) && FCells[static_cast<size_t>(FCellCounter)].Merged) {
    // The cell before covers the merged one: it reaches the merged cell's right edge, so that the
    // row keeps its width when it is written and read again. A row whose first cells are merged has
    // no cell before them: the cell before is the last row's.
    TParagraph* prev = par->Prev;
    if (FCellStart > 0 && prev && prev->Cell && prev->Prop.Contains(paprIsTable) &&
        static_cast<int>(prev->Cell->TableNr) == FTableNr) {
      const TCellDef& def = FCells[static_cast<size_t>(FCellCounter)];
      const int64_t edge = EdgeShare(def.RightEdge, FRowLeft, shareSpan, announced);
      const int start = prev->Cell->Start;
      const int width = std::clamp(static_cast<int>(edge) - start, static_cast<int>(prev->Cell->Width), 255 - start);
      prev->Cell->Width = ClampByte(width);
      FCellStart = std::min(start + width, 255);
    }
    ++FCellCounter;
    return;
  }
  if (!par->Cell)
    par->Cell = new TWPCell();
  TWPCell& cell = *par->Cell;
  int width = 10;
  if (!FCells.empty() && FCellCounter < static_cast<int>(FCells.size())) {
    const TCellDef& def = FCells[static_cast<size_t>(FCellCounter)];
    const int64_t edge = EdgeShare(def.RightEdge, FRowLeft, shareSpan, announced);
    width = std::max<int>(static_cast<int>(edge) - FCellStart, 1);
    width = std::min(width, 255 - std::min(FCellStart, 254));
    par->Border = def.Border;
    par->Color = def.Color;
    par->Shading = def.Color && def.Shading == 0 ? 100 : def.Shading;
    if (def.VertCenter)
      par->Prop.Include(paprVertAlCenter);
    if (def.VertBottom)
      par->Prop.Include(paprVertAlBottom);
  }
  const int start = FCellStart;
  cell.Width = ClampByte(std::min(width, 255 - std::min(FCellStart, 254)));
  cell.Start = ClampByte(std::min(FCellStart, 254));
  // Padding: the cell's own, else the row's, else the row's gap ("trgaph", half the space between
  // cells) where it is above 0 and the cell keeps no border space of its own. A unit word 0 says
  // the value is not used. The writer's own rows write the gap from the border spacing, which
  // their cells carry as "brsp", or 0: neither is padding.
  cell.PaddingLeft = cell.PaddingRight = -1;
  cell.VertMerge = wpcvmNone;
  if (!FCells.empty() && FCellCounter < static_cast<int>(FCells.size())) {
    const TCellDef& def = FCells[static_cast<size_t>(FCellCounter)];
    for (int side = 0; side < 2; ++side) {
      int padding = -1;
      if (def.Pad[side] >= 0 && def.PadUnit[side] != 0)
        padding = def.Pad[side];
      else if (FRowPad[side] >= 0 && FRowPadUnit[side] != 0)
        padding = FRowPad[side];
      else if (FRowGap > 0 && def.Border.Spacing == 0)
        padding = FRowGap;
      (side == 0 ? cell.PaddingLeft : cell.PaddingRight) = static_cast<int16_t>(std::min(padding, 31680));
    }
    cell.VertMerge = def.VertMerge;
  }
  cell.TableNr = static_cast<uint32_t>(std::max(FTableNr, 0));
  FCellStart = std::min(FCellStart + width, 255);
  // The table's indents always leave the row at least one twip of the text width.
  const int textWidth = TextWidth();
  // A row without right edges runs from its left to the text's right edge, not over one twip.
  const int span = std::clamp(FCells.empty() ? textWidth - FRowLeft : largest - FRowLeft, 1, textWidth);
  if (FRowAlign == 1 || FRowAlign == 2) {
    const int free = std::max(textWidth - span - FRowLeft, 0);
    FTblLeft = FRowAlign == 1 ? free / 2 : free;
  } else {
    FTblLeft = FRowLeft;
  }
  FTblLeft = std::clamp(FTblLeft, 0, textWidth - span);
  FTblRight = std::clamp(textWidth - FTblLeft - span, 0, textWidth);
  // The first row of a table sets its indents (an announced table has them already); later rows
  // are laid into them.
  if (announced && FTableGeometrySet != FTableNr) {
    Text->TableList.GetLeftRight(FTableNr, FTblLeft, FTblRight);
    FTableGeometrySet = FTableNr;
    FTableLeftSet = FTblLeft;
    FTableRightSet = FTblRight;
    HandOverRow();
  } else if (FTableGeometrySet == FTableNr) {
    FTblLeft = FTableLeftSet;
    FTblRight = FTableRightSet;
  } else {
    FTableGeometrySet = FTableNr;
    FTableLeftSet = FTblLeft;
    FTableRightSet = FTblRight;
    // The table takes them now: a row that ends without "\row" hands nothing over later.
    HandOverRow();
  }
  par->Prop.Include(paprIsTable);
  par->Prop.Include(paprIsLeftPar);
  // A cell after another cell of its row; merged cells passed over at the row's start make none.
  if (start > 0)
    par->Prop.Include(paprIsRightPar);
  ++FCellCounter;
}

void TWPRtfReader::EndCell()
{
  CompleteCell();
  TParagraph* cell = CurrentPar;
  const TBorderType lines = cell->Border.Lines;
  const uint8_t color = cell->Color, shading = cell->Shading;
  FinishParagraph(cell);
  if (!FCells.empty()) {
    cell->Border.Lines = lines;
    cell->Color = color;
    cell->Shading = shading;
  }
  AppendNewParagraph();
}

// A cell paragraph that its row or the data leaves without "\cell" is ended as the row's next cell.
// A merged cell whose "\cell" never came covers nothing, so the text takes the next cell's place.
// Otherwise the writer would write a cell of no width that reads back as a whole row.
void TWPRtfReader::EndOpenCell()
{
  while (FCellCounter < static_cast<int>(FCells.size()) && FCells[static_cast<size_t>(FCellCounter)].Merged)
    ++FCellCounter;
  EndCell();
}

void TWPRtfReader::EndRow()
{
  if (CurrentPar && CurrentPar->Prev && CurrentPar->Prev->Prop.Contains(paprIsTable)) {
    TParagraph* last = CurrentPar->Prev;
    last->Prop.Exclude(paprIsLeftPar);
    // The row's last cell reaches the row's end, whatever merged cells left over.
    if (last->Cell && last->Cell->Start + last->Cell->Width < 255)
      last->Cell->Width = static_cast<uint8_t>(255 - last->Cell->Start);
    if (!FCells.empty())
      ShareRowAmongItsCells(last);
    // "\intbl" before "\row" (some writers end every row so) marks the empty paragraph after
    // the row's last cell; no "\cell" completes it, so it is no cell of the row.
    if (CurrentPar->Prop.Contains(paprIsTable) && CurrentPar->FirstLine->Length == 0 &&
        !CurrentPar->FirstLine->Next) {
      CurrentPar->Prop -= TParProp{paprIsTable, paprIsLeftPar, paprIsRightPar};
      delete CurrentPar->Cell;
      CurrentPar->Cell = nullptr;
      FTableMode = false;
    }
  }
  FCellCounter = 0;
  FCellStart = 0;
  FRowDefOfThisRow = false;
  if (FRowDefOpen)
    HandOverRow();
}

// ---------------------------------------------------------------------------------------------
// Property changes

// The words that define or end rows and cells; inside a row definition the border and shading
// words too, which would go to the cell being defined.
bool TWPRtfReader::IsRowWordInFootnote(int prop) const
{
  switch (prop) {
    case ipropTRowD:
    case ipropInTbl:
    case ipropCellX:
    case ipropRow:
    case ipropCell:
    case ipropClMrg:
    case ipropTrGaph:
    case ipropTrLeft:
    case ipropTrQc:
    case ipropTrQr:
    case ipropClVertAlC:
    case ipropClVertAlB:
    case ipropClPad:
    case ipropClPadF:
    case ipropTrPadd:
    case ipropTrPaddF:
    case ipropClVMerge:
    case ipropWPCellFrm:
    case ipropTblLeft:
    case ipropTblRight:
    case ipropClBrdrT:
    case ipropClBrdrL:
    case ipropClBrdrB:
    case ipropClBrdrR:
    case ipropClCbPat:
    case ipropClCfPat:
    case ipropClShdng:
      return true;
    case ipropBox:
    case ipropBrdrBtw:
    case ipropBrdrT:
    case ipropBrdrL:
    case ipropBrdrB:
    case ipropBrdrR:
    case ipropBrdrDb:
    case ipropBrdrDot:
    case ipropBrdrTabLin:
    case ipropBrdrHair:
    case ipropBrdrNone:
    case ipropBrdrBar:
    case ipropBrdrW:
    case ipropBrSp:
    case ipropBrdrCf:
      return FInRowDef;
    default:
      return false;
  }
}

int TWPRtfReader::ApplyPropChange(std::string_view keyword, int prop, int param)
{
  if (FRds == rdsSkip) {
    if (prop != ipropNestRow || FNestPropsDepth < 0)
      return 0;
    // A nested row ends in its properties group.
    FRds = FNestPropsOuter;
    const int result = ApplyPropChange(keyword, prop, param);
    FRds = rdsSkip;
    return result;
  }
  // A footnote keeps only its characters: the words of a row in it shape no row or cell of the
  // text around it, whose row definition and cells go on after the footnote as they were.
  if ((FRds == rdsFootnote || ecInRDSState(rdsFootnote)) && IsRowWordInFootnote(prop))
    return 0;
  const bool inStyle = FRds == rdsStyleSheet && FStyleDef;
  TAttr& attr = inStyle ? FStyleDef->Attr : Attr;
  TParagraph& tpl = inStyle ? FStyleDef->Par : Template;
  const bool emptyPar = CurrentPar && CurrentLine == CurrentPar->FirstLine && LinePos == 0;
  auto setStyle = [&](TOneWrtStyle style, bool on, TWPStyleElementChar element, bool hasElement) {
    if (on)
      attr.Style.Include(style);
    else
      attr.Style.Exclude(style);
    if (inStyle && hasElement)
      FStyleDef->CharElements.Include(element);
    if (!inStyle && emptyPar) {
      if (on)
        CurrentPar->EndAttr.Style.Include(style);
      else
        CurrentPar->EndAttr.Style.Exclude(style);
    }
  };
  auto markPar = [&](TWPStyleElementPar element) {
    if (inStyle)
      FStyleDef->ParElements.Include(element);
  };
  // Paragraph values go to the template and to the paragraph being read.
  auto both = [&](auto apply) {
    apply(tpl);
    if (!inStyle && CurrentPar && FRds != rdsFootnote) {
      apply(*CurrentPar);
      FParWordsSincePar = true;
    }
  };
  switch (prop) {
    case ipropBold:
      setStyle(afsBold, param != 0, wpseFontBold, true);
      break;
    case ipropItalic:
      setStyle(afsItalic, param != 0, wpseFontItalic, true);
      break;
    case ipropUnderline:
      setStyle(afsUnderline, param != 0, wpseFontUnderline, true);
      break;
    case ipropUlNone:
      setStyle(afsUnderline, false, wpseFontUnderline, true);
      break;
    case ipropStrike:
      setStyle(afsStrikeOut, param != 0, wpseFontBold, false);
      break;
    case ipropHidden:
      setStyle(afsHidden, param != 0, wpseFontBold, false);
      break;
    case ipropCaps:
      setStyle(afsCaps, param != 0, wpseFontBold, false);
      break;
    case ipropSmallCaps:
      setStyle(afsSmallCaps, param != 0, wpseFontBold, false);
      break;
    case ipropSuper:
      setStyle(afsSuper, param != 0, wpseFontBold, false);
      if (param != 0)
        attr.Style.Exclude(afsSub);
      break;
    case ipropSub:
      setStyle(afsSub, param != 0, wpseFontBold, false);
      if (param != 0)
        attr.Style.Exclude(afsSuper);
      break;
    case ipropNoSuperSub:
      attr.Style.Exclude(afsSuper);
      attr.Style.Exclude(afsSub);
      break;
    case ipropUp:
    case ipropDn:
      // Raised and lowered exclude each other, as with "\super" and "\sub".
      setStyle(prop == ipropUp ? afsSuper : afsSub, param != 0, wpseFontBold, false);
      if (param != 0)
        attr.Style.Exclude(prop == ipropUp ? afsSub : afsSuper);
      if (FLastLine && FLastPos >= 0 && FLastLine->Attrs)
        attr.Size = FLastLine->Attrs[FLastPos].Size;
      break;
    case ipropUlDb:
      setStyle(afsHyperLink, param != 0, wpseFontBold, false);
      break;
    case ipropShad:
      setStyle(afsProtected, param != 0, wpseFontBold, false);
      break;
    case ipropWPRtf:
      if (param != 0) {
        attr.Style.Include(afsIsRTFCode);
        if (!inStyle) {
          FRtfCodeMode = true;
          FRtfCodeMatch = 0;
        }
      } else {
        attr.Style.Exclude(afsIsRTFCode);
      }
      break;
    case ipropInAut:
      // In an empty paragraph it marks the paragraph's end attribute too, as the other words do.
      setStyle(afsAutomatic, param != 0, wpseFontBold, false);
      if (param != 0)
        attr.Style.Exclude(afsIsInsertpoint);
      break;
    case ipropHyphen:
      FHyphenNext = true;
      break;
    case ipropQuote: {
      // Windows-1252: quotation marks 145-148, en dash 150, em dash 151, no-break space 160; the
      // non-breaking hyphen is kept as a hyphen.
      // The character belongs to the destination it is read in (a bookmark's name, say), as "\~" does.
      static const int chars[] = {0, 147, 148, 145, 146, 150, 160, 151, '-'};
      return ecParseChar(chars[std::clamp(param, 0, 8)]);
    }
    case ipropPlain: {
      attr.Style = WrtStyle();
      attr.Reference = 0;
      attr.Font = static_cast<uint8_t>(std::clamp(FFontMap[0], 0, 255));
      attr.Size = inStyle ? 0 : RtfDefaultPointSize;
      attr.Color = 0;
      attr.Background = 0;
      FNoStore = false;
      // Only inside the bookmark group: a mark without an end would otherwise run on to the end.
      if (!inStyle && FRds == rdsBookmark)
        attr.Style.Include(afsBookmark);
      if (!inStyle && emptyPar) {
        CurrentPar->EndAttr.Style = attr.Style;
        CurrentPar->EndAttr.Font = attr.Font;
        CurrentPar->EndAttr.Size = 0;
        CurrentPar->EndAttr.Color = 0;
        CurrentPar->EndAttr.Background = 0;
      }
      break;
    }
    case ipropFont:
      if (FRds == rdsFontTbl) {
        FDefFontNr = param;
        FDefCharset = -1;
        FDefPitchAndFamily = 0;
        FDefFontName.clear();
      } else if (FRds == rdsListLevel) {
        FNum.Font = param >= 0 ? MapFont(param) : -1;
      } else if (param >= 0) {
        attr.Font = static_cast<uint8_t>(std::clamp(MapFont(param), 0, 255));
        if (inStyle)
          FStyleDef->CharElements.Include(wpseFontFont);
        if (!inStyle && emptyPar)
          CurrentPar->EndAttr.Font = attr.Font;
      }
      break;
    case ipropFontSize:
      if (FRds == rdsListLevel) {
        FNum.Size = param / 2;
      } else if (!Header->LoadOptions.Contains(loIgnoreFontSize)) {
        const int size = param / 2;
        // A size of none or below none is the default size.
        attr.Size = ClampByte(size <= 0 ? ampwise::DefaultFontSize : size);
        if (inStyle)
          FStyleDef->CharElements.Include(wpseFontSize);
        if (!inStyle && emptyPar)
          CurrentPar->EndAttr.Size = attr.Size;
      }
      break;
    case ipropColor:
    case ipropBgColor: {
      const int index = MapColor(param);
      if (index < 0)
        break;
      if (Text->Use256Colors) {
        (prop == ipropColor ? attr.Color : attr.Background) = static_cast<uint8_t>(index);
      } else if (prop == ipropColor) {
        attr.Color = static_cast<uint8_t>((attr.Color & 0xF0) | (index & 15));
      } else {
        attr.Color = static_cast<uint8_t>((attr.Color & 0x0F) | ((index & 15) << 4));
      }
      if (inStyle)
        FStyleDef->CharElements.Include(prop == ipropColor ? wpseFontColor : wpseFontBGColor);
      if (!inStyle && emptyPar) {
        CurrentPar->EndAttr.Color = attr.Color;
        CurrentPar->EndAttr.Background = attr.Background;
      }
      break;
    }
    case ipropPard:
      if (FRds == rdsFootnote)
        break;
      both([](TParagraph& p) {
        p.IndentFirst = p.IndentLeft = p.IndentRight = 0;
        p.SpaceBefore = p.SpaceAfter = p.SpaceBetween = 0;
        p.Align = paralLeft;
        p.TabBits = 0;
        p.Border = TParBorder();
        p.Color = 0;
        p.Shading = 0;
        p.NumberStyle = 0;
        p.NumberLevel = 0;
        p.NumberStart = 0;
        p.StyleNr = 0;
        p.Prop -= TParProp{paprMultSpacing, paprKeep, paprKeepN, paprIsOutline, paprContextualSpace};
      });
      if (CurrentPar && CurrentPar->Prev && CurrentPar->Prev->Prop.Contains(paprIsTable) &&
          !CurrentPar->Prop.Contains(paprIsTable))
        FPardAfterCell = true;
      FTableMode = false;
      FTabsSeen = false;
      FBorderStarted = false;
      FOverride = -1;
      FIlvl = 0;
      break;
    case ipropLeftInd:
      if (FInPnSecLvl || (FNum.Active && !inStyle)) {
        FNum.IndentLeft = param;
        break;
      }
      if (FRds == rdsListLevel) {
        FNum.IndentLeft = param;
        break;
      }
      both([&](TParagraph& p) { p.IndentLeft = ClampInt16(std::max(param, 0)); });
      markPar(wpseIndentLeft);
      break;
    case ipropRightInd:
      both([&](TParagraph& p) { p.IndentRight = ClampInt16(param); });
      markPar(wpseIndentRight);
      break;
    case ipropFirstInd:
      if (FInPnSecLvl || FRds == rdsListLevel || (FNum.Active && !inStyle)) {
        FNum.IndentFirst = param;
        break;
      }
      both([&](TParagraph& p) { p.IndentFirst = ClampInt16(param); });
      markPar(wpseIndentFirst);
      break;
    case ipropSpaceBefore:
      both([&](TParagraph& p) { p.SpaceBefore = ClampInt16(param); });
      markPar(wpseSpaceBefore);
      break;
    case ipropContextualSpace:
      both([](TParagraph& p) { p.Prop.Include(paprContextualSpace); });
      break;
    case ipropSpaceAfter:
      both([&](TParagraph& p) { p.SpaceAfter = ClampInt16(param); });
      markPar(wpseSpaceAfter);
      break;
    case ipropSpaceBetween:
      both([&](TParagraph& p) {
        p.SpaceBetween = ClampInt16(param == 1000 ? 0 : param);
        p.Prop.Exclude(paprMultSpacing);
      });
      markPar(wpseSpaceBetween);
      break;
    case ipropSlMult:
      both([&](TParagraph& p) {
        if (param != 0)
          p.Prop.Include(paprMultSpacing);
        else
          p.Prop.Exclude(paprMultSpacing);
      });
      markPar(wpseMultSpaceBetween);
      break;
    case ipropAlign:
      both([&](TParagraph& p) {
        static const uint8_t aligns[] = {paralLeft, paralRight, paralCenter, paralBlock};
        p.Align = aligns[std::clamp(param, 0, 3)];
      });
      markPar(wpseAlign);
      break;
    case ipropKeep:
      if (!FInRowDef)
        both([](TParagraph& p) { p.Prop.Include(paprKeep); });
      markPar(wpseKeepTogether);
      break;
    case ipropKeepN:
      if (inStyle) {
        FStyleDef->Par.Prop.Include(paprKeepN);
        markPar(wpseKeepNext);
      } else if (FRds != rdsFootnote) {
        both([](TParagraph& p) { p.Prop.Include(paprKeepN); });
      }
      break;
    case ipropTabKind:
      FTabKind = static_cast<TTabKind>(std::clamp(param, 0, 3));
      break;
    case ipropTabLeader:
      FTabLeader = static_cast<TTabLeader>(std::clamp(param, 0, static_cast<int>(tlMiddleDots)));
      break;
    case ipropTx: {
      if (param <= 0)
        break;
      int pos = param;
      const int width = TextWidth();
      if (FTabKind == tkRight && std::abs(pos - width) <= 57)
        pos = width - 24;
      Header->ExactTab = true;
      const int slot = Header->AddTab(pos, FTabKind, FTabLeader);
      FTabKind = tkLeft;
      FTabLeader = tlNone;
      if (slot < 0 || slot >= WPTabCount)
        break;
      const bool first = !FTabsSeen;
      FTabsSeen = true;
      both([&](TParagraph& p) {
        if (first)
          p.TabBits = 0;
        p.TabBits |= uint64_t{1} << slot;
      });
      markPar(wpseTabs);
      break;
    }
    case ipropDefTab:
      if (!MergeMode && !Header->LoadOptions.Contains(loIgnoreDefaultTabstop) && param > 0)
        Header->SetTabDefault(param);
      break;
    case ipropBox:
    case ipropBrdrT:
    case ipropBrdrL:
    case ipropBrdrB:
    case ipropBrdrR:
    case ipropClBrdrT:
    case ipropClBrdrL:
    case ipropClBrdrB:
    case ipropClBrdrR:
    case ipropBrdrDb:
    case ipropBrdrDot:
    case ipropBrdrTabLin:
    case ipropBrdrHair:
    case ipropBrdrNone:
    case ipropBrdrBar: {
      const bool cell = FInRowDef && (prop == ipropClBrdrT || prop == ipropClBrdrL || prop == ipropClBrdrB ||
                                      prop == ipropClBrdrR || !FBorderStarted);
      TBorderType& lines = cell ? FCellPending.Border.Lines : tpl.Border.Lines;
      if (!cell && !FBorderStarted && prop != ipropBrdrDb && prop != ipropBrdrDot && prop != ipropBrdrHair) {
        lines = TBorderType();
        FBorderStarted = true;
        if (CurrentPar && CurrentPar->Prev && CurrentPar->Prev->Border.Lines.Contains(BlEnabled))
          CurrentPar->Prev->Border.Lines.Exclude(BlFinish);
      }
      switch (prop) {
        case ipropBox:
          lines += TBorderType{BlTop, BLBottom, BlLeft, BlRight};
          if (FBrdrBtw)
            lines.Include(BLBox);
          break;
        case ipropBrdrT:
        case ipropClBrdrT:
          lines.Include(BlTop);
          FBorderSide = 0;
          break;
        case ipropBrdrB:
        case ipropClBrdrB:
          lines.Include(BLBottom);
          FBorderSide = 1;
          break;
        case ipropBrdrL:
        case ipropClBrdrL:
          lines.Include(BlLeft);
          FBorderSide = 2;
          break;
        case ipropBrdrR:
        case ipropClBrdrR:
          lines.Include(BlRight);
          FBorderSide = 3;
          break;
        case ipropBrdrDb:
          lines.Include(BLDouble);
          break;
        case ipropBrdrDot:
          lines.Include(BLDot);
          break;
        case ipropBrdrTabLin:
          lines.Include(BlTabLines);
          break;
        case ipropBrdrHair:
          lines.Include(BLHair);
          break;
        case ipropBrdrBar:
          lines.Include(BLBar);
          break;
        default:
          lines -= TBorderType{BlTop, BLBottom, BlLeft, BlRight, BLBox};
          break;
      }
      lines.Include(BlEnabled);
      if (cell)
        lines.Include(BlFinish);
      else if (!inStyle && CurrentPar && FRds != rdsFootnote)
        CurrentPar->Border.Lines = lines;
      markPar(wpseBrdLines);
      break;
    }
    case ipropBrdrBtw:
      FBrdrBtw = true;
      break;
    case ipropBrdrW:
      if (FInRowDef) {
        FCellPending.Border.Width = ClampByte(param);
      } else {
        both([&](TParagraph& p) {
          p.Border.Width = ClampByte(param);
          if (param == 0 && (WPReaderEXOptions & 1))
            p.Border.Lines = TBorderType();
        });
        markPar(wpseBrdWidth);
      }
      break;
    case ipropBrSp:
      if (FInRowDef)
        FCellPending.Border.Spacing = ClampByte(param / 20);
      else
        both([&](TParagraph& p) { p.Border.Spacing = ClampByte(param / 20); });
      markPar(wpseBorderSpacing);
      break;
    case ipropBrdrCf: {
      const int index = MapColor(param);
      if (index < 0 || FBorderSide < 0)
        break;
      auto apply = [&](TParBorder& border) {
        if (Text->Use256Colors) {
          static const int slots[] = {0, 1, 2, 3};
          border.Colors[slots[FBorderSide]] = static_cast<uint8_t>(index);
        } else {
          uint8_t& byte = border.Colors[FBorderSide < 2 ? 0 : 1];
          byte = FBorderSide % 2 == 0 ? static_cast<uint8_t>((byte & 0xF0) | (index & 15))
                                      : static_cast<uint8_t>((byte & 0x0F) | ((index & 15) << 4));
        }
      };
      if (FInRowDef)
        apply(FCellPending.Border);
      else
        both([&](TParagraph& p) { apply(p.Border); });
      markPar(wpseBrdColor);
      break;
    }
    case ipropShading:
    case ipropClShdng: {
      const uint8_t shading = ClampByte(100 - std::clamp(param, 0, 10000) / 100);
      if (FInRowDef && prop == ipropClShdng) {
        FCellPending.Shading = shading;
      } else {
        both([&](TParagraph& p) {
          p.Shading = shading;
          p.Color = 0;
        });
        markPar(wpseShading);
      }
      break;
    }
    case ipropCbPat:
    case ipropCfPat:
    case ipropClCbPat:
    case ipropClCfPat: {
      const int index = MapColor(param);
      if (index < 0)
        break;
      const bool background = prop == ipropCbPat || prop == ipropClCbPat;
      auto apply = [&](uint8_t& color, uint8_t& shading) {
        if (Text->Use256Colors) {
          if (color == 0 || FWhite[color])
            color = static_cast<uint8_t>(index);
        } else if (background) {
          color = static_cast<uint8_t>((color & 0x0F) | ((index & 15) << 4));
        } else {
          color = static_cast<uint8_t>((color & 0xF0) | (index & 15));
        }
        if (shading == 0)
          shading = 100;
      };
      if (FInRowDef && (prop == ipropClCbPat || prop == ipropClCfPat)) {
        apply(FCellPending.Color, FCellPending.Shading);
      } else {
        both([&](TParagraph& p) { apply(p.Color, p.Shading); });
        markPar(wpseColor);
      }
      break;
    }
    case ipropTRowD:
      if (FRowDefOpen)
        HandOverRow();
      FCells.clear();
      FCellPending = TCellDef();
      FCellCounter = 0;
      FCellStart = 0;
      FRowLeft = 0;
      FRowGap = 0;
      FRowAlign = 0;
      FRowPad[0] = FRowPad[1] = -1;
      FRowPadUnit[0] = FRowPadUnit[1] = -1;
      FInRowDef = true;
      FRowDefOpen = true;
      FRowDefOfThisRow = true;
      if (FAnnouncedTable > 0) {
        FTableNr = FAnnouncedTable;
        FTableName = Text->TableList.GetAString(FAnnouncedTable);
        Text->TableList.GetLeftRight(FAnnouncedTable, FTblLeft, FTblRight);
        FAnnouncedGeometryTable = FAnnouncedTable;
        FAnnouncedTable = 0;
      } else if (FTableNr == 0 || !(FTableMode || (CurrentPar && CurrentPar->Prev &&
                                                    CurrentPar->Prev->Prop.Contains(paprIsTable) &&
                                                    CurrentPar->Prev->Cell &&
                                                    static_cast<int>(CurrentPar->Prev->Cell->TableNr) == FTableNr &&
                                                    CurrentPar->FirstLine->Length == 0))) {
        FTableNr = Text->TableList.Add(AnsiString(), AnsiString(), 0, 0, 0);
        FTableName.clear();
        FTblLeft = FTblRight = 0;
      }
      break;
    case ipropCellX:
      if (static_cast<int>(FCells.size()) < WPRTFMaxCells) {
        FCellPending.RightEdge = std::clamp(param, 0, MaxRowTwips);
        FCells.push_back(FCellPending);
      }
      FCellPending = TCellDef();
      break;
    case ipropClMrg:
      FCellPending.Merged = true;
      break;
    case ipropTrLeft:
      FRowLeft = std::clamp(param, -MaxRowTwips, MaxRowTwips);
      break;
    case ipropTrGaph:
      FRowGap = std::max(param, 0);
      break;
    case ipropClPad:
    case ipropClPadF:
    case ipropTrPadd:
    case ipropTrPaddF: {
      const int side = keyword.ends_with('r') ? 1 : 0;
      const bool unit = prop == ipropClPadF || prop == ipropTrPaddF;
      const bool row = prop == ipropTrPadd || prop == ipropTrPaddF;
      int& target = row ? (unit ? FRowPadUnit[side] : FRowPad[side])
                        : (unit ? FCellPending.PadUnit[side] : FCellPending.Pad[side]);
      target = std::clamp(param, 0, unit ? 255 : 31680);
      break;
    }
    case ipropClVMerge:
      FCellPending.VertMerge = static_cast<TWPCellVertMerge>(param);
      break;
    case ipropPageBB:
      // A paragraph that starts a page, as one after "page".
      if (!inStyle && param != 0 && CurrentPar && !FTableMode && (FRds == rdsNorm || FRds == rdsShprslt))
        CurrentPar->Prop.Include(paprNewPage);
      break;
    case ipropTrQc:
      FRowAlign = 1;
      break;
    case ipropTrQr:
      FRowAlign = 2;
      break;
    case ipropClVertAlC:
      FCellPending.VertCenter = true;
      break;
    case ipropClVertAlB:
      FCellPending.VertBottom = true;
      break;
    case ipropTblLeft:
      FAnnouncedLeft = param;
      break;
    case ipropTblRight:
      FAnnouncedRight = param;
      break;
    case ipropWPCellFrm:
      if (CurrentPar) {
        if (!CurrentPar->Cell)
          CurrentPar->Cell = new TWPCell();
        CurrentPar->Cell->Format = static_cast<uint32_t>(param);
      }
      break;
    case ipropInTbl:
      if (inStyle || FRds == rdsFootnote || !CurrentPar)
        break;
      // A row without its own "\trowd" after a paragraph outside the table starts a new table,
      // as "\trowd" there does.
      if (FTableNr == 0 || (!FTableMode && !FRowDefOfThisRow && !InTableNr(CurrentPar, FTableNr) &&
                            !InTableNr(CurrentPar->Prev, FTableNr))) {
        FTableNr = Text->TableList.Add(AnsiString(), AnsiString(), 0, 0, 0);
        FTableName.clear();
        FTblLeft = FTblRight = 0;
      }
      FTableMode = true;
      FInRowDef = false;
      if (!CurrentPar->Cell)
        CurrentPar->Cell = new TWPCell();
      CurrentPar->Cell->TableNr = static_cast<uint32_t>(FTableNr);
      CurrentPar->Prop.Include(paprIsTable);
      if (FCellCounter < static_cast<int>(FCells.size())) {
        const TCellDef& def = FCells[static_cast<size_t>(FCellCounter)];
        CurrentPar->Border = def.Border;
        CurrentPar->Color = def.Color;
        CurrentPar->Shading = def.Color && def.Shading == 0 ? 100 : def.Shading;
        if (def.VertCenter)
          CurrentPar->Prop.Include(paprVertAlCenter);
        if (def.VertBottom)
          CurrentPar->Prop.Include(paprVertAlBottom);
      }
      break;
    case ipropCell:
      if (inStyle || FRds == rdsFootnote)
        break;
      if (!FTableMode && !CurrentPar->Prop.Contains(paprIsTable))
        ApplyPropChange("intbl", ipropInTbl, 0);
      // The end of a cell merged into its predecessor is consumed: the text runs on in that cell.
      if (FCellCounter < static_cast<int>(FCells.size()) && FCells[static_cast<size_t>(FCellCounter)].Merged) {
        CompleteCell();  // widens the cell before
        break;
      }
      EndCell();
      break;
    case ipropRow:
      // A cell that holds text when its row ends is the row's last, though no "\cell" ended it.
      if (CurrentPar && CurrentPar->Prop.Contains(paprIsTable) &&
          (CurrentPar->FirstLine->Length > 0 || CurrentPar->FirstLine->Next))
        EndOpenCell();
      EndRow();
      break;
    case ipropPar:
      if (inStyle || FRds == rdsFootnote)
        break;
      if (FNestRowEnded) {
        // The flat alternative of a nested row that has already ended its line.
        FNestRowEnded = false;
        break;
      }
      FNestCellPending = false;
      if (FTableMode) {
        ecPrintChar(1010);
        break;
      }
      EndParagraph(false);
      break;
    case ipropPage:
    case ipropSect:
      if (inStyle || FRds == rdsFootnote || !CurrentPar)
        break;
      if (CurrentPar->FirstLine->Length == 0 && !CurrentPar->FirstLine->Next)
        CurrentPar->Prop.Include(paprNewPage);
      else
        EndParagraph(true);
      if (prop == ipropSect && FRds == rdsNorm && !FBody.Active)
        StartSection();
      break;
    case ipropPaperW:
    case ipropPaperH: {
      // With the exchange switch each word fills the other slot (swapping the two after every word
      // would swap the first value back out with the second).
      const bool width = (prop == ipropPaperW) != ((WPReaderEXOptions & 4) != 0);
      (width ? FSection.PaperW : FSection.PaperH) = std::clamp(param, 1, 0x7FFF * 4);
      break;
    }
    case ipropMargL:
      FSection.MargL = std::clamp(param, 0, 0x7FFF * 4);
      break;
    case ipropMargR:
      FSection.MargR = std::clamp(param, 0, 0x7FFF * 4);
      break;
    case ipropMargT:
      FSection.MargT = std::clamp(param, 0, 0x7FFF * 4);
      break;
    case ipropMargB:
      FSection.MargB = std::clamp(param, 0, 0x7FFF * 4);
      break;
    case ipropMargH:
      FSection.MargH = std::clamp(param, 0, 0x7FFF * 4);
      break;
    case ipropMargF:
      FSection.MargF = std::clamp(param, 0, 0x7FFF * 4);
      break;
    case ipropLandscape:
      FSection.Landscape = true;
      break;
    case ipropTitlePg:
      FTitlePg = true;
      break;
    case ipropFacingP:
      FFacingP = true;
      break;
    case ipropMargMirror:
      FMargMirror = true;
      break;
    case ipropWPSpecialHF:
      FSpecialHF = true;
      break;
    case ipropWPPrHeadFoot:
      if (Header->LoadOptions.Contains(loPrintHeaderFooterParameter) && param >= wprNever &&
          param <= wprOnlyOnFirstPage)
        Text->PrintHeaderFooter = static_cast<TWPPrintHeaderFooter>(param);
      break;
    case ipropStyle:
      if (inStyle) {
        FStyleDef->Number = param;
        FStyleDef->Type = sdParagraph;
      } else if (FRds != rdsFootnote && CurrentPar) {
        ApplyStyleValues(param);
      }
      break;
    case ipropCs:
    case ipropDs:
      if (inStyle) {
        FStyleDef->Number = param;
        FStyleDef->Type = prop == ipropCs ? sdChar : sdSection;
      }
      break;
    case ipropSBasedOn:
      if (inStyle)
        FStyleDef->BasedOn = param;
      break;
    case ipropSNext:
      if (inStyle)
        FStyleDef->Next = param;
      break;
    case ipropAutoUpd:
      if (inStyle)
        FStyleDef->AutoUpdate = true;
      break;
    case ipropSHidden:
      if (inStyle)
        FStyleDef->Hidden = true;
      break;
    case ipropAdditive:
      if (inStyle)
        FStyleDef->Additive = true;
      break;
    case ipropFn:
      break;
    case ipropFCharset:
      if (FRds == rdsFontTbl)
        FDefCharset = std::clamp(param, 0, MacWordRomanCharset);
      break;
    case ipropFontFamily:
      if (FRds == rdsFontTbl)
        FDefPitchAndFamily = static_cast<uint8_t>((FDefPitchAndFamily & 0x0F) | (param & 0xF0));
      break;
    case ipropFontPitch:
      if (FRds == rdsFontTbl && param >= 0 && param <= 2)
        FDefPitchAndFamily = static_cast<uint8_t>((FDefPitchAndFamily & 0xF0) | param);
      break;
    case ipropRed:
      FRed = std::clamp(param, 0, 255);
      break;
    case ipropGreen:
      FGreen = std::clamp(param, 0, 255);
      break;
    case ipropBlue:
      FBlue = std::clamp(param, 0, 255);
      break;
    case ipropToc:
      // An outline mark belongs to the paragraph it stands in.
      if (inStyle)
        tpl.Prop.Include(paprIsOutline);
      else if (CurrentPar && FRds != rdsFootnote)
        CurrentPar->Prop.Include(paprIsOutline);
      markPar(wpseIsOutline);
      break;
    case ipropParID:
      if (CurrentPar && !inStyle && FRds != rdsFootnote)
        CurrentPar->ParID = param;
      break;
    case ipropWPParHide:
      if (CurrentPar && !inStyle)
        CurrentPar->Prop.Include(paprHidden);
      break;
    case ipropWPParNoWrap:
      if (CurrentPar && !inStyle)
        CurrentPar->Prop.Include(paprNoWordWrap);
      break;
    case ipropWPParFlag:
      if (CurrentPar && !inStyle) {
        static const TOneParProp flags[] = {paprIgnoreParagraphLines, paprIgnoreParagraphLines, parIsProtected,
                                            paprIsMergeCommandStart, paprIsMergeCommandEnd};
        CurrentPar->Prop.Include(flags[std::clamp(param, 0, 4)]);
      }
      break;
    case ipropWPLevel:
      if (CurrentPar && !inStyle)
        CurrentPar->OutlineLevel = param;
      break;
    case ipropWPFormatted:
      break;
    case ipropWPLin:
    case ipropWPNPage:
      break;
    case ipropWPSNr:
      if (!WPDontLoadNumbers) {
        // The style's own level comes with it: a level of a list numbers at that level, a simple
        // style at none; a number that names no style of the text is no numbering.
        const TWPRTFNumberingStyle* style =
            param > 0 && param <= 32767 ? Text->NumberStyles().FindNumberStyle(param, 0) : nullptr;
        const int level = style && style->Group > 0 && style->LevelInGroup >= 1 && style->LevelInGroup <= 9
                              ? style->LevelInGroup
                              : 0;
        both([&](TParagraph& p) {
          p.NumberStyle = style ? static_cast<int16_t>(param) : int16_t{0};
          p.NumberLevel = static_cast<uint8_t>(level);
        });
      }
      break;
    case ipropWPNr:
      FNoStore = true;
      break;
    case ipropPnLvl:
      FNum.Level = param;
      break;
    case ipropPnLvlCont:
      FNum.Continues = true;
      break;
    case ipropPnType:
    case ipropLevelNfc: {
      TWPNumberStyle style = wp_1;
      if (prop == ipropPnType) {
        static const TWPNumberStyle types[] = {wp_1, wp_bullet, wp_1, wp_lg_a, wp_a, wp_lg_i, wp_i};
        style = types[std::clamp(param, 0, 6)];
      } else {
        switch (param) {
          case 1: style = wp_lg_i; break;
          case 2: style = wp_i; break;
          case 3: style = wp_lg_a; break;
          case 4: style = wp_a; break;
          case 23: style = wp_bullet; break;
          default: style = wp_1; break;
        }
        FNum.NoNumber = param == 255;
      }
      FNum.Style = style;
      break;
    }
    case ipropPnIndent:
    case ipropLevelIndent:
      FNum.Indent = param;
      break;
    case ipropPnF:
      FNum.Font = param >= 0 ? MapFont(param) : -1;
      break;
    case ipropPnFs:
      FNum.Size = param / 2;
      break;
    case ipropPnPrev:
      FNum.UsePrev = param != 0;
      break;
    case ipropLevelPrev:
      // A list level that shows the number of the level above it, as "\pnprev" does.
      if (FRds == rdsListLevel)
        FNum.UsePrev = param != 0;
      break;
    case ipropPnStart:
      FNum.Start = param;
      FNum.StartSet = true;
      // A restart is the paragraph's own (a style's in a style sheet): the paragraphs read after it
      // count on rather than start again. In a paragraph's numbering group the group's end decides
      // whether it restarts the paragraph.
      if (CurrentPar && (param > 1 || CurrentPar->NumberStyle != 0) && !FNum.SecLvl && (inStyle || !FNum.Active)) {
        if (inStyle)
          tpl.NumberStart = ClampInt16(param);
        else if (FRds != rdsFootnote) {
          CurrentPar->NumberStart = ClampInt16(param);
          FParWordsSincePar = true;
        }
      }
      break;
    case ipropListSimple:
      if (FRds == rdsList && param != 0 && !FListSimple) {
        FListSimple = true;
        ++FSimpleLists;
      }
      break;
    case ipropListId:
      if (FRds == rdsList || FRds == rdsListLevel) {
        FListId = param;
        if (FSimpleListIndex >= 0)
          FSimpleListIds[static_cast<size_t>(FSimpleListIndex)].first = param;
        for (TWPRTFNumberingStyle* s : FListStyles)
          FStyleListIds[s] = param;
      } else if (FRds == rdsListOverride) {
        if (static_cast<int>(FOverrides.size()) < WPRTFMaxOverrides)
          FOverrides.push_back(param);
      }
      break;
    case ipropLevelId:
      break;
    case ipropLs:
    case ipropIlvl: {
      if (FNum.Active || Header->LoadOptions.Contains(loOnlyListText) || inStyle)
        break;
      // "ls" and "ilvl" come in either order: the pair selects the style once both are known.
      if (prop == ipropLs)
        FOverride = param >= 1 && param <= static_cast<int>(FOverrides.size()) ? param : 0;
      else
        FIlvl = std::clamp(param, 0, 8);
      if (FOverride <= 0)
        break;
      const int id = FOverrides[static_cast<size_t>(FOverride - 1)];
      const int level = FIlvl + 1;
      const auto simple = std::find_if(FSimpleListIds.begin(), FSimpleListIds.end(),
                                       [id](const std::pair<int, int>& entry) { return entry.first == id; });
      if (simple != FSimpleListIds.end()) {
        // The old numbering words written beside it have already numbered the paragraph; a number
        // it only took over from the paragraph before does not count.
        if (CurrentPar && CurrentPar->NumberStyle != 0 && FParNumberedByGroup == CurrentPar)
          break;
        const int number = simple->second;
        both([&](TParagraph& p) {
          p.NumberStyle = ClampInt16(number);
          p.NumberLevel = 0;
        });
        break;
      }
      for (const auto& [style, listId] : FStyleListIds) {
        if (listId == id && style->LevelInGroup == level) {
          const int number = style->Number;
          both([&](TParagraph& p) {
            p.NumberStyle = ClampInt16(number);
            p.NumberLevel = static_cast<uint8_t>(level);
          });
          break;
        }
      }
      break;
    }
    case ipropChField:
      {
        static const char* names[] = {"DATE", "DATE", "DATE", "DATE", "TIME", "PAGE"};
        FFieldInst = names[std::clamp(param, 0, 5)];
        FFieldAttr = Attr;
        CreateField();
      }
      break;
    case ipropInsPnt:
      if (param <= 0) {
        Attr.Style.Exclude(afsIsInsertpoint);
        FOpenInsertPoint = 0;
        break;
      }
      {
        const AnsiString name = "TAG" + IntToStr(param);
        int number = Text->InsertpointList.FindString(name);
        if (number <= 0)
          number = Text->InsertpointList.Add(name, AnsiString(), AnsiString(), 0);
        TAttr a = Attr;
        a.Style.Include(afsIsInsertpoint);
        a.Style.Exclude(afsAutomatic);
        a.Reference = static_cast<uint32_t>(number);
        if (CurrentLine) {
          StoreRaw('%', a);
          FInsPntCharNext = true;
        }
      }
      break;
    case ipropWPFnNr:
      if (FFootnoteNr > 0)
        Text->FootnoteList.SetItemNumber(FFootnoteNr, param);
      break;
    case ipropPPar:
      FPicture.Anchor = param == 2 ? wpotPage : wpotPar;
      break;
    case ipropRelX:
      FPicture.RelX = param;
      break;
    case ipropRelY:
      FPicture.RelY = param;
      break;
    case ipropPicWrap:
      FPicture.Wrap = std::clamp(param, 0, 3);
      break;
    case ipropPicType:
      FPicture.Type = static_cast<TReadPictureTyp>(std::clamp(param, 0, static_cast<int>(rpMacPict)));
      break;
    case ipropWMetafile:
      FPicture.Type = rpWMetafile;
      FPicture.MapMode = param;
      if (FPicture.Data && FPicture.Data->Size() == 0) {
        static const uint8_t zeros[22] = {};
        FPicture.Data->Write(zeros, 22);
      }
      break;
    case ipropPicW:
      FPicture.PicW = param;
      break;
    case ipropPicH:
      FPicture.PicH = param;
      break;
    case ipropPicWGoal:
      FPicture.GoalW = param;
      break;
    case ipropPicHGoal:
      FPicture.GoalH = param;
      break;
    case ipropPicScaleX:
      FPicture.ScaleX = param;
      break;
    case ipropPicScaleY:
      FPicture.ScaleY = param;
      break;
    case ipropWbmBitsPixel:
      FPicture.BitsPixel = param;
      break;
    case ipropWbmPlanes:
      FPicture.Planes = param;
      break;
    case ipropWbmWidthBytes:
      FPicture.WidthBytes = param;
      break;
    case ipropPropType:
      FPropType = param;
      break;
    case ipropUnicode:
      return StoreUnicode(param);
    case ipropUc:
      FUc = std::clamp(param, 0, 255);
      break;
    case ipropAnsiCpg:
      FDocCodePage = param;
      break;
    case ipropChFtn: {
      // The running number stands in for the footnote that follows. A mark is one character, so
      // from footnote 10 on the leading digits are plain text before it. In the footnote's own
      // text the word is the mark's own occurrence there: it is dropped, and the text's first
      // character is kept even where it is the mark's character.
      if (FRds == rdsFootnote && FFootnoteText.empty())
        FFootnoteMarkDropped = true;
      if (inStyle || FRds == rdsFootnote || ecInRDSState(rdsFootnote))
        break;
      const AnsiString number = IntToStr(++FFootnoteRunning);
      for (char digit : number)
        if (int r = ParseTextByte(digit))
          return r;
      FAutoMarkLine = FLastLine;
      FAutoMarkPos = FLastPos;
      break;
    }
    case ipropNestCell:
      if (!inStyle && FRds != rdsFootnote)
        FNestCellPending = true;
      break;
    case ipropNestRow:
      if (inStyle || FRds == rdsFootnote || FNestRowEnded)
        break;
      ApplyPropChange("par", ipropPar, 0);
      FNestRowEnded = true;
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace ampwise
