// Bar-code encoders: geometry, drawing and the six symbologies.
#include "report/output/RpBars.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "report/output/RpDefine.h"

namespace ampwise {

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
int DigitValue(char ch) { return ch - '0'; }
// char may be signed, so a text byte such as 241 could compare as -15; going through uint8_t keeps
// the range tests and table indexes right.
uint8_t Byte(char ch) { return static_cast<uint8_t>(ch); }

// Interleaved 2 of 5 by digit value, 1 narrow, 2 wide.
constexpr std::array<std::string_view, 10> TwoOfFivePatterns = {
    "11221", "21112", "12112", "22111", "11212", "21211", "12211", "11122", "21121", "12121"};

// Code 39: the basic characters in check-value order, their patterns (1 narrow, 2 wide, bar
// first), and the start/stop character.
constexpr std::string_view Code39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// An entry sits at the index its character has in Code39Chars, so both tables must keep the same
// order. Three of the nine elements are wide, which GetWidth counts on.
constexpr std::array<std::string_view, 43> Code39Patterns = {
    "111221211", "211211112", "112211112", "212211111", "111221112", "211221111", "112221111",
    "111211212", "211211211", "112211211", "211112112", "112112112", "212112111", "111122112",
    "211122111", "112122111", "111112212", "211112211", "112112211", "111122211", "211111122",
    "112111122", "212111121", "111121122", "211121121", "112121121", "111111222", "211111221",
    "112111221", "111121221", "221111112", "122111112", "222111111", "121121112", "221121111",
    "122121111", "121111212", "221111211", "122111211", "121212111", "121211121", "121112121",
    "111212121"};
constexpr std::string_view Code39StartStop = "121121211";

// Code 39 full ASCII: the basic characters for each code 0 to 127.
constexpr std::array<std::string_view, 128> Code39FullAscii = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "-",  ".",  "/O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T"};

// Code 128 symbol patterns (module widths, bar first) for values 0 to 102, the start symbols A, B
// and C (103 to 105) and the stop symbol (106).
constexpr std::array<std::string_view, 107> Code128Patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
// CheckValue and PrintBars add the code page to this value to get the start symbol, so cpCodeA,
// cpCodeB and cpCodeC have to be numbered 0, 1 and 2.
constexpr int Code128StartA = 103;
constexpr int Code128Stop = 106;

// The reserved text bytes of Code 128.
constexpr uint8_t Fnc1 = 241;
constexpr uint8_t Fnc2 = 242;
constexpr uint8_t Fnc3 = 243;
constexpr uint8_t Fnc4 = 244;
constexpr uint8_t CodeA = 245;
constexpr uint8_t CodeB = 246;
constexpr uint8_t CodeC = 247;
constexpr uint8_t Shift = 248;

// Symbol values shared by sets A and B.
constexpr uint8_t ValueShift = 98;
constexpr uint8_t ValueCodeC = 99;
// In set B the value 100 means FNC4 instead, as 101 does in set A, so EncodeFrom checks the set in
// force before it takes either as a switch.
constexpr uint8_t ValueCodeB = 100;  // in sets A and C
constexpr uint8_t ValueCodeA = 101;  // in sets B and C
constexpr uint8_t ValueFnc1 = 102;

// The set-A value of a text byte, -1 when set A has none.
int SetAValue(uint8_t ch)
{
  if (ch >= 32 && ch <= 95)
    return ch - 32;
  // In set A the control characters come after the printable ones: byte 10 becomes 74. Bytes 96 to
  // 127 end at -1 and need set B.
  if (ch < 32)
    return ch + 64;
  switch (ch) {
  case Fnc3: return 96;
  case Fnc2: return 97;
  case Shift: return ValueShift;
  case CodeC: return ValueCodeC;
  case CodeB: return 100;
  case Fnc4: return 101;
  case Fnc1: return ValueFnc1;
  default: return -1;
  }
}

// The set-B value of a text byte, -1 when set B has none.
int SetBValue(uint8_t ch)
{
  if (ch >= 32 && ch <= 127)
    return ch - 32;
  switch (ch) {
  case Fnc3: return 96;
  case Fnc2: return 97;
  case Shift: return ValueShift;
  case CodeC: return ValueCodeC;
  case Fnc4: return 100;
  case CodeA: return 101;
  case Fnc1: return ValueFnc1;
  default: return -1;
  }
}

// UPC/EAN left-hand odd-parity widths by digit value, space first.
constexpr std::array<std::string_view, 10> UPCPatterns = {
    "3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112"};
// EAN-13 parity of the six left digits by the first digit: L as listed, G reversed.
constexpr std::array<std::string_view, 10> EANParity = {
    "LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG", "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// POSTNET by digit value: 2 tall bar, 1 short bar, 0 space.
constexpr std::array<std::string_view, 10> PostNetPatterns = {
    "2020101010", "1010102020", "1010201020", "1010202010", "1020101020",
    "1020102010", "1020201010", "2010101020", "2010102010", "2010201010"};
// The fixed POSTNET space, an inch value.
constexpr double PostNetSpaceWidth = 0.0254;

// The check digit of weighted digit sums: (10 - sum mod 10) mod 10.
char CheckDigit(int sum) { return static_cast<char>('0' + (10 - sum % 10) % 10); }

}  // namespace

