// Generated documents with fixed seeds, written as RTF and read back: runs, paragraph values,
// tables, lists, codes, fields, registered objects, footnotes, headers, footers and variables come
// back the same (fonts and colours by value, references by what they point to), and the text that
// was read writes the same RTF again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "WPModelCheck.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"

namespace ampwise {
namespace {

// A small linear congruential generator: the same documents on every platform.
class TSeeded {
public:
  explicit TSeeded(uint32_t seed) : FState(seed) {}
  // Returns a value from 0 to n - 1; n must be positive, as it is the divisor. The unsigned state
  // wraps around at 32 bits, which is well defined. The low 8 bits are shifted away because the
  // low bits of such a generator repeat after few steps, and the 24 bits left always fit an int.
  // Seed 1 gives the state 1103527590, shifted 4310654, so a first call with n = 20 returns 14.
  int operator()(int n)
  {
    FState = FState * 1103515245u + 12345u;
    return static_cast<int>((FState >> 8) % static_cast<uint32_t>(n));
  }
  // Takes one draw whatever the answer, so adding or removing a call shifts the values of every
  // draw after it.
  bool OneIn(int n) { return (*this)(n) == 0; }

private:
  uint32_t FState;
};

// Gives the colour behind a palette index, since two texts may hold the same colour at different
// indexes. Index 0 stands for no colour of its own and is shown as "-".
std::string Rgb(const TWPRTFText& text, uint8_t index)
{
  return index == 0 ? "-" : std::to_string(static_cast<uint32_t>(text.GetColorTable(index)));
}

// What an attribute and the item it refers to mean, without palette, font or list numbers.
std::string DumpAttrByValue(TWPRTFText& text, const TAttr& a, char c)
{
  // The font goes in by name and the colours by value: the text read back builds its own tables,
  // in which the numbers may differ.
  std::string out = "style=" + std::to_string(a.Style.ToBits()) + " font=" + text.Header().Font(a.Font).Name +
                    " size=" + std::to_string(a.Size) + " color=" + Rgb(text, a.Color) +
                    " bg=" + Rgb(text, a.Background);
  const int ref = static_cast<int>(a.Reference);
  // The style flag alone does not make an object: the character must also be one of the codes 1 to
  // 3. AddRuns uses 2 and 3 for the two ends of a bookmark and 1 for page references, fields and
  // other objects.
  if (a.Style.Contains(afsIsObject) && c >= 1 && c <= 3) {
    TTextObj* item = text.ObjReferenceList.GetItemReference(ref);
    if (!item)
      return out + " object=missing";
    out += " object typ=" + std::to_string(item->Typ) + " code=" + std::to_string(item->CodeKind) + " cname=" +
           item->CName + " name=" + item->Name;
    // Position and wrapping are compared for objects anchored to a paragraph or page; for one
    // anchored to a character they are left out.
    if (item->Typ == wpotPar || item->Typ == wpotPage)
      out += " at=" + std::to_string(item->PositionX) + "," + std::to_string(item->PositionY) +
             " wrap=" + std::to_string(item->Mode);
    // Fields are tested before other objects and are shown by name and mask. Their width and
    // height, which AddObject sets at random, are not part of the comparison.
    if (auto* field = dynamic_cast<TWPObjectField*>(item->Obj))
      out += " field=" + field->FieldName + " mask=" + field->FieldMask;
    else if (item->Obj)
      // An object as wide as the page takes its width from the page, whatever the item says.
      out += " class=" + std::string(item->Obj->ClassName()) + " size=" +
             (dynamic_cast<TWPObject*>(item->Obj) && dynamic_cast<TWPObject*>(item->Obj)->UsePageWidth ? std::string("page") : std::to_string(item->Width)) + "x" +
             std::to_string(item->Height);
  } else if (a.Style.Contains(afsIsInsertpoint) || a.Style.Contains(afsAutomatic)) {
    // An insert point and its merged text both print the name their reference leads to, not the
    // reference number; reference 0 prints "none".
    out += " insertpoint=" + (ref ? "'" + text.InsertpointList.GetString(ref) + "'" : std::string("none"));
  } else if (a.Style.Contains(afsIsFootnote)) {
    TWPFootnoteData* note = text.FootnoteList.GetData(ref);
    out += note ? " note=" + note->Text + "/" + std::to_string(note->Number) + "/" + note->Character
                : std::string(" note=missing");
  }
  return out;
}

// Walks one chain of paragraphs through Next, and the lines of each, so the same code serves the
// body and the separate chains of headers and footers.
std::string DumpChain(TWPRTFText& text, const TParagraph* first)
{
  std::string out;
  for (const TParagraph* p = first; p; p = p->Next) {
    out += "P align=" + std::to_string(p->Align) + " indent=" + std::to_string(p->IndentLeft) + "/" +
           std::to_string(p->IndentFirst) + "/" + std::to_string(p->IndentRight) +
           " space=" + std::to_string(p->SpaceBefore) + "/" + std::to_string(p->SpaceAfter);
    // Just these flags are compared. Others, such as the paprMustReformat that NextPar sets, do
    // not show in the dump.
    for (TOneParProp prop : {paprKeep, paprKeepN, paprIsTable, paprIsLeftPar, paprIsRightPar, paprIsOutline})
      if (p->Prop.Contains(prop))
        out += " prop" + std::to_string(prop);
    if (p->Color)
      out += " shaded=" + Rgb(text, p->Color) + "@" + std::to_string(p->Shading);
    if (p->NumberStyle) {
      // The style is looked up and printed by its contents, because the style numbers of the two
      // texts need not agree.
      const TWPRTFNumberingStyle* style = text.NumberStyles().FindParNumberStyle(p);
      out += " number=" + (style ? std::to_string(style->Style) + "'" + style->TextB + "'" + style->TextA + "'" +
                                       style->Font + "/" + std::to_string(style->Indent)
                                 : std::string("missing"));
      out += " level=" + std::to_string(p->NumberLevel);
    }
    if (p->Cell)
      out += " cell=" + std::to_string(p->Cell->Start) + "+" + std::to_string(p->Cell->Width);
    out += "\n";
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      out += " \"" + std::string(l->Chars, static_cast<size_t>(l->Length)) + "\"\n";
      // Cuts the line into runs of equal attributes. i goes one past the last character to close
      // the last run, and the test for i == Length stands first so that Attrs[i] is not read
      // there. Characters 1 to 3 are runs of their own even between equal attributes: for "ab",
      // the code 1 and "c", the runs are 0-1, 2-2 and 3-3. The bytes compared hold font and
      // palette numbers of this one text. An empty line prints no run, so its attribute is not
      // compared.
      for (int from = 0, i = 1; i <= l->Length; ++i)
        if (i == l->Length || std::memcmp(&l->Attrs[i], &l->Attrs[from], sizeof(TAttr)) != 0 ||
            (l->Chars[i] >= 1 && l->Chars[i] <= 3) || (l->Chars[from] >= 1 && l->Chars[from] <= 3)) {
          out += "  " + std::to_string(from) + "-" + std::to_string(i - 1) + " " +
                 DumpAttrByValue(text, l->Attrs[from], l->Chars[from]) + "\n";
          from = i;
        }
    }
  }
  return out;
}

std::string DumpByValue(TWPRTFText& text)
{
  const TTextHeader& h = text.Header();
  std::string out = "page " + std::to_string(h.PageWidth()) + "x" + std::to_string(h.PageHeight()) + " margins " +
                    std::to_string(h.LeftMargin()) + "/" + std::to_string(h.RightMargin()) + "/" +
                    std::to_string(h.TopMargin()) + "/" + std::to_string(h.BottomMargin()) + "\n";
  for (int i = 0; i < text.RTFVariables.Count(); ++i) {
    const TWPRTFExtraDataItem* item = text.RTFVariables.GetItem(i);
    // Names are compared without regard to case, but the order of the variables counts, as they
    // are printed in list order.
    out += "var " + LowerCase(item->Name) + "=" + item->Text + " type=" + std::to_string(item->SubType) + "\n";
  }
  out += DumpChain(text, text.FirstPar());
  // A special text without paragraphs, or one whose chain is the body itself, is passed over; the
  // body is already in the dump.
  for (int i = 0; i < text.SpecialTextCount(); ++i)
    if (TWPSpecialTextProperty* item = text.GetSpecialText(i))
      if (item->FirstPar() && item->FirstPar() != text.FirstPar())
        out += "special kind=" + std::to_string(item->Kind) + " range=" + std::to_string(item->Range) + "\n" +
               DumpChain(text, item->FirstPar());
  return out;
}

// Where two texts part, with some text before.
std::string Parting(const std::string& a, const std::string& b)
{
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    ++at;
  // at is the first place that differs, or the length of the shorter text if that is the start of
  // the other. from is never beyond either end, so substr cannot throw. A difference at 500 shows
  // the characters 380 to 619 of both.
  const size_t from = at > 120 ? at - 120 : 0;
  return "\n--- first:\n" + a.substr(from, 240) + "\n--- second:\n" + b.substr(from, 240);
}

// Builds one document from a seed.
class TGenerator {
public:
  TGenerator(TWPRTFTextIo& text, uint32_t seed) : FText(text), FRandom(seed) {}

