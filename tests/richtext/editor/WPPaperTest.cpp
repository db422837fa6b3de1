// The paper list of the edit control: matching sizes and codes, the built-in formats and the formats
// read from the current printer.
#include <gtest/gtest.h>

#include <memory>

#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "richtext/editor/WPPrint.h"
#include "EditorHarness.h"
#include "PrinterGuard.h"

namespace ampwise {
namespace {

TWPPaperDefinition* AddPaper(TWPPaperDefinitionCollection& list, int code, int w, int h)
{
  auto* item = static_cast<TWPPaperDefinition*>(list.Add());
  item->DEFCode = code;
  item->Width = w;
  item->Height = h;
  return item;
}

TEST(WPPaper, CompareFindDEFAndFindWH)
{
  TWPPaperDefinitionCollection list;
  const struct {
    int w, h, code;
    int compare;  // with 11906 x 16838
  } cases[] = {
      {11900, 16840, 9, 0},    // within 7 twips on both sides
      {11000, 16838, 9, -1},   // narrower
      {11906, 16800, 70, -1},  // shorter
      {11913, 16838, 8, 1},    // 7 twips wider is no match
      {12240, 15840, 1, -1},   // wider but shorter
  };
  for (const auto& c : cases) {
    TWPPaperDefinition* item = AddPaper(list, c.code, c.w, c.h);
    EXPECT_EQ(item->Compare(11906, 16838), c.compare) << c.w << " x " << c.h;
  }
  // The list is scanned from its end: of two items with the same code the later one.
  EXPECT_EQ(list.FindDEF(9), 1);
  EXPECT_EQ(list.FindDEF(1), 4);
  EXPECT_EQ(list.FindDEF(5), -1);
  EXPECT_EQ(list.FindWH(11906, 16838), 0);
  AddPaper(list, 256, 11904, 16836);
  EXPECT_EQ(list.FindWH(11906, 16838), 5);
  EXPECT_EQ(list.FindWH(100, 100), -1);
}

TEST(WPPaper, InitWithoutPrinterGivesTheSevenBuiltInFormats)
{
  TWPPaperDefinitionCollection list;
  AddPaper(list, 9, 1, 1);  // not locked: freed
  list.Init(false);
  const struct {
    int code, w, h;
  } rows[] = {{1, 12240, 15840}, {5, 12240, 20160}, {7, 10440, 15120}, {8, 16838, 23811},
              {9, 11906, 16838}, {11, 8391, 11906}, {70, 5953, 8391}};
  ASSERT_EQ(list.Count(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.GetItem(i)->DEFCode, rows[i].code);
    EXPECT_EQ(list.GetItem(i)->Width, rows[i].w);
    EXPECT_EQ(list.GetItem(i)->Height, rows[i].h);
    EXPECT_TRUE(list.GetItem(i)->Name.empty());
  }
  EXPECT_EQ(list.GetItem(0)->DisplayName(), "=Letter 8 1/2 x 11 in: 12240 X 15840");
  EXPECT_EQ(list.GetItem(6)->PaperDisplayName(), "DIN A6 105 x 148 mm");

  // A locked item survives and keeps the list from being refilled.
  list.GetItem(2)->Locked = true;
  list.Init(false);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->DEFCode, 7);
}

// The current printer's papers: sizes in tenths of a millimetre become twips through centimetres
// kept as real numbers (integer centimetres would make Letter 11906 x 15307), names cut to 64.
TEST(WPPaper, InitFromPrinterReadsItsPapers)
{
  auto backend = std::make_unique<TRecordingPrinterBackend>();
  TRecordedPrinter office;
  office.Name = "Office";
  office.Papers.push_back({AnsiString(80, 'N'), 256, 1000, 1500});
  backend->AddPrinter(office);
  backend->SetDefaultPrinter("Office");
  test::TTestPrinterBackend guard(std::move(backend));

  test::EditorHarness h;
  TWPPaperDefinitionCollection& list = *h.Edit().PaperDefs();
  list.Init(true);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0)->PaperDisplayName(), "Letter");
  EXPECT_EQ(list.GetItem(0)->DEFCode, 1);
  EXPECT_EQ(list.GetItem(0)->Width, 12240);
  EXPECT_EQ(list.GetItem(0)->Height, 15840);
  EXPECT_EQ(list.GetItem(1)->DEFCode, 9);
  EXPECT_EQ(list.GetItem(1)->Width, 11906);
  EXPECT_EQ(list.GetItem(1)->Height, 16838);
  EXPECT_EQ(list.GetItem(2)->PaperDisplayName(), AnsiString(64, 'N'));
  // The list goes through the property table, stored with the form only while an item is locked.
  const TPropInfo* paperDefs = GetPropInfo(h.Edit().ClassType(), "PaperDefs");
  ASSERT_NE(paperDefs, nullptr);
  EXPECT_EQ(GetObjectProp(&h.Edit(), paperDefs), &list);
  EXPECT_FALSE(IsStoredProp(&h.Edit(), paperDefs));

  // Told not to ask the printer: the built-in formats.
  h.Engine().PrintOptions = TWPPrintOptions{wpDontReadPapernamesFromPrinter};
  list.Init(true);
  EXPECT_EQ(list.Count(), 7);
  h.Engine().PrintOptions = TWPPrintOptions();

  // Stored with the form once an item is locked.
  list.GetItem(3)->Locked = true;
  EXPECT_TRUE(IsStoredProp(&h.Edit(), paperDefs));
}

TEST(WPPaper, InitWithoutAnyPrinterFallsBackToTheBuiltInFormats)
{
  test::TTestPrinterBackend guard(std::make_unique<TRecordingPrinterBackend>());
  test::EditorHarness h;
  TWPPaperDefinitionCollection& list = *h.Edit().PaperDefs();
  list.Init(true);
  EXPECT_EQ(list.Count(), 7);
  // A control that has been loaded has its list filled.
  list.Clear();
  h.Edit().Loaded();
  EXPECT_EQ(list.Count(), 7);
}

}  // namespace
}  // namespace ampwise