// ---- TRPBarsBase --------------------------------------------------------------------------------

TRPBarsBase::TRPBarsBase(TBaseReport* report) : FReport(report)
{
  if (FReport) {
    SetLeft(FReport->GetXPos());
    FTop = FReport->GetYPos();
  } else {
    SetLeft(0.0);
  }
}

TRPBarsBase::~TRPBarsBase() = default;

// Drops the characters that the symbology's IsValidChar refuses instead of failing, so the
// encoders can index their tables by what is left. The result may be empty.
void TRPBarsBase::SetText(const AnsiString& value)
{
  AnsiString text;
  text.reserve(value.size());
  for (char ch : value)
    if (IsValidChar(ch))
      text += ch;
  FText = std::move(text);
}

// The direction in which the code runs, on page X for Rot0 and Rot180 and on page Y for Rot90 and
// Rot270. At Rot90 it is -1: the code runs towards smaller Y.
double TRPBarsBase::AlongSign() const
{
  return FBarCodeRotation == Rot0 || FBarCodeRotation == Rot270 ? 1.0 : -1.0;
}

// The direction from the top of the bars to their bottom, on the page axis that AlongSign does not
// use.
double TRPBarsBase::AcrossSign() const
{
  return FBarCodeRotation == Rot0 || FBarCodeRotation == Rot90 ? 1.0 : -1.0;
}

// Measured anew from the report's current font at each call, so the edges computed from it move
// when the font size changes. It also resets the report's line height.
double TRPBarsBase::GetReadableHeight()
{
  if (!FReport || !FPrintReadable)
    return 0.0;
  FReport->ResetLineHeight();
  return FReport->GetLineHeight();
}

// Left is where the code starts in its own direction, not the smaller page coordinate. With the
// anchor 5, pjRight and a width of 2 it is 3 at Rot0 but 7 at Rot180.
double TRPBarsBase::GetLeft()
{
  switch (FBarCodeJustify) {
  case pjRight: return FAnchor - AlongSign() * GetWidth();
  case pjCenter: return FAnchor - AlongSign() * GetWidth() / 2.0;
  default: return FAnchor;
  }
}

double TRPBarsBase::GetRight()
{
  switch (FBarCodeJustify) {
  case pjRight: return FAnchor;
  case pjCenter: return FAnchor + AlongSign() * GetWidth() / 2.0;
  default: return FAnchor + AlongSign() * GetWidth();
  }
}

double TRPBarsBase::GetCenter()
{
  switch (FBarCodeJustify) {
  case pjCenter: return FAnchor;
  case pjRight: return FAnchor - AlongSign() * GetWidth() / 2.0;
  default: return FAnchor + AlongSign() * GetWidth() / 2.0;
  }
}

// Stores the edge and which edge it is, not a converted position. The width is applied when an
// edge is read, so a later change of text or bar width leaves the edge set here in place.
void TRPBarsBase::SetLeft(double value)
{
  FAnchor = value;
  FBarCodeJustify = pjLeft;
}

void TRPBarsBase::SetRight(double value)
{
  FAnchor = value;
  FBarCodeJustify = pjRight;
}

void TRPBarsBase::SetCenter(double value)
{
  FAnchor = value;
  FBarCodeJustify = pjCenter;
}

double TRPBarsBase::GetBarTop()
{
  return FPrintTop ? FTop + AcrossSign() * GetReadableHeight() : FTop;
}

void TRPBarsBase::SetBarTop(double value)
{
  FTop = FPrintTop ? value - GetReadableHeight() : value;
}

double TRPBarsBase::GetBarBottom()
{
  return GetBarTop() + AcrossSign() * FBarHeight;
}

double TRPBarsBase::GetBottom()
{
  return FTop + AcrossSign() * (FBarHeight + GetReadableHeight());
}

void TRPBarsBase::SetBottom(double value)
{
  FTop = value - FBarHeight - GetReadableHeight();
}

// Decides for the drawing about to start whether the bars go to the handlers or to the report. It
// must run before BeginDraw and DrawBar, which rely on FRedirected and use FReport without a test.
void TRPBarsBase::CheckReport()
{
  FRedirected = static_cast<bool>(OnDrawBar) || static_cast<bool>(OnDrawText);
  if (!FRedirected && !FReport)
    RaiseReportError(Translate("TBaseReport object not defined.  Printing Aborted."));
}

void TRPBarsBase::BeginDraw()
{
  TCanvas& canvas = FReport->GetCanvas();
  FSavedBrush = std::make_unique<TBrush>();
  FSavedBrush->Assign(&canvas.Brush());
  FSavedPen = std::make_unique<TPen>();
  FSavedPen->Assign(&canvas.Pen());
  FReport->SetBrush(clBlack, bsSolid, nullptr);
  FReport->SetPen(clBlack, psInsideFrame, 1, pmCopy);
}

void TRPBarsBase::EndDraw()
{
  // Moving the saved objects out first leaves both members empty, so a second call finds nothing
  // to restore.
  std::unique_ptr<TPen> pen = std::move(FSavedPen);
  std::unique_ptr<TBrush> brush = std::move(FSavedBrush);
  if (!FReport)
    return;
  TCanvas& canvas = FReport->GetCanvas();
  if (pen)
    canvas.Pen().Assign(pen.get());
  if (brush)
    canvas.Brush().Assign(brush.get());
}

