// A laid-out text on a measuring canvas for the engine tests: Letter paper with 1-inch margins,
// Courier New 10 pt, and helpers that build paragraphs and read the lines back.
#pragma once

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "platform/graphics/Canvas.h"
#include "richtext/engine/WPRtfPA.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/engine/EditScript.h"
#include "support/RichTextChecker.h"

namespace ampwise::test {

// TText is the engine level under test (TWPRTFTextPaint or an editing engine).
template <class TText>
class BasicLayoutText {
public:
  explicit BasicLayoutText(TWPScreenResMode mode = rm1440, int zoom = 100, TComponent* owner = nullptr) : Text(owner)
  {
    TTextHeader& h = Text.Header();
    h.SetLogPageWidth(12240);
    h.SetLogPageHeight(15840);
    h.SetLeftMargin(1440);
    h.SetRightMargin(1440);
    h.SetTopMargin(1440);
    h.SetBottomMargin(1440);
    Courier = h.AddFontName("Courier New");
    Text.ActAttr.Font = static_cast<uint8_t>(Courier);
    Text.ActAttr.Size = 10;
    Text.FirstPar()->EndAttr = Text.ActAttr;
    Text.Zoom = zoom;
    Text.TWPRTFTextPaint::SetScreenResMode(mode);
    Text.SetCanvas(&Canvas);
    Text.UpdateResolution();
  }

  // Appends a paragraph (the first call fills the text's empty first paragraph).
  TParagraph* AddPar(std::string_view chars, const TAttr* attr = nullptr)
  {
    TAttr a = attr ? *attr : Text.ActAttr;
    TParagraph* par = Text.FirstPar();
    while (par->Next)
      par = par->Next;
    if (FUsed) {
      Text.NewParagraph(par, 0);
    }
    FUsed = true;
    par->EndAttr = a;
    TLine* line = par->FirstLine;
    size_t at = 0;
    bool first = true;
    do {
      const size_t chunk = std::min<size_t>(chars.size() - at, 60000);
      if (!first)
        Text.NewLine(line, static_cast<int>(chunk));
      else if (!Text.ReAllocLine(line, static_cast<int>(chunk) + 4))
        throw EWPEngineError("line");
      std::memcpy(line->Chars, chars.data() + at, chunk);
      line->Chars[chunk] = 0;
      line->Length = static_cast<uint16_t>(chunk);
      if (line->Attrs)
        std::fill(line->Attrs, line->Attrs + chunk + 1, a);
      at += chunk;
      first = false;
    } while (at < chars.size());
    par->Prop.Include(paprMustReformat);
    return par;
  }

  std::vector<std::string> Lines(const TParagraph* par) const
  {
    std::vector<std::string> out;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      out.emplace_back(l->Chars, l->Length);
    return out;
  }

  std::vector<int> LineLengths(const TParagraph* par) const
  {
    std::vector<int> out;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      out.push_back(l->Length);
    return out;
  }

  int PageStarts() const
  {
    int count = 1;
    for (const TParagraph* p = Text.FirstPar(); p; p = p->Next)
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        if (l->State.Contains(listAutoNewPage) || (l == p->FirstLine && p->Prop.Contains(paprNewPage) && p->Prev))
          ++count;
    return count;
  }

  // Structural checks every case runs at its end: the shared checker of the text, the selection
  // on lines of its paragraphs, y never decreasing.
  void Check() const
  {
    ASSERT_EQ(testing_support::CheckRichText(Text), "");
    int lastTop = INT_MIN;
    for (const TParagraph* p = Text.FirstPar(); p; p = p->Next) {
      ASSERT_NE(p->FirstLine, nullptr);
      for (const TLine* l = p->FirstLine; l; l = l->Next) {
        ASSERT_LT(l->Length, l->Capacity);
        ASSERT_EQ(l->Chars[l->Length], 0);
        if (!p->Prop.Contains(paprIsRightPar) && !p->Prop.Contains(paprIsLeftPar)) {
          ASSERT_GE(l->Top, lastTop);
        }
        if (!p->Prop.Contains(paprIsLeftPar))
          lastTop = l->Top;
      }
    }
    ASSERT_TRUE(edit_script::OnLineOf(Text.CPPar, Text.CPLine, Text.CPPosition));
    ASSERT_TRUE(edit_script::OnLineOf(Text.BlockStartPar, Text.BlockStartLine, Text.BlockStartPos));
    ASSERT_TRUE(edit_script::OnLineOf(Text.BlockEndPar, Text.BlockEndLine, Text.BlockEndPos));
  }

