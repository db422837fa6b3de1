// Commands of the rich-text component over a large text: 10,000 paragraphs of 80 characters, each
// with a hyperlink, every tenth with a merge field and a merge token, and a 100-row table, in an
// 800 x 600 component of an offscreen form. Each figure is one command over the whole text, timed
// from the call to the end of the messages it leaves (layout and paint included), on a text built
// for it. Bounds (absolute): ChangeFontSize under 50 ms; ChangeAttrOfWord and
// CreateHyperlinkFromURL under 100 ms; EnumHyperlinks under 50 ms; ReplaceTokens of 1,000 tokens
// under 0.5 s; DeleteFields of 1,000 fields under 0.2 s; every word by Spell_GetNextWord under
// 0.3 s; contents of 500 headings under 1 s; AddTable (10, 1000, true) under 0.5 s; 10,000
// presses of the zoom icons within 60 s, growing the peak resident size by under 1 MB. Prints one line per
// figure; exits 1 when a bound is missed. With a figure's name as argument only that figure runs,
// and --list prints the names (bench/richtext_commands.sh runs each figure in a process of its
// own).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>

#include "bench/ProcessMemory.h"
#include "platform/gui/Application.h"
#include "platform/gui/Caret.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WPRich.h"

namespace {

using namespace ampwise;
using Clock = std::chrono::steady_clock;

constexpr int Paragraphs = 10000, LineLength = 80, TableRows = 100;

// A paragraph of exactly LineLength visible characters: words, a link "site" (its hidden stamp
// follows), an address to be found, "cat" as a whole word and inside words, and in every tenth
// paragraph a field and a token.
void AddParagraph(TWPRichText& rich, int n)
{
  char head[32];
  std::snprintf(head, sizeof head, "Line %05d see ", n);
  std::string visible = head;
  rich.InputString(head);
  rich.InputHyperlink("site", "http://s.org/" + std::to_string(n));
  visible += "site";
  std::string rest = " or www.example.com, cat (cat) concat";
  if (n % 10 == 0) {
    rich.InputString(rest);
    visible += rest;
    rich.InputField('C', "Smith", "Name");
    visible += "Smith";
    rest = " <<Token" + std::to_string(n / 10) + ">>";
  }
  while (visible.size() + rest.size() < LineLength)
    rest += " words";
  rest.resize(LineLength - visible.size(), '.');
  rich.InputString(rest);
}

void Build(TWPRichText& rich)
{
  rich.SuspendUndo(true);
  rich.BeginUpdate();
  for (int n = 0; n < Paragraphs; ++n) {
    AddParagraph(rich, n);
    rich.InputString("\r");
  }
  rich.AddTable(4, TableRows, true);
  rich.EndUpdate();
  rich.SuspendUndo(false);
  rich.ClearUNDOBuffer();
  rich.SetModified(false);
  Application->ProcessMessages();
}

// Presses zoom in and zoom out in turn, the tool bar's way.
void PressZoom(TWPRichText& rich, int presses)
{
  for (int i = 0; i < presses; ++i) {
    TWpSelNr typ = wptIconSel;
    rich.OnToolBarIconSelection(nullptr, typ, "", 0x500, i % 2 == 0 ? 5 : 6, 0);
    if (i % 100 == 99)
      Application->ProcessMessages();
  }
}

struct Figure {
  const char* Name;
  const char* What;
  double BoundSeconds;  // 0: a memory figure only
  long BoundKB;         // growth of the peak resident size; 0: a time figure only
  std::function<void(TWPRichText&)> Prepare;  // untimed
  std::function<void(TWPRichText&)> Run;      // timed
};

std::vector<Figure> Figures()
{
  return {
      {"change-font-size", "ChangeFontSize (+1) over the whole text", 0.050, 0, nullptr,
       [](TWPRichText& rich) {
         int minSize = 0;
         if (!rich.ChangeFontSize(1, minSize))
           std::fprintf(stderr, "richtext_commands: ChangeFontSize refused\n");
       }},
      {"change-attr-of-word", "ChangeAttrOfWord (\"cat\", bold) over the whole text", 0.100, 0, nullptr,
       [](TWPRichText& rich) {
         TAttr attr;
         attr.Style.Include(afsBold);
         rich.ChangeAttrOfWord("cat", attr, TWhatToChange{wtcAddStyle});
       }},
      {"replace-tokens", "ReplaceTokens (\"<<\", \">>\") of 1,000 tokens", 0.500, 0, nullptr,
       [](TWPRichText& rich) { rich.ReplaceTokens("<<", ">>"); }},
      {"delete-fields", "DeleteFields of 1,000 fields", 0.200, 0, nullptr,
       [](TWPRichText& rich) { rich.DeleteFields(); }},
      {"create-hyperlink-from-url", "CreateHyperlinkFromURL over the whole text", 0.100, 0, nullptr,
       [](TWPRichText& rich) { rich.CreateHyperlinkFromURL(); }},
      {"enum-hyperlinks", "EnumHyperlinks over the whole text", 0.050, 0, nullptr,
       [](TWPRichText& rich) {
         int links = 0;
         rich.EnumHyperlinks([&](const AnsiString&, const AnsiString&, int, int) { ++links; });
         if (links < Paragraphs)
           std::fprintf(stderr, "richtext_commands: EnumHyperlinks gave %d links\n", links);
       }},
      {"spell-words", "every word by Spell_GetNextWord", 0.300, 0, nullptr,
       [](TWPRichText& rich) {
         rich.Spell_FromStart();
         long words = 0;
         while (!rich.Spell_GetNextWord().empty())
           ++words;
         if (words < Paragraphs)
           std::fprintf(stderr, "richtext_commands: Spell_GetNextWord gave %ld words\n", words);
       }},
      {"contents", "CreateTableOfContents of 500 headings", 1.0, 0,
       [](TWPRichText& rich) {
         int n = 0;
         for (TParagraph* par = rich.FirstPar(); par; par = par->Next)
           if (!par->Prop.Contains(paprIsTable) && n++ % 20 == 19)
             par->Prop.Include(paprIsOutline);
         rich.Memo()->c_move(wpmHome, false);
       },
       [](TWPRichText& rich) {
         const int entries = rich.CreateTableOfContents("TOC", TWPTableOfContentsOptions(), nullptr, "Contents");
         if (entries != 500)
           std::fprintf(stderr, "richtext_commands: %d entries\n", entries);
       }},
      {"add-table", "AddTable (10, 1000, true) at the end of the text", 0.500, 0,
       [](TWPRichText& rich) { rich.Memo()->c_move(wpmEnd, false); },
       [](TWPRichText& rich) { rich.AddTable(10, 1000, true); }},
      // One press in and one out before the measuring: the first view at the other zoom makes
      // its fonts once; the growth counted is what the presses keep adding.
      {"zoom-presses", "10,000 presses of the zoom icons (in and out in turn)", 60.0, 1024,
       [](TWPRichText& rich) { PressZoom(rich, 2); }, [](TWPRichText& rich) { PressZoom(rich, 10000); }},
  };
}

}  // namespace