// The frame around every PrintBars: the check, the pen and brush, and the start position, which
// DrawPattern then moves on. The position is worked out again at each call, so the same object can
// be printed repeatedly.
void TRPBarsBase::DrawCode(const std::function<void()>& draw)
{
  CheckReport();
  bool saving = !FRedirected;
  if (saving)
    BeginDraw();
  try {
    FDrawX = GetLeft();
    FDrawY = GetBarTop();
    draw();
  } catch (...) {
    // The report's pen and brush are put back before the exception goes on, or later drawing would
    // keep the black ones.
    if (saving)
      EndDraw();
    throw;
  }
  if (saving)
    EndDraw();
}

// Draws one bar or space per pattern character and leaves FDrawX at its end, so successive calls
// join up. Callers must choose startsWithBar to suit the element drawn last; two bars in a row
// would merge.
void TRPBarsBase::DrawPattern(const AnsiString& pattern, bool startsWithBar, bool trailingGap)
{
  double width = FBarWidth;
  double length = FBarHeight;
  double start = FDrawY;
  double along = AlongSign();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The sizes carry over from one element to the next: a GetBarSize that sets the width alone
    // keeps the full length and start given above.
    GetBarSize(pattern[i], width, length, start);
    // Elements alternate; i counts from 0 here, so even i is the first, third, ... element.
    bool bar = (i % 2 == 0) == startsWithBar;
    if (bar) {
      // FDrawX is the position along the code and start the one across it, so at Rot90 and Rot270
      // they change places as page X and Y.
      switch (FBarCodeRotation) {
      case Rot0: DrawBar(FDrawX, start, FDrawX + width, start + length); break;
      case Rot90: DrawBar(start, FDrawX, start + length, FDrawX - width); break;
      case Rot180: DrawBar(FDrawX, start, FDrawX - width, start - length); break;
      case Rot270: DrawBar(start, FDrawX, start - length, FDrawX + width); break;
      }
    }
    FDrawX += along * width;
  }
  if (trailingGap)
    FDrawX += along * FBarWidth;
}

void TRPBarsBase::DrawBar(double x1, double y1, double x2, double y2)
{
  // Returns before the report is touched, since it may be null here. The handler gets the exact
  // edges, without the pixel taken off below.
  if (FRedirected) {
    if (OnDrawBar)
      OnDrawBar(x1, y1, x2, y2);
    return;
  }
  // One device pixel short on the X2 side, towards the bar's inside whichever way the code runs.
  const double pixel = 1.0 / FReport->XDPI();
  FReport->Rectangle(x1, y1, x2 < x1 ? x2 + pixel : x2 - pixel, y2);
}

void TRPBarsBase::WithCodeRotation(const std::function<void()>& print)
{
  // Indexed by the rotation, so Rot0, Rot90, Rot180 and Rot270 have to be numbered 0 to 3.
  static constexpr std::array<int, 4> Degrees = {0, 90, 180, 270};
  int saved = FReport->FontRotation();
  FReport->SetFontRotation(Degrees[FBarCodeRotation]);
  try {
    print();
  } catch (...) {
    FReport->SetFontRotation(saved);
    throw;
  }
  FReport->SetFontRotation(saved);
}

// Takes code coordinates and gives them to the report as page X and Y: for upright and upside-down
// codes along is X, for the other two it is Y.
void TRPBarsBase::PrintTextAt(const AnsiString& text, double along, double across)
{
  if (FBarCodeRotation == Rot0 || FBarCodeRotation == Rot180) {
    FReport->SetYPos(across);
    FReport->PrintLeft(text, along);
  } else {
    FReport->SetYPos(along);
    FReport->PrintLeft(text, across);
  }
}

void TRPBarsBase::PrintJustified(const AnsiString& text, double along, double across, TPrintJustify justify)
{
  if (FBarCodeRotation == Rot0) {
    FReport->SetYPos(across);
    switch (justify) {
    case pjCenter: FReport->PrintCenter(text, along); break;
    case pjRight: FReport->PrintRight(text, along); break;
    default: FReport->PrintLeft(text, along); break;
    }
    return;
  }
  // For turned text the start is worked out here and the text printed from it. At Rot180 with
  // along 4, a text width of 1 and pjRight it starts at 5 and runs back to 4.
  double start = along;
  if (justify == pjCenter)
    start -= AlongSign() * FReport->TextWidth(text) / 2.0;
  else if (justify == pjRight)
    start -= AlongSign() * FReport->TextWidth(text);
  PrintTextAt(text, start, across);
}

void TRPBarsBase::PrintReadableText()
{
  if (FRedirected || !FPrintReadable || !FReport)
    return;
  AnsiString text = FText;
  if (FPrintChecksum)
    text += GetChecksum();
  // The Code 128 function and set characters are not shown.
  std::erase_if(text, [](char ch) { return Byte(ch) > 200; });
  WithCodeRotation([&] {
    double lineHeight = GetReadableHeight();
    double descent = FReport->GetDescentHeight();
    double across = AcrossSign();
    // The baseline lies a descent above the bars, or a line less its descent below them. At Rot0
    // with a line of 0.2 and a descent of 0.05, bars ending at 2 give 2.15, and bars starting at 1
    // with the text on top give 0.95.
    double baseline = FPrintTop ? GetBarTop() - across * descent : GetBarBottom() + across * (lineHeight - descent);
    switch (FTextJustify) {
    case pjCenter: PrintJustified(text, GetCenter(), baseline, pjCenter); break;
    case pjRight: PrintJustified(text, GetRight(), baseline, pjRight); break;
    default: PrintJustified(text, GetLeft(), baseline, pjLeft); break;
    }
  });
}