  // Appends a table row of cells with those widths (0: equal shares) and texts to the text.
  TParagraph* AddRow(const std::vector<int>& widths, const std::vector<std::string>& texts = {})
  {
    if (!Text.TableList.Current())
      Text.NewTable("", "", 16, 0, 0);
    std::vector<TParProps> props(widths.size());
    for (size_t i = 0; i < widths.size(); ++i) {
      props[i].CellWidth = widths[i];
      props[i].Text = i < texts.size() ? texts[i] : "";
      props[i].Prop.Attr = Text.ActAttr;
    }
    TParagraph* par = Text.FirstPar();
    while (par->Next)
      par = par->Next;
    if (!FUsed) {
      FUsed = true;
    } else if (!par->Prop.Contains(paprIsTable)) {
      Text.NewParagraph(par, 0);
      par->EndAttr = Text.ActAttr;
    }
    Text.FastAddTable(par, static_cast<int>(props.size()), props.data());
    return MoveToFirstCell(par);
  }
  TParagraph* MoveToFirstCell(TParagraph* cell) const
  {
    while (cell->Prop.Contains(paprIsRightPar) && cell->Prev)
      cell = cell->Prev;
    return cell;
  }

  // Table structure: neighbour flags paired, each cell's start the sum of the widths before it,
  // cells with definitions; empty when sound.
  std::string TableProblems() const { return edit_script::TableProblems(Text); }

  // The text as RTF.
  std::string Rtf() { return edit_script::SaveRtf(Text); }

  // Runs the action as one user action with undo and redo on: the checker passes after it, Undo
  // gives back the RTF before it and Redo the RTF after it.
  template <class Action>
  void ExpectUndoRestores(Action action)
  {
    Text.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
    Text.ReformatAll();
    Text.AlwaysNewUndolevel();
    const std::string before = Rtf();
    action();
    Text.ReformatAll();
    Check();
    EXPECT_EQ(TableProblems(), "");
    const std::string after = Rtf();
    Text.Undo();
    Text.ReformatAll();
    Check();
    EXPECT_EQ(TableProblems(), "");
    EXPECT_EQ(Rtf(), before);
    Text.Redo();
    Text.ReformatAll();
    Check();
    EXPECT_EQ(Rtf(), after);
  }

  TMeasureCanvas Canvas{96};
  TText Text{nullptr};
  int Courier = 0;

private:
  bool FUsed = false;
};

using LayoutText = BasicLayoutText<TWPRTFTextPaint>;
using InputText = BasicLayoutText<TWPRTFTextInput>;

// A laid-out text on a white ARGB32 image at 96 ppi.
struct PaintedText {
  explicit PaintedText(int zoom = 100, int width = 600, int height = 300)
      : Image(width, height, QImage::Format_ARGB32), Layout(rmNormal, zoom)
  {
    Image.fill(Qt::white);
    Canvas.SetPixelsPerInch(96);
    Layout.Text.SetCanvas(&Canvas);
    Layout.Text.UpdateResolution();
    Layout.Text.VisibleWidth = Image.width();
    Layout.Text.VisibleHeight = Image.height();
    Layout.Text.UpdateResolution();
  }
  void Layouted() { Layout.Text.ReformatAll(); }
  bool Ink(int x, int y) const
  {
    const QRgb c = Image.pixel(x, y);
    return qRed(c) + qGreen(c) + qBlue(c) < 3 * 160;
  }
  TColor At(int x, int y) const
  {
    const QRgb c = Image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
  // Columns with ink in the band of a line.
  std::vector<bool> InkColumns(const TLine* line) const
  {
    std::vector<bool> cols(static_cast<size_t>(Image.width()), false);
    for (int x = 0; x < Image.width(); ++x)
      for (int y = std::max(0, line->Top); y < std::min(Image.height(), line->Top + line->Height); ++y)
        if (Ink(x, y))
          cols[static_cast<size_t>(x)] = true;
    return cols;
  }
  int TextLeft(TParagraph* par, TLine* line)
  {
    TWPPaintLineOpt opt;
    Layout.Text.CalcLeftRightArea(opt, 0, line, par, 0);
    return opt.Text.Left;
  }

  QImage Image;
  TCanvas Canvas{&Image};
  LayoutText Layout;
};

// Paragraph index and position inside it of the cursor.
inline std::pair<int, int> Cursor(const TWPRTFText& text)
{
  int index = 0;
  for (const TParagraph* p = text.FirstPar(); p && p != text.CPPar; p = p->Next)
    ++index;
  int pos = 0;
  for (const TLine* l = text.CPPar->FirstLine; l && l != text.CPLine; l = l->Next)
    pos += l->Length;
  return {index, pos + text.CPPosition};
}

}  // namespace ampwise::test
