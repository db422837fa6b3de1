// Random sequences of model operations keep the document consistent.
#include <gtest/gtest.h>

#include <random>

#include "TestText.h"
#include "support/RichTextChecker.h"
#include "support/RichTextDump.h"

namespace ampwise {
namespace {

using testing_support::CheckRichText;
using testing_support::PlainText;

// Stops at the last paragraph when n is too large, so the result is usable for whatever n the
// callers draw.
TParagraph* NthParagraph(TWPRTFText& text, int n)
{
  TParagraph* p = text.FirstPar();
  while (n-- > 0 && p->Next)
    p = p->Next;
  return p;
}

// Starts at -1 because each paragraph adds one position for its end and the first one begins at 0.
// "ab" and "c" give -1 + 1 + 2 + 1 + 1 = 4, so the cursor can stand at 0 to 4.
int EndPosition(const TWPRTFText& text)
{
  int end = -1;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    ++end;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      end += l->Length;
  }
  return end;
}

class RandomOperations : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomOperations, KeepTheDocumentConsistent)
{
  std::mt19937 random(GetParam());
  // n must be above zero, as it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  TTestOwner owner;
  TTestText text(&owner);
  // Printed on failure, so the seed and the steps taken so far are known.
  std::string log;
  for (int step = 0; step < 400; ++step) {
    const int paragraphs = text.Count_Par(text.FirstPar(), nullptr);
    const int op = pick(13);
    switch (op) {
    case 0:
    case 1: {
      TParagraph* p = NthParagraph(text, pick(paragraphs));
      text.NewParagraph(p, pick(30));
      log += "new ";
      break;
    }
    case 2:
      text.DeleteParagraph();
      log += "delpar ";
      break;
    case 3:
      text.DeleteLine();
      log += "delline ";
      break;
    case 4:
      text.MoveParagraph(NthParagraph(text, pick(paragraphs)), pick(2) == 0);
      log += "move ";
      break;
    case 5:
    case 6:
    case 7: {
      // Up to eleven characters from space to 'y'. None is a zero, which would end the insertion
      // early, and none is a control code.
      std::string chars(static_cast<size_t>(pick(12)), 'a');
      for (char& c : chars)
        c = static_cast<char>(' ' + pick(90));
      TAttr attr = text.ActAttr;
      attr.Font = static_cast<uint8_t>(pick(4));
      text.InsertTextAtCP(chars, attr);
      log += "insert ";
      break;
    }
    case 8:
    case 9:
      // Draws from -1 to one beyond the end, so positions just outside the document are tried too.
      text.SetCPPosition(pick(EndPosition(text) + 3) - 1);
      log += "setcp ";
      break;
    // Plain format drops the attributes, so only the characters are compared.
    case 10: {
      const std::string before = PlainText(text);
      text.SetMemoryFormat(text.MemoryFormat() == fmRichText ? fmPlainText : fmRichText);
      ASSERT_EQ(PlainText(text), before) << log;
      log += "format ";
      break;
    }
    // Typing into a header or footer must leave both the body and its cursor as they were.
    case 11: {
      const std::string body = PlainText(text);
      const int cursor = text.GetCPPosition();
      text.WorkOnRange = pick(2) ? wpraOnAllPages : wpraOnFirstPage;
      text.SetWorkOnOptions(pick(2) ? wpHeader : wpFooter);
      ASSERT_EQ(CheckRichText(text), "") << log;
      text.InsertTextAtCP("hf", text.ActAttr);
      text.SetWorkOnOptions(wpBody);
      ASSERT_EQ(PlainText(text), body) << log;
      ASSERT_EQ(text.GetCPPosition(), cursor) << log;
      log += "workon ";
      break;
    }
    case 12:
      // Clearing is kept rare so that the document has time to grow.
      if (pick(8) == 0) {
        text.Clear();
        log += "clear ";
      }
      break;
    }
    ASSERT_EQ(CheckRichText(text), "") << "after " << log;
    if (step % 20 == 0) {
      const int end = EndPosition(text);
      for (int p = 0; p <= end; ++p) {
        // Each position set must be read back unchanged, whatever line structure the random steps
        // have left.
        text.SetCPPosition(p);
        ASSERT_EQ(text.GetCPPosition(), p) << log;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomOperations, ::testing::Values(1u, 2u, 3u, 42u, 1234u));

}  // namespace
}  // namespace ampwise