// ---- POSTNET ------------------------------------------------------------------------------------

TRPBarsPostNet::TRPBarsPostNet(TBaseReport* report) : TRPBarsBase(report)
{
  FBarWidth = 0.02;
  FBarHeight = 0.125;
  FCheckModulus = 10;
  FUseChecksum = true;
}

bool TRPBarsPostNet::IsValidChar(char ch) { return IsDigit(ch); }

void TRPBarsPostNet::SetText(const AnsiString& value)
{
  TRPBarsBase::SetText(value);
  // Cuts before it pads, so the stored text has 5 to 11 digits: "123" becomes "00123" and an empty
  // text "00000".
  if (FText.size() > 11)
    FText.resize(11);
  if (FText.size() < 5)
    FText.insert(0, 5 - FText.size(), '0');
}

double TRPBarsPostNet::GetWidth()
{
  double width = (10.0 * static_cast<double>(FText.size()) + 3.0) * FBarWidth;
  if (FUseChecksum)
    width += 10.0 * FBarWidth;
  return width;
}

AnsiString TRPBarsPostNet::GetCharPattern(char ch)
{
  return IsDigit(ch) ? AnsiString(PostNetPatterns[DigitValue(ch)]) : AnsiString();
}

// The plain digit sum filled up to a multiple of ten: "12345" adds up to 15 and gets 5, and a sum
// of 20 gets 0.
AnsiString TRPBarsPostNet::GetChecksum()
{
  int sum = 0;
  for (char ch : FText)
    sum += DigitValue(ch);
  return AnsiString(1, CheckDigit(sum));
}

void TRPBarsPostNet::GetBarSize(char element, double& width, double& length, double& start)
{
  switch (element) {
  case '0':
    width = PostNetSpaceWidth;
    break;
  // Length and start are set again because DrawPattern carries them over; after a short bar a tall
  // one would otherwise keep the short size.
  case '2':
    width = FBarWidth;
    length = FBarHeight;
    start = FDrawY;
    break;
  // With a height of 0.125 a short bar is 0.05 long and starts 0.075 from the top edge, measured
  // in the direction of AcrossSign.
  case '1':
    width = FBarWidth;
    length = 0.4 * FBarHeight;
    // Short bars end where the tall ones end.
    start = AcrossSign() > 0 ? FDrawY + FBarHeight - length : FDrawY - FBarHeight + length;
    break;
  default:
    break;
  }
}

AnsiString TRPBarsPostNet::GetCodeText()
{
  return FUseChecksum ? FText + GetChecksum() : FText;
}

void TRPBarsPostNet::PrintBars()
{
  DrawCode([this] {
    DrawPattern("20", true, false);
    for (char ch : GetCodeText())
      DrawPattern(GetCharPattern(ch), true, false);
    DrawPattern("2", true, false);
    PrintReadableText();
  });
}

// ---- Interleaved 2 of 5 -------------------------------------------------------------------------

TRPBars2of5::TRPBars2of5(TBaseReport* report) : TRPBarsBase(report)
{
  FWideFactor = 3.0;
  FCheckModulus = 10;
  FUseChecksum = false;
}

bool TRPBars2of5::IsValidChar(char ch) { return IsDigit(ch); }

double TRPBars2of5::GetWidth()
{
  int count = static_cast<int>(FText.size()) + (FUseChecksum ? 1 : 0);
  // Rounds up as GetCodeText does when it adds a leading zero. "123" without a check digit makes 2
  // pairs; with a wide factor of 3 that is 3 + 36 + 6 = 45 bar widths.
  int pairs = (count + 1) / 2;
  return (FWideFactor + (2.0 * FWideFactor + 3.0) * 2.0 * pairs + 6.0) * FBarWidth;
}

AnsiString TRPBars2of5::GetCharPattern(char ch)
{
  return IsDigit(ch) ? AnsiString(TwoOfFivePatterns[DigitValue(ch)]) : AnsiString();
}

// Counted from the end, because the check digit is appended there. For "123" the sum is 3 * (3 +
// 1) + 2 = 14, so the digit is 6.
AnsiString TRPBars2of5::GetChecksum()
{
  // Weight 3 for the last digit and every second one before it, 1 for the others.
  int odd = 0;
  int even = 0;
  size_t n = FText.size();
  for (size_t i = 0; i < n; ++i) {
    if ((n - 1 - i) % 2 == 0)
      odd += DigitValue(FText[i]);
    else
      even += DigitValue(FText[i]);
  }
  return AnsiString(1, CheckDigit(3 * odd + even));
}

void TRPBars2of5::GetBarSize(char element, double& width, double&, double&)
{
  width = element == '2' ? FBarWidth * FWideFactor : FBarWidth;
}

