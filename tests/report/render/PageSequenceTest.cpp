// The snapshot reader's page walk: streams the writer makes (pages 1 to n, also when printed with a
// page range or selection) play whole; pages out of sequence or beyond the header's count are damage.
#include <gtest/gtest.h>

#include "RenderFixtures.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"

namespace ampwise {
namespace {

// Writes five-page reports with the real writer and plays them back through the converter, then
// feeds the converter hand-built streams whose page numbers break the sequence. Write produces the
// bytes, the free function Played turns them into the list of texts shown, and the tests compare
// that list or expect an EReportPrinter. The fixture frees the global device before and after each
// test, so no device carries over.
class PageSequence : public testing::Test {
protected:
  PageSequence() : FGuard(std::make_unique<TRecordingPrinterBackend>()) { FreeGlobalDevice(); }
  ~PageSequence() override { FreeGlobalDevice(); }

  // A five-page report written with a page range or selection; "page n" on page n.
  std::string Write(int first, int last, const AnsiString& selection)
  {
    TMemoryStream stream;
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    writer.SetFirstPage(first);
    writer.SetLastPage(last);
    writer.SetSelection(selection);
    writer.OnPrint = [&](TObject*) {
      writer.SetFont("Arial", 12);
      // The script prints all five pages whatever the range; leaving pages out is the writer's
      // job. The last page gets no NewPage, which would start a sixth.
      for (int page = 1; page <= 5; ++page) {
        writer.PrintXY(1, 1, "page " + std::to_string(page));
        if (page < 5)
          writer.NewPage();
      }
    };
    writer.Execute();
    return std::string(stream.Bytes());
  }

  TPrinterBackendGuard FGuard;
};

std::vector<std::string> Played(const std::string& bytes, int page = 0, const AnsiString& selection = "")
{
  TMemoryStream in;
  in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  in.SetPosition(0);
  test::TRecordingRender render;
  render.Selection = selection;
  TRPConverter(in, render).Generate(page);
  return render.Texts;
}

TEST_F(PageSequence, TheWritersStreamsPlayWhole)
{
  using V = std::vector<std::string>;
  struct Case {
    int first, last;
    const char* selection;
    V pages;
  } cases[] = {
      {1, 9999, "", {"page 1", "page 2", "page 3", "page 4", "page 5"}},
      {2, 4, "", {"page 2", "page 3", "page 4"}},
      {1, 9999, "1,3,5", {"page 1", "page 3", "page 5"}},
      {1, 9999, "EVEN", {"page 2", "page 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection + std::to_string(c.first));
    const std::string bytes = Write(c.first, c.last, c.selection);
    EXPECT_EQ(Played(bytes), c.pages);
    // Each stored page alone, and a selection of the reader over the stored numbering.
    for (size_t n = 1; n <= c.pages.size(); ++n)
      EXPECT_EQ(Played(bytes, static_cast<int>(n)), V{c.pages[n - 1]});
    // ODD counts stored pages, not printed ones: a report written with EVEN holds "page 2" and
    // "page 4" as 1 and 2, so one text plays. Five stored pages give (5 + 1) / 2 = 3.
    EXPECT_EQ(Played(bytes, 0, "ODD").size(), (c.pages.size() + 1) / 2);
  }
}

TEST_F(PageSequence, PagesOutOfSequenceOrBeyondTheCountAreDamage)
{
  // The prefix shows that the error text went through the translation hook.
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = "T:" + text; };
  auto stream = [](int count, std::initializer_list<int> numbers) {
    test::TSnapshotBuilder b;
    b.FileHeader(count);
    for (int n : numbers)
      b.TextPage(n, "page " + std::to_string(n));
    return b.Bytes();
  };
  // Damage in pages that are not shown counts too: asking for page 4 alone still trips over the
  // missing 3, and page 2 of a stream counted as 2 still fails because a third page follows.
  struct Case {
    const char* name;
    std::string bytes;
    int page;
    const char* selection;
  } cases[] = {
      {"a later page before its turn", stream(5, {1, 2, 5, 3, 4}), 0, ""},
      {"two pages swapped", stream(5, {1, 3, 2, 4, 5}), 0, ""},
      {"a page missing", stream(4, {1, 2, 4}), 0, ""},
      {"a page missing, selected past", stream(4, {1, 2, 4}), 0, "3,4"},
      {"a page missing, walked over", stream(4, {1, 2, 4}), 4, ""},
      {"more pages than counted", stream(2, {1, 2, 3, 4, 5}), 0, ""},
      {"more pages than counted, by range", stream(2, {1, 2, 3, 4, 5}), 2, ""},
      {"a page number of 0", stream(2, {0, 1}), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Played(c.bytes, c.page, c.selection);
      ADD_FAILURE() << "no error";
    } catch (const EReportPrinter& e) {
      EXPECT_EQ(e.Message(), "T:Invalid data found in report file.");
    }
  }
  // The hook outlives the test, so it is put back; a failed case is recorded without leaving the
  // loop early.
  TranslateProc = DefaultTranslate;
}

}  // namespace
}  // namespace ampwise