  // The order matters: fonts and colours are registered before any run is made, because RandomAttr
  // picks from FFonts and FColors, and the page size is set before objects that take their width
  // from the page.
  void Build()
  {
    TTextHeader& h = FText.Header();
    h.SetPageWidth(11906 + 20 * FRandom(20));
    h.SetPageHeight(16838 - 20 * FRandom(20));
    h.SetLeftMargin(720 + 36 * FRandom(20));
    h.SetRightMargin(720 + 36 * FRandom(20));
    h.SetTopMargin(1000 + 10 * FRandom(20));
    h.SetBottomMargin(1000 + 10 * FRandom(20));
    FFonts = {h.AddFontName("Arial"), h.AddFontName("Courier New"), h.AddFontName("Times New Roman")};
    // The first entry means no colour. Text may draw it; shading draws from the other three. The
    // low byte of a TColor is red, so 0x0000FF is red.
    FColors = {0, FText.AddColor(static_cast<TColor>(0x0000FF)), FText.AddColor(static_cast<TColor>(0x008000)),
               FText.AddColor(static_cast<TColor>(0xC07000))};
    AddVariables();
    const int blocks = 3 + FRandom(6);
    for (int b = 0; b < blocks; ++b) {
      // One block in six on average is a table, one is a list of one to three paragraphs, and the
      // other four values give a plain paragraph with its own format and references.
      switch (FRandom(6)) {
        case 0:
          AddTable();
          break;
        case 1:
          for (int i = 0, n = 1 + FRandom(3); i < n; ++i) {
            TParagraph* p = NextPar();
            if (FRandom.OneIn(3)) {  // a level of the outline list
              const int level = 1 + FRandom(3);
              // The paragraph needs both values: the number of the style and the level that style
              // was asked for.
              p->NumberStyle = static_cast<int16_t>(FText.NumberStyles().AddOutlineStyle(1, level)->Number);
              p->NumberLevel = static_cast<uint8_t>(level);
            } else {
              p->NumberStyle = static_cast<int16_t>(ListStyle(FRandom(2)));
            }
            AddRuns(p, 1 + FRandom(2), false);
          }
          break;
        default: {
          TParagraph* p = NextPar();
          SetParagraphValues(p);
          AddRuns(p, 1 + FRandom(5), true);
        }
      }
    }
    // Every font is used: the reader drops fonts that no text uses.
    TParagraph* last = NextPar();
    for (int font : FFonts) {
      TAttr a = RandomAttr();
      a.Font = static_cast<uint8_t>(font);
      Append(last, "f", a);
    }
    // Header and footer are each made in about two of three documents. Their paragraphs form a
    // chain of their own, started from a null pointer that NewParagraph fills, so FLast and the
    // body are not touched.
    for (TWPPagePropertyKind kind : {wpIsHeader, wpIsFooter})
      if (!FRandom.OneIn(3)) {
        TParagraph* chain = nullptr;
        FText.NewParagraph(chain, 20);
        chain->Align = static_cast<uint8_t>(FRandom(3));
        AddRuns(chain, 1 + FRandom(2), false);
        FText.CreateSpecialText(wpraOnAllPages, kind)->SetFirstPar(chain);
      }
    // NextPar gives new paragraphs no index, so the indexes and then the list numbers are worked
    // out once here, when the last paragraph is in place.
    FText.RenumberIndexes();
    FText.RenumberText();
  }

private:
  // A bulleted or a numbered style, made when first used (an unused style has no place in RTF).
  int ListStyle(int which)
  {
    // Holds the style's number after the first use, with 0 for not made yet. Later list paragraphs
    // of the document share that style, so its random format and indent are drawn once.
    int& number = FLists[static_cast<size_t>(which)];
    if (number == 0) {
      TWPRTFNumberingStyle* style = FText.NumberStyles().AddStyle();
      if (which == 0) {
        style->Style = wp_bullet;
        style->TextB = "\xb7";
        style->Font = "Symbol";
        style->Indent = 360;
      } else {
        style->Style = std::array{wp_1, wp_a, wp_lg_i}[static_cast<size_t>(FRandom(3))];
        style->TextA = ".";
        style->Indent = 360 + 180 * FRandom(2);
      }
      number = style->Number;
    }
    return number;
  }