AnsiString TRPBars2of5::GetCodeText()
{
  // The check digit comes first and the zero after it, since it is the length with the check digit
  // that must be even. A zero in front does not alter the checksum.
  AnsiString text = FUseChecksum ? FText + GetChecksum() : FText;
  if (text.size() % 2 != 0)
    text.insert(0, 1, '0');
  return text;
}

void TRPBars2of5::PrintBars()
{
  DrawCode([this] {
    DrawPattern("1111", true, false);
    AnsiString text = GetCodeText();
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
      AnsiString first = GetCharPattern(text[i]);
      AnsiString second = GetCharPattern(text[i + 1]);
      AnsiString pair;
      // The first digit gives the bars and the second the spaces between them. "12" merges "21112"
      // and "12112" into "2112111122", which ends with a space, so the next pattern can start with
      // a bar.
      for (size_t e = 0; e < first.size() && e < second.size(); ++e) {
        pair += first[e];
        pair += second[e];
      }
      DrawPattern(pair, true, false);
    }
    DrawPattern("211", true, false);
    PrintReadableText();
  });
}

// ---- Code 39 ------------------------------------------------------------------------------------

TRPBarsCode39::TRPBarsCode39(TBaseReport* report) : TRPBarsBase(report)
{
  FWideFactor = 3.0;
  FCheckModulus = 43;
  FUseChecksum = false;
}

// Without the extended mode '*' is refused, as it would read as the start/stop character; in
// extended mode it is accepted and encoded as "/J".
bool TRPBarsCode39::IsValidChar(char ch)
{
  if (FExtended)
    return Byte(ch) <= 127;
  return Code39Chars.find(ch) != std::string_view::npos;
}

// A character becomes one or two basic ones, "a" for example "+A", so width and checksum have to
// be taken from the expanded text and not from FText.
AnsiString TRPBarsCode39::ExpandText(const AnsiString& text)
{
  AnsiString result;
  for (char ch : text)
    if (Byte(ch) <= 127)
      result += Code39FullAscii[Byte(ch)];
  return result;
}

AnsiString TRPBarsCode39::EncodedText() const
{
  return FExtended ? ExpandText(FText) : FText;
}

double TRPBarsCode39::GetWidth()
{
  double n = static_cast<double>(EncodedText().size());
  if (FUseChecksum)
    n += static_cast<double>(GetChecksum().size());
  // A character has three wide and six narrow elements; start and stop add two characters, and a
  // narrow gap stands between neighbours. One character at a wide factor of 3 takes 15 * 3 + 2 =
  // 47 bar widths.
  return (3.0 * FWideFactor + 6.0) * (n + 2.0) * FBarWidth + (n + 1.0) * FBarWidth;
}

AnsiString TRPBarsCode39::GetCharPattern(char ch)
{
  if (ch == '*')
    return AnsiString(Code39StartStop);
  size_t at = Code39Chars.find(ch);
  return at == std::string_view::npos ? AnsiString() : AnsiString(Code39Patterns[at]);
}

// Adds the positions in Code39Chars and takes the rest modulo 43. "AB" gives 10 + 11 = 21, which
// is "L"; an extended "a" is summed as "+A", 41 + 10 = 51, and gives "8".
AnsiString TRPBarsCode39::GetChecksum()
{
  size_t sum = 0;
  for (char ch : EncodedText()) {
    size_t at = Code39Chars.find(ch);
    if (at != std::string_view::npos)
      sum += at;
  }
  return AnsiString(1, Code39Chars[sum % Code39Chars.size()]);
}

void TRPBarsCode39::GetBarSize(char element, double& width, double&, double&)
{
  width = element == '2' ? FBarWidth * FWideFactor : FBarWidth;
}

AnsiString TRPBarsCode39::GetCodeText()
{
  AnsiString text = EncodedText();
  if (FUseChecksum)
    text += GetChecksum();
  return text;
}

void TRPBarsCode39::PrintBars()
{
  DrawCode([this] {
    DrawPattern(GetCharPattern('*'), true, true);
    for (char ch : GetCodeText())
      DrawPattern(GetCharPattern(ch), true, true);
    DrawPattern(GetCharPattern('*'), true, true);
    PrintReadableText();
  });
}

// ---- Code 128 -----------------------------------------------------------------------------------

TRPBarsCode128::TRPBarsCode128(TBaseReport* report) : TRPBarsBase(report)
{
  FCheckModulus = 103;
  FUseChecksum = true;
  FOptimize = true;
}

bool TRPBarsCode128::IsValidChar(char ch)
{
  uint8_t b = Byte(ch);
  return b <= 127 || (b >= Fnc1 && b <= Shift);
}

