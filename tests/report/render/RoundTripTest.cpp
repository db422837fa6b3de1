// Streams written by the snapshot writer, played back by the snapshot reader.
#include <gtest/gtest.h>

#include "RenderFixtures.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

class RoundTrip : public testing::Test {
protected:
  RoundTrip() : FGuard(std::make_unique<TRecordingPrinterBackend>()) { FreeGlobalDevice(); }
  ~RoundTrip() override { FreeGlobalDevice(); }

  // A two-page report: page numbers from macros, a variable set only on the last page, a shape.
  void Write()
  {
    TRvNDRWriter writer(nullptr);
    writer.SetTitle("Round trip");
    writer.SetStreamMode(smUser);
    writer.SetStream(&FStream);
    writer.OnPrint = [&](TObject*) {
      AnsiString page, total;
      writer.Macro(11, page);
      writer.Macro(10, total);
      writer.SetFont("Arial", 12);
      writer.PrintXY(1, 1, "Page " + page + " of " + total);
      writer.PrintXY(1, 2, "Total " + writer.PIVar("Total"));
      writer.Rectangle(1, 3, 2, 4);
      writer.NewPage();
      writer.PrintXY(1, 1, "second");
      writer.SetPIVar("Total", "42");
    };
    writer.Execute();
    FStream.SetPosition(0);
  }

  TPrinterBackendGuard FGuard;
  TMemoryStream FStream;
};

TEST_F(RoundTrip, WrittenStreamPlaysBack)
{
  Write();
  test::TRecordingRender render;
  render.RenderStream(&FStream);
  EXPECT_EQ(render.SeenTitle, "Round trip");
  EXPECT_EQ(render.SeenPageCount, 2);
  EXPECT_EQ(render.Texts, (std::vector<std::string>{"Page 1 of 2", "Total 42", "second"}));
  EXPECT_NE(std::find(render.Log.begin(), render.Log.end(), "Rectangle 1 3 2 4"), render.Log.end());
  EXPECT_NE(std::find(render.Log.begin(), render.Log.end(), "PageBegin 2"), render.Log.end());

  // Page 2 alone, and the text export of both pages.
  test::TRecordingRender second;
  FStream.SetPosition(0);
  TRPConverter(FStream, second).Generate(2);
  EXPECT_EQ(second.Texts, std::vector<std::string>{"second"});

  TRvRenderText text(nullptr);
  TMemoryStream out;
  text.SetOutputStream(&out);
  FStream.SetPosition(0);
  TRPConverter(FStream, text).Generate(0);
  std::string exported(out.Bytes());
  EXPECT_NE(exported.find("Page 1 of 2\r\n"), std::string::npos);
  EXPECT_NE(exported.find("Total 42\r\n"), std::string::npos);
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\f'), 2);
}

}  // namespace
}  // namespace ampwise