  TAttr RandomAttr()
  {
    TAttr a;
    // Font is one of the three registered, size 8 to 19. The style never holds hidden, link or
    // reference flags; AddRuns adds those to copies.
    a.Font = static_cast<uint8_t>(FFonts[static_cast<size_t>(FRandom(3))]);
    a.Size = static_cast<uint8_t>(8 + FRandom(12));
    a.Color = static_cast<uint8_t>(FColors[static_cast<size_t>(FRandom(4))]);
    for (TOneWrtStyle s : {afsBold, afsItalic, afsUnderline, afsStrikeOut})
      if (FRandom.OneIn(3))
        a.Style.Include(s);
    return a;
  }

  std::string RandomChars(int length)
  {
    std::string chars;
    for (int i = 0; i < length; ++i)
      chars += "ab {}\\\t\xe4\x80xyz"[FRandom(12)];
    return chars;
  }

  void Append(TParagraph* p, std::string_view chars, const TAttr& attr)
  {
    TLine* line = p->FirstLine;
    while (line->Next)
      line = line->Next;
    // Inserts at the end of the last line: the 0 is the number of characters replaced.
    FText.SetBufferAt(p, line, line->Length, 0, chars.data(), static_cast<int>(chars.size()), &attr);
  }

  TParagraph* NextPar()
  {
    // The first call hands out the paragraph a fresh text already has, so the document does not
    // start with an unused one.
    if (!FLast) {
      FLast = FText.FirstPar();
      return FLast;
    }
    FText.NewParagraph(FLast, 8);
    // NewParagraph moves FLast on to the new paragraph. Its values are then set back one by one,
    // so that nothing from the paragraph before, such as a table flag, list number or shading,
    // stays where the caller does not set it.
    FLast->Prop = TParProp{paprMustReformat};
    FLast->Border = TParBorder();
    FLast->Color = 0;
    FLast->Shading = 0;
    FLast->NumberStyle = 0;
    FLast->NumberLevel = 0;
    FLast->TabBits = 0;
    FLast->Align = 0;
    FLast->IndentLeft = FLast->IndentFirst = FLast->IndentRight = 0;
    FLast->SpaceBefore = FLast->SpaceAfter = 0;
    return FLast;
  }