// Turns FText into symbol values, without start, check and stop symbols. The starting set is read
// from FTrialCodePage, which Encode must set beforehand. A limit above 0 ends the work once that
// many values exist, as the result can no longer be shorter than the best so far.
std::vector<uint8_t> TRPBarsCode128::EncodeFrom(size_t limit)
{
  std::vector<uint8_t> out;
  TCodePage128 set = FTrialCodePage;
  const AnsiString& text = FText;
  const size_t n = text.size();
  // The length of the run of digits from position i.
  auto digitRun = [&](size_t i) {
    size_t end = i;
    while (end < n && IsDigit(text[end]))
      ++end;
    return end - i;
  };
  auto push = [&](int value) { out.push_back(static_cast<uint8_t>(value)); };

  size_t i = 0;
  while (i < n) {
    if (limit > 0 && out.size() >= limit)
      break;
    uint8_t ch = Byte(text[i]);
    // When optimizing, the encoder picks the sets itself, so set and shift characters in the text
    // are passed over. The FNC characters are data and stay.
    if (FOptimize && ch >= CodeA && ch <= Shift) {
      ++i;
      continue;
    }
    if (FOptimize && set != cpCodeC) {
      // An odd run gives its first digit to the set in force and switches for the rest: "1234567"
      // from set B becomes 17, 99, 23, 45, 67.
      size_t run = digitRun(i);
      if (run >= 6 && run % 2 == 0) {
        push(ValueCodeC);
        set = cpCodeC;
      }
    }
    switch (set) {
    case cpCodeA:
    case cpCodeB: {
      bool inA = set == cpCodeA;
      // The set's own "switch to this set" character means nothing here.
      if (ch == (inA ? CodeA : CodeB)) {
        ++i;
        break;
      }
      int value = inA ? SetAValue(ch) : SetBValue(ch);
      ++i;
      if (value >= 0) {
        push(value);
        if (value == ValueShift) {
          // One character from the other set; the set in force stays.
          if (i < n) {
            // In set A a shift followed by "a" gives 98 and 65, and the character after that is
            // read in set A again.
            int shifted = inA ? SetBValue(Byte(text[i])) : SetAValue(Byte(text[i]));
            if (shifted >= 0)
              push(shifted);
            ++i;
          }
        } else if (value == ValueCodeC) {
          set = cpCodeC;
        } else if (inA && value == ValueCodeB) {
          set = cpCodeB;
        } else if (!inA && value == ValueCodeA) {
          set = cpCodeA;
        }
      } else {
        // The character exists only in the other set, so the switch goes out before it and stays
        // in force: "a" in set A gives 100, 65. The index has already moved on, so a byte that
        // neither set has is dropped without stalling the loop.
        int other = inA ? SetBValue(ch) : SetAValue(ch);
        if (other >= 0) {
          push(inA ? ValueCodeB : ValueCodeA);
          push(other);
          set = inA ? cpCodeB : cpCodeA;
        }
      }
      break;
    }
    case cpCodeC: {
      if (ch == CodeC) {
        ++i;
        break;
      }
      // Set C packs two digits into one value, "37" into 37. A single digit left over goes on to
      // the set B branch below.
      if (IsDigit(text[i]) && i + 1 < n && IsDigit(text[i + 1])) {
        push(10 * DigitValue(text[i]) + DigitValue(text[i + 1]));
        i += 2;
        break;
      }
      ++i;
      if (ch == Fnc1) {
        push(ValueFnc1);
        break;
      }
      if (ch == CodeA) {
        push(ValueCodeA);
        set = cpCodeA;
        break;
      }
      if (ch == CodeB) {
        push(ValueCodeB);
        set = cpCodeB;
        break;
      }
      TCodePage128 from;
      // Set B is tried first, which leaves the control characters to set A. In set C "a1234"
      // becomes 100, 65, 99, 12, 34; set is not touched when the switch back is sent, because it
      // still says C.
      if (int value = SetBValue(ch); value >= 0) {
        push(ValueCodeB);
        push(value);
        from = cpCodeB;
      } else if (int valueA = SetAValue(ch); valueA >= 0) {
        push(ValueCodeA);
        push(valueA);
        from = cpCodeA;
      } else {
        break;
      }
      // Back to set C at once when four digits follow.
      if (i + 4 <= n && std::all_of(text.begin() + static_cast<ptrdiff_t>(i),
                                    text.begin() + static_cast<ptrdiff_t>(i + 4), IsDigit))
        push(ValueCodeC);
      else
        set = from;
      break;
    }
    }
  }
  return out;
}

// Leaves the starting set in FChosenCodePage, and CheckValue and the start symbol depend on it, so
// both must be used after this call and with the values it returned.
std::vector<uint8_t> TRPBarsCode128::Encode()
{
  if (!FOptimize) {
    FTrialCodePage = FCodePage;
    std::vector<uint8_t> values = EncodeFrom(0);
    FChosenCodePage = FCodePage;
    return values;
  }
  FTrialCodePage = cpCodeA;
  std::vector<uint8_t> best = EncodeFrom(0);
  FChosenCodePage = cpCodeA;
  for (TCodePage128 page : {cpCodeB, cpCodeC}) {
    FTrialCodePage = page;
    std::vector<uint8_t> values = EncodeFrom(best.size());
    // A tie keeps the earlier set, so A wins over B and B over C. "12" takes two values from A or
    // B but one from C, and C is chosen.
    if (values.size() < best.size()) {
      best = std::move(values);
      FChosenCodePage = page;
    }
  }
  return best;
}

// The start symbol counts once and each value by its position from 1. For "12" in set C that is
// 105 + 1 * 12 = 117, and modulo 103 the check value is 14.
int TRPBarsCode128::CheckValue(const std::vector<uint8_t>& values) const
{
  long long sum = Code128StartA + FChosenCodePage;
  for (size_t i = 0; i < values.size(); ++i)
    sum += static_cast<long long>(i + 1) * values[i];
  return static_cast<int>(sum % 103);
}

