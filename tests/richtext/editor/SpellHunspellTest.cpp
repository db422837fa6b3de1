// The spell-check hook with a real checker: a test add-on keeps "hunspell -a -d en_US" open and
// answers the component's spell-check start (the word walk) and the engine's word question (spell
// as you go). Run by spell-hunspell.sh, which sets AMPWISE_SPELL_HUNSPELL; skipped otherwise.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "RichHarness.h"
#include "richtext/editor/WPRich.h"

extern char** environ;

namespace ampwise {
namespace {

// "hunspell -a" in pipe mode: one line per word asked ("^" keeps a word from being read as a
// command), answered by lines up to an empty one; "*", "+" and "-" accept the word.
class THunspell {
public:
  THunspell()
  {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>("hunspell"), const_cast<char*>("-a"), const_cast<char*>("-d"),
                    const_cast<char*>("en_US"), nullptr};
    const int spawned = posix_spawnp(&FPid, "hunspell", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    FTo = fdopen(in[1], "w");
    FFrom = fdopen(out[0], "r");
    if (spawned != 0) {
      FPid = 0;
      return;
    }
    FReady = !ReadLine().empty();  // the banner
  }
  ~THunspell()
  {
    if (FTo)
      std::fclose(FTo);
    if (FFrom)
      std::fclose(FFrom);
    if (FPid > 0) {
      int status = 0;
      waitpid(FPid, &status, 0);
    }
  }
  THunspell(const THunspell&) = delete;
  THunspell& operator=(const THunspell&) = delete;

  bool Ready() const { return FReady; }
  int Asked() const { return FAsked; }

  bool Accepts(const std::string& word)
  {
    ++FAsked;
    std::fprintf(FTo, "^%s\n", word.c_str());
    std::fflush(FTo);
    std::string answer = ReadLine();
    bool accepted = !answer.empty() && (answer[0] == '*' || answer[0] == '+' || answer[0] == '-');
    for (std::string line = answer; !line.empty();)
      line = ReadLine();
    return accepted;
  }

private:
  std::string ReadLine()
  {
    std::string line;
    for (int c = std::fgetc(FFrom); c != EOF && c != '\n'; c = std::fgetc(FFrom))
      line.push_back(static_cast<char>(c));
    return line;
  }

  pid_t FPid = 0;
  FILE* FTo = nullptr;
  FILE* FFrom = nullptr;
  bool FReady = false;
  int FAsked = 0;
};

// What a program brings to the component: the spell check through OnStartSpellCheck, spelling as
// you go through the engine's word question.
class TSpellAddOn {
public:
  TSpellAddOn(TWPCustomRichText& rich, THunspell& speller) : FRich(rich), FSpeller(speller)
  {
    rich.OnStartSpellCheck = [this](TObject*, TWPStartSpellcheckMode mode) { Start(mode); };
  }
  ~TSpellAddOn()
  {
    FRich.OnStartSpellCheck = nullptr;
    FRich.Memo()->OnSpellCheckWord = nullptr;
  }

private:
  void Start(TWPStartSpellcheckMode mode)
  {
    switch (mode) {
      case wpStartSpellCheck:
        FRich.Spell_FromStart();
        for (AnsiString word = FRich.Spell_GetNextWord(); !word.empty(); word = FRich.Spell_GetNextWord())
          if (!FSpeller.Accepts(word))
            FRich.Spell_ReplaceWord("[" + word + "]");
        break;
      case wpStartSpellAsYouGo:
        FRich.Memo()->OnSpellCheckWord = [this](TObject*, const AnsiString& word, TSpellCheckResult& result, int*,
                                                 int, int& count) {
          count = 0;
          if (FSpeller.Accepts(word))
            result.Exclude(spMisSpelled);
          else
            result.Include(spMisSpelled);
        };
        break;
      case wpStopSpellAsYouGo:
        FRich.Memo()->OnSpellCheckWord = nullptr;
        break;
      case wpStartThesuarus:
        break;
    }
  }

  TWPCustomRichText& FRich;
  THunspell& FSpeller;
};

class SpellHunspell : public testing::Test {
protected:
  void SetUp() override
  {
    if (!std::getenv("AMPWISE_SPELL_HUNSPELL"))
      GTEST_SKIP() << "run by spell-hunspell.sh";
    Speller = std::make_unique<THunspell>();
    ASSERT_TRUE(Speller->Ready()) << "hunspell -a -d en_US did not start";
  }
  // An icon pressed (or released) on the tool bar.
  void Icon(int group, int number, bool press)
  {
    TWpSelNr typ = press ? wptIconSel : wptIconDeSel;
    Rich.OnToolBarIconSelection(&Rich, typ, "", group, number, 0);
  }
  // The characters of the first paragraph marked misspelled, blanks elsewhere.
  std::string Misspelled() const
  {
    std::string marks;
    for (const TLine* line = H.Engine().FirstPar()->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i)
        marks.push_back(line->Attrs && line->Attrs[i].Style.Contains(afsMisSpelled) ? line->Chars[i] : ' ');
    return marks;
  }

  test::RichHarness H;
  TWPRichText& Rich = H.Rich();
  std::unique_ptr<THunspell> Speller;
};

TEST_F(SpellHunspell, TheSpellCheckIconReplacesEveryRejectedWord)
{
  TSpellAddOn addOn(Rich, *Speller);
  Rich.SetAsString("Ths is a tset and a tree");
  Icon(0x300, 8, true);
  EXPECT_EQ(H.text(), "[Ths] is a [tset] and a tree");
  EXPECT_EQ(Speller->Asked(), 7);
}

TEST_F(SpellHunspell, SpellingAsYouGoMarksRejectedWordsUntilTheIconIsReleased)
{
  TSpellAddOn addOn(Rich, *Speller);
  Rich.SetAsString("{\\rtf1\\ansi Ths is a tset, see www.exampel.com \\par}");
  Icon(0x300, 13, true);
  H.pump();
  EXPECT_EQ(Misspelled(), "Ths      tset                      ");
  Icon(0x300, 13, false);
  H.pump();
  EXPECT_EQ(Misspelled(), std::string(Misspelled().size(), ' '));
  EXPECT_FALSE(Rich.Memo()->OnSpellCheckWord);
}

}  // namespace
}  // namespace ampwise