  void SetParagraphValues(TParagraph* p)
  {
    p->Align = static_cast<uint8_t>(FRandom(4));
    p->IndentLeft = static_cast<int16_t>(FRandom(4) * 360);
    // Gives -180, 0 or 180, so a first line can also hang to the left, even where the left indent
    // is 0.
    p->IndentFirst = static_cast<int16_t>(FRandom(3) * 180 - 180);
    p->IndentRight = static_cast<int16_t>(FRandom(3) * 180);
    p->SpaceBefore = static_cast<int16_t>(FRandom(3) * 60);
    p->SpaceAfter = static_cast<int16_t>(FRandom(3) * 60);
    if (FRandom.OneIn(4)) {
      // Starts at entry 1, because the dump shows shading only with a colour; the shading is 10 to
      // 100.
      p->Color = static_cast<uint8_t>(FColors[static_cast<size_t>(1 + FRandom(3))]);
      p->Shading = static_cast<uint8_t>(10 + FRandom(91));
    }
    if (FRandom.OneIn(5))
      p->Prop.Include(paprKeepN);
    if (FRandom.OneIn(5))
      p->Prop.Include(paprKeep);
  }

  // Runs of text and, in body paragraphs, every kind of reference a run can carry.
  void AddRuns(TParagraph* p, int runs, bool references)
  {
    for (int r = 0; r < runs; ++r) {
      TAttr a = RandomAttr();
      // Without references nothing is drawn here and the run is plain text. With them, six of the
      // ten values make a reference and 0, 7, 8 and 9 fall to the default. Lists, table cells,
      // headers and footers ask for plain runs.
      switch (references ? FRandom(10) : 0) {
        case 1: {  // a named insert point with its merged text
          // There are three possible names, so the same name can come up more than once in a
          // document.
          const int ip = FText.InsertpointList.Add("Field" + std::to_string(FRandom(3)), "", "", 0);
          TAttr mark = a;
          mark.Style.Include(afsIsInsertpoint);
          mark.Reference = static_cast<uint32_t>(ip);
          Append(p, "%", mark);
          TAttr merged = a;
          merged.Style.Include(afsAutomatic);
          merged.Reference = static_cast<uint32_t>(ip);
          Append(p, "merged", merged);
          // A blank without the automatic flag closes the field, so merged text of a following
          // field does not touch this one.
          Append(p, " ", RandomAttr());
          break;
        }
        case 2: {  // a hyperlink: its text, then the hidden target
          TAttr link = a;
          link.Style.Include(afsHyperLink);
          Append(p, "link", link);
          // The target is not written as text: it comes back with the link's font, size and
          // colour, hidden and without other styles.
          TAttr target = a;
          target.Style = WrtStyle{afsHidden};
          Append(p, "http://example.test/" + std::to_string(FRandom(100)), target);
          Append(p, " ", RandomAttr());
          break;
        }
        case 3: {  // a bookmark around a run, then a page reference to it
          // The counter keeps bookmark names unique within a document, so a page reference by name
          // has one target.
          const std::string name = "mark" + std::to_string(++FMarks);
          const int bookmark = FText.ObjReferenceList.AddUnique(name, wpcoBookMark);
          TAttr code = a;
          code.Style.Include(afsIsObject);
          code.Reference = static_cast<uint32_t>(bookmark);
          Append(p, "\x02", code);
          Append(p, RandomChars(1 + FRandom(6)), a);
          // Both ends carry the same attribute and so the same reference; the character alone
          // tells start from end.
          Append(p, "\x03", code);
          if (FRandom.OneIn(2)) {
            TTextObj* ref = FText.ObjReferenceList.Add(nullptr);
            ref->Typ = wpotCode;
            ref->CodeKind = wpcoReference;
            ref->CName = name;
            ref->Name = FRandom.OneIn(2) ? "" : "page %d";
            // The new item's number is read from Current() straight after Add; another Add in
            // between would give the number of a different item. The copy in code keeps its object
            // flag and just changes its reference.
            code.Reference = static_cast<uint32_t>(FText.ObjReferenceList.Current()->Number);
            Append(p, "\x01", code);
          }
          break;
        }
        case 4: {  // a field object
          auto* field = new TWPObjectField(nullptr);
          field->FieldName = FRandom.OneIn(2) ? "PAGE" : "DATE";
          field->FieldMask = FRandom.OneIn(2) ? "" : "dd.mm.yyyy";
          AddObject(p, field, wpotChar, a);
          break;
        }
        case 5: {  // a registered object in its stream form, anchored to the character or the paragraph
          auto* line = new TWPOHorzLine(nullptr);
          AddObject(p, line, FRandom.OneIn(2) ? wpotChar : wpotPar, a);
          break;
        }
        case 6: {  // a footnote
          const int number = ++FNotes;
          // The mark is one character, so from note 10 on it holds the last digit: note 12 has the
          // mark "2" and the number 12. The dump compares both.
          const char mark = static_cast<char>('0' + number % 10);
          const int note = FText.FootnoteList.Add("Note " + std::to_string(number) + " {x}", mark, number);
          TAttr noteMark = a;
          noteMark.Style.Include(afsIsFootnote);
          noteMark.Reference = static_cast<uint32_t>(note);
          // The "w" keeps the marks of two footnotes in a row from standing side by side.
          Append(p, "w", a);
          Append(p, std::string(1, mark), noteMark);
          break;
        }
        default:
          Append(p, RandomChars(1 + FRandom(12)), a);
      }
    }
  }