AnsiString TRPBarsCode128::GetChecksum()
{
  std::vector<uint8_t> values = Encode();
  return AnsiString(1, static_cast<char>(CheckValue(values)));
}

double TRPBarsCode128::GetWidth()
{
  // A symbol is 11 bar widths wide. The 35 are the start and check symbols at 11 each and the stop
  // symbol at 13. Reading the width runs the encoder and so also sets FChosenCodePage.
  return (11.0 * static_cast<double>(Encode().size()) + 35.0) * FBarWidth;
}

AnsiString TRPBarsCode128::GetCharPattern(char ch)
{
  uint8_t value = Byte(ch);
  return value < Code128Patterns.size() ? AnsiString(Code128Patterns[value]) : AnsiString();
}

void TRPBarsCode128::GetBarSize(char element, double& width, double&, double&)
{
  width = DigitValue(element) * FBarWidth;
}

void TRPBarsCode128::PrintBars()
{
  DrawCode([this] {
    std::vector<uint8_t> values = Encode();
    DrawPattern(GetCharPattern(static_cast<char>(Code128StartA + FChosenCodePage)), true, false);
    for (uint8_t value : values)
      DrawPattern(GetCharPattern(static_cast<char>(value)), true, false);
    DrawPattern(GetCharPattern(static_cast<char>(CheckValue(values))), true, false);
    DrawPattern(GetCharPattern(static_cast<char>(Code128Stop)), true, false);
    PrintReadableText();
  });
}

// ---- UPC-A and EAN-13 ---------------------------------------------------------------------------

TRPBarsUPC::TRPBarsUPC(TBaseReport* report) : TRPBarsBase(report)
{
  FCheckModulus = 10;
  FUseChecksum = true;
  FDigitCount = 11;
}

bool TRPBarsUPC::IsValidChar(char ch) { return IsDigit(ch); }

void TRPBarsUPC::SetText(const AnsiString& value)
{
  TRPBarsBase::SetText(value);
  FText = Digits();
}

// Cuts to the digit count and pads with zeros in front: for 11 digits "123" becomes "00000000123".
// Callers use it instead of FText, so a text not yet set still yields the full number of digits
// that PrintBars indexes.
AnsiString TRPBarsUPC::Digits() const
{
  size_t count = static_cast<size_t>(std::max(FDigitCount, 0));
  AnsiString digits = FText.substr(0, count);
  digits.insert(0, count - digits.size(), '0');
  return digits;
}

// Ignores its argument: the check digit is the twelfth bar-coded digit and the layout has no form
// without it.
void TRPBarsUPC::SetUseChecksum(bool) { FUseChecksum = true; }

// Guards of 3, 5 and 3 modules and twelve digits of 7: 11 + 84 = 95, whatever the text.
double TRPBarsUPC::GetWidth() { return 95.0 * FBarWidth; }

AnsiString TRPBarsUPC::GetCharPattern(char ch)
{
  return IsDigit(ch) ? AnsiString(UPCPatterns[DigitValue(ch)]) : AnsiString();
}

AnsiString TRPBarsUPC::GetChecksum()
{
  AnsiString digits = Digits();
  int first = 0;
  // With twelve digits the first has weight 1 and the weights 3, 1, 3 begin after it.
  // "123456789012" gives 3 * 22 + 25 + 1 = 92 and the digit 8; the eleven digits "12345678901"
  // give 3 * 26 + 20 = 98 and 2.
  if (FDigitCount == 12 && !digits.empty()) {
    first = DigitValue(digits[0]);
    digits.erase(0, 1);
  }
  int odd = 0;
  int even = 0;
  for (size_t i = 0; i < digits.size(); ++i)
    (i % 2 == 0 ? odd : even) += DigitValue(digits[i]);
  return AnsiString(1, CheckDigit(3 * odd + even + first));
}

void TRPBarsUPC::GetBarSize(char element, double& width, double& length, double&)
{
  width = DigitValue(element) * FBarWidth;
  // Guard bars keep the full height, while digit bars end half a text line earlier to make room
  // for the digits. FGuardDrawing therefore has to be set before each group of patterns.
  length = FGuardDrawing || !FPrintReadable ? FBarHeight : FBarHeight - GetReadableHeight() / 2.0;
}

AnsiString TRPBarsUPC::GetCodeText() { return Digits() + GetChecksum(); }

void TRPBarsUPC::PrintBars()
{
  DrawCode([this] {
    AnsiString code = GetCodeText();
    std::string_view parity = EANParity[0];
    // The first EAN digit gets no bars of its own; it selects the parity of the next six, 5 for
    // example "LGGLLG". Removing it leaves twelve digits, as in UPC-A.
    if (FDigitCount == 12) {
      parity = EANParity[DigitValue(code[0])];
      code.erase(0, 1);
    }
    bool setFont = !FRedirected;
    double savedSize = setFont ? FReport->FontSize() : 0.0;
    if (setFont)
      FReport->SetFontSize(GetReadableFontSize());
    try {
      FGuardDrawing = true;
      DrawPattern("111", true, false);
      FGuardDrawing = false;
      for (size_t i = 0; i < 6; ++i) {
        AnsiString pattern = GetCharPattern(code[i]);
        if (parity[i] == 'G')
          std::reverse(pattern.begin(), pattern.end());
        DrawPattern(pattern, false, false);
      }
      FGuardDrawing = true;
      // Left digits start with a space and end with a bar, so the middle guard starts and ends
      // with a space. The right digits then start with a bar, using the same widths.
      DrawPattern("11111", false, false);
      FGuardDrawing = false;
      for (size_t i = 6; i < 12; ++i)
        DrawPattern(GetCharPattern(code[i]), true, false);
      FGuardDrawing = true;
      DrawPattern("111", true, false);
      // The test belongs here because the UPC and EAN versions of PrintReadableText do not make it
      // themselves.
      if (FPrintReadable)
        PrintReadableText();
    } catch (...) {
      if (setFont)
        FReport->SetFontSize(savedSize);
      throw;
    }
    if (setFont)
      FReport->SetFontSize(savedSize);
  });
}