int main(int argc, char** argv)
{
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication application(argc, argv);
  SetCaretBlinking(false);
  const std::string only = argc > 1 ? argv[1] : "";
  if (only == "--list") {
    for (const Figure& figure : Figures())
      std::printf("%s\n", figure.Name);
    return 0;
  }
  bool missed = false, ran = false;
  for (const Figure& figure : Figures()) {
    if (!only.empty() && only != figure.Name)
      continue;
    ran = true;
    TForm form(nullptr);
    form.SetBounds(0, 0, 840, 660);
    auto* rich = new TWPRichText(&form);
    rich->SetParent(&form);
    rich->SetBounds(10, 10, 800, 600);
    form.Show();
    rich->SetFocus();
    Build(*rich);
    if (figure.Prepare)
      figure.Prepare(*rich);
    Application->ProcessMessages();
    malloc_trim(0);
    bench::ResetPeakRSS();
    const long peakBefore = bench::StatusKB("VmHWM");
    const auto start = Clock::now();
    figure.Run(*rich);
    Application->ProcessMessages();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long growth = bench::StatusKB("VmHWM") - peakBefore;
    if (figure.BoundKB == 0) {
      const bool over = seconds >= figure.BoundSeconds;
      missed = missed || over;
      std::printf("%s: %.1f ms%s (bound: under %.0f ms)\n", figure.What, seconds * 1000,
                  over ? " OVER THE BOUND" : "", figure.BoundSeconds * 1000);
    } else {
      const bool over = growth >= figure.BoundKB;
      const bool late = figure.BoundSeconds > 0 && seconds >= figure.BoundSeconds;
      missed = missed || over || late;
      std::printf("%s: peak RSS growth %ld KiB%s (bound: under %ld KiB), %.1f ms%s", figure.What, growth,
                  over ? " OVER THE BOUND" : "", figure.BoundKB, seconds * 1000, late ? " OVER THE BOUND" : "");
      if (figure.BoundSeconds > 0)
        std::printf(" (bound: under %.0f ms)", figure.BoundSeconds * 1000);
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  if (!ran) {
    std::fprintf(stderr, "richtext_commands: no figure named %s\n", only.c_str());
    return 2;
  }
  return missed ? 1 : 0;
}