  // Adds the object to the reference list, links object and list item to each other and appends
  // the character that stands for it. Text, item and number must all belong together, or the
  // character would lead to another object.
  void AddObject(TParagraph* p, TWPObject* object, TTextObjType anchor, const TAttr& a)
  {
    TTextObj* ref = FText.ObjReferenceList.Add(object);
    const int number = FText.ObjReferenceList.Current()->Number;
    ref->Typ = anchor;
    ref->Width = 1000 + 100 * FRandom(10);
    ref->Height = 20 + 20 * FRandom(3);
    if (anchor == wpotPar) {
      ref->PositionX = 100 * FRandom(20);
      ref->PositionY = 100 * FRandom(20);
      ref->Mode = static_cast<uint8_t>(FRandom(4));
    }
    object->RTFText = &FText;
    object->TextObj = ref;
    object->Reference = number;
    // Asked for after the object has been given its text and item, and it replaces the random
    // width set above.
    if (object->UsePageWidth)
      ref->Width = object->GetWidthTW();
    TAttr attr = a;
    attr.Style.Include(afsIsObject);
    attr.Reference = static_cast<uint32_t>(number);
    Append(p, "\x01", attr);
  }

  void AddTable()
  {
    const int columns = 1 + FRandom(4);
    const int rows = 1 + FRandom(3);
    // The widths are shares of a row of 255. The remainder goes to the last column so that they
    // add up exactly: four columns get 63, 63, 63 and 66.
    std::vector<int> widths(static_cast<size_t>(columns), 255 / columns);
    widths.back() += 255 % columns;
    TParagraph* at = NextPar();
    // A pointer of its own marks where the search for the first cell starts, whatever the table
    // call does with at.
    TParagraph* cell = at;
    Append(at, "table " + std::to_string(FRandom(100)), RandomAttr());
    FText.CreateTableCWidth(at, columns, rows, widths.data(), FRandom.OneIn(2));
    while (cell && !cell->Prop.Contains(paprIsTable))
      cell = cell->Next;
    // Stops at the first paragraph outside the table. The line of text put before each table keeps
    // it apart from a table made earlier.
    for (; cell && cell->Prop.Contains(paprIsTable); cell = cell->Next) {
      cell->IndentLeft = cell->IndentFirst = cell->IndentRight = 0;
      cell->Align = static_cast<uint8_t>(FRandom(3));
      if (FRandom.OneIn(6))
        cell->Prop.Include(paprKeepN);
      if (FRandom.OneIn(4)) {
        cell->Color = static_cast<uint8_t>(FColors[static_cast<size_t>(1 + FRandom(3))]);
        cell->Shading = static_cast<uint8_t>(10 + FRandom(91));
      }
      AddRuns(cell, 1 + FRandom(2), false);
    }
    // The table's paragraphs were added behind FLast. Without this step the next paragraph would
    // be added from the one above the table instead of from the end.
    while (FLast->Next)
      FLast = FLast->Next;
  }