// Tries sizes in steps of 0.1 until the sample fits into the 84 modules of the digits, and returns
// nine tenths of the size found: 9.7 gives 8.73. If nothing fits it falls back on the starting
// size. The report's font size is restored, so the caller has to set the result.
double TRPBarsUPC::FitFontSize(const AnsiString& sample)
{
  double startSize = FReport->FontSize();
  double size = startSize;
  while (GetWidth() - 11.0 * FBarWidth < FReport->TextWidth(sample)) {
    size -= 0.1;
    if (size <= 0.0) {
      size = startSize;
      break;
    }
    FReport->SetFontSize(size);
  }
  FReport->SetFontSize(startSize);
  return size * 0.9;
}

double TRPBarsUPC::GetReadableFontSize() { return FitFontSize("0000000000"); }

double TRPBarsUPC::DigitsBaseline(double rotatedDrop)
{
  FReport->ResetLineHeight();
  double lineHeight = FReport->GetLineHeight();
  // The text line starts half a line above the bar bottom, where the digit bars end. With the
  // bottom at 2, a line of 0.2 and a descent of 0.05 the baseline is 2.05.
  if (FBarCodeRotation == Rot0)
    return GetBarBottom() - lineHeight / 2.0 + lineHeight - FReport->GetDescentHeight();
  return GetBottom() - AcrossSign() * rotatedDrop * lineHeight;
}

// The centre is counted in modules from the left edge. The left digits cover modules 3 to 45 and
// the right ones 50 to 92, hence the 24 and 71 that the callers pass.
void TRPBarsUPC::PrintDigitGroup(const AnsiString& digits, double baseline, int centre, const AnsiString& sample)
{
  double module = FBarWidth;
  double start = GetLeft();
  if (FBarCodeRotation == Rot0) {
    PrintJustified(digits, start + centre * module, baseline, pjCenter);
    return;
  }
  // Goes from the group's first module and adds half the room the sample leaves in 42 modules.
  // Measuring the sample instead of the digits keeps the position the same for every number.
  double offset = (centre - 21) * module + (42.0 * module - FReport->TextWidth(sample)) / 2.0;
  PrintTextAt(digits, start + AlongSign() * offset, baseline);
}

void TRPBarsUPC::PrintReadableText()
{
  if (FRedirected || !FReport)
    return;
  AnsiString digits = Digits();
  AnsiString check = GetChecksum();
  WithCodeRotation([&] {
    // Taken before the font shrinks, so the small outer digits share the baseline of the two
    // groups. "12345678901" prints as 1, 23456, 78901 and the check digit 2.
    double baseline = DigitsBaseline(0.5);
    double module = FBarWidth;
    double along = AlongSign();
    double size = FReport->FontSize();
    try {
      FReport->SetFontSize(size * 2.0 / 3.0);
      PrintJustified(digits.substr(0, 1), GetLeft() - along * 2.0 * module, baseline, pjRight);
      FReport->SetFontSize(size);
      PrintDigitGroup(digits.substr(1, 5), baseline, 24, "00000");
      PrintDigitGroup(digits.substr(6, 5), baseline, 71, "00000");
      FReport->SetFontSize(size * 2.0 / 3.0);
      PrintJustified(check, GetRight() + along * 2.0 * module, baseline, pjLeft);
    } catch (...) {
      FReport->SetFontSize(size);
      throw;
    }
    FReport->SetFontSize(size);
  });
}

// The count set here replaces the 11 of the UPC constructor and also switches PrintBars and
// GetChecksum to their EAN branches.
TRPBarsEAN::TRPBarsEAN(TBaseReport* report) : TRPBarsUPC(report) { FDigitCount = 12; }

double TRPBarsEAN::GetReadableFontSize() { return FitFontSize("000000000000"); }

void TRPBarsEAN::PrintReadableText()
{
  if (FRedirected || !FReport)
    return;
  // Thirteen digits, with the check digit inside the right group: "1234567890128" prints as 1,
  // 234567 and 890128.
  AnsiString digits = Digits() + GetChecksum();
  WithCodeRotation([&] {
    double baseline = DigitsBaseline(2.0 / 3.0);
    PrintJustified(digits.substr(0, 1), GetLeft() - AlongSign() * 2.0 * FBarWidth, baseline, pjRight);
    PrintDigitGroup(digits.substr(1, 6), baseline, 24, "000000");
    PrintDigitGroup(digits.substr(7, 6), baseline, 71, "000000");
  });
}

}  // namespace ampwise
