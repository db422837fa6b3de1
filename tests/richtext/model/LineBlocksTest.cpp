// Line buffers of long texts: the edits that move a line's characters, and the large blocks the
// model keeps line buffers and records of a long text in.
#include <gtest/gtest.h>

#include <string>

#include "WPModelCheck.h"

namespace ampwise {
namespace {

using LineBlocksTest = TModelTest;

std::string LineBlocksLine(const TLine* line) { return std::string(line->Chars, line->Length); }

// Deleting through SetBufferAt passes no text: a null pointer with length 0 is never read.
TEST_F(LineBlocksTest, DeletingWithoutTextReadsNoText)
{
  Load(text, "abcdefgh");
  TParagraph* par = text.FirstPar();
  TLine* line = par->FirstLine;
  EXPECT_EQ(text.SetBufferAt(par, line, 1, 2, nullptr, 0, nullptr), -2);
  EXPECT_EQ(LineBlocksLine(line), "adefgh");
  EXPECT_EQ(text.SetBufferAt(par, line, 2, 0, nullptr, 5, nullptr), 0);
  EXPECT_EQ(LineBlocksLine(line), "adefgh");
  const char* empty = "";
  EXPECT_EQ(text.SetBufferAt(par, line, 0, 1, empty, 0, nullptr), -1);
  EXPECT_EQ(LineBlocksLine(line), "defgh");
}

}  // namespace
}  // namespace ampwise