  void AddVariables()
  {
    struct Variable {
      const char* Name;
      TWPRTFExtraSubType Type;
    };
    static const Variable variables[] = {{"Title", wpxDefault},    {"Author", wpxDefault}, {"Project", wpxString},
                                         {"Count", wpxNumber},     {"Done", wpxBoolean},   {"Due", wpxDate}};
    for (const Variable& v : variables)
      if (FRandom.OneIn(2)) {
        auto* item = static_cast<TWPRTFExtraDataItem*>(FText.RTFVariables.Add());
        item->Name = v.Name;
        // The braces and the backslash have to survive as text. The value has the same form for
        // every type, so a number or date variable holds words here, and its type is compared as a
        // separate value.
        item->Text = std::string(v.Name) + " value " + std::to_string(FRandom(1000)) + " {\\}";
        item->SubType = v.Type;
      }
  }

  TWPRTFTextIo& FText;
  TSeeded FRandom;
  std::array<int, 3> FFonts{};
  std::array<int, 4> FColors{};
  std::array<int, 2> FLists{};
  // The last body paragraph, null until NextPar is first called; the next one is added after it.
  TParagraph* FLast = nullptr;
  int FMarks = 0;
  int FNotes = 0;
};

using RtfPropertyTest = TModelTest;

TEST_F(RtfPropertyTest, GeneratedDocumentsReadBackToTheSameDumpAndWriteTheSameRtf)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  InitWPObjUnit();
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    TWPRTFTextIo made(nullptr);
    TGenerator(made, seed).Build();
    // A model that is already wrong ends the test here, since reading it back would prove nothing.
    // The checks after loading use EXPECT, so one seed can report several differences and the
    // later seeds still run.
    ASSERT_EQ(CheckModel(made), "");
    const std::string w1 = Save(made, "RTF");
    // The LibreOffice check passes every RTF written here through its independent lexer.
    if (const char* dir = std::getenv("AMPWISE_RTF_CHECK_DIR"))
      std::ofstream(std::string(dir) + "/generated-" + std::to_string(seed) + ".rtf", std::ios::binary) << w1;
    TWPRTFTextIo back(nullptr);
    Load(back, w1, "RTF");
    ASSERT_EQ(back.LastResult, ecOK);
    EXPECT_EQ(CheckModel(back), "");
    const std::string model = DumpByValue(made), read = DumpByValue(back);
    // Compared as a bool so that a failure prints the short excerpts from Parting and not two
    // whole dumps.
    EXPECT_TRUE(read == model) << Parting(model, read);
    // The second write also catches differences that DumpByValue does not print.
    const std::string w2 = Save(back, "RTF");
    EXPECT_TRUE(w2 == w1) << Parting(w1, w2);
  }
}

}  // namespace
}  // namespace ampwise
