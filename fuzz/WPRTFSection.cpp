// Fuzz target: the bytes as a section stream. They are cut into boxes of a few heights, the
// overflow of each box loaded into the next, and the loaded text is drawn turned by 0, 90, 135 and
// 270 degrees into rectangles of a few heights until no text remains. The boxes and the last
// overflow together must hold the loaded characters in order (paragraph ends aside), a drawing loop
// must end within one call per line and one more, the text checker must pass after every step and
// no input may take 20 s.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <QGuiApplication>

#include "fuzz/OffscreenGui.h"
#include "platform/core/Streams.h"
#include "platform/graphics/RecordingCanvas.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "tests/support/RichTextChecker.h"

using namespace ampwise;

namespace {

[[noreturn]] void Fail(const char* where, const std::string& what)
{
  std::fprintf(stderr, "%s: %s\n", where, what.c_str());
  std::abort();
}

void Check(const char* where, TWPRTFTextInput& engine)
{
  const std::string problems = testing_support::CheckRichText(engine);
  if (!problems.empty())
    Fail(where, problems);
}

// The visible characters of the text without paragraph ends, object codes and raw RTF code (which
// writers put out verbatim, so that it reads back as markup, not as the same characters).
std::string Characters(const TWPRTFTextInput& engine)
{
  std::string out;
  for (const TParagraph* p = engine.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i) {
        const unsigned char ch = static_cast<unsigned char>(l->Chars[i]);
        if (l->Attrs && (l->Attrs[i].Style.Contains(afsHidden) || l->Attrs[i].Style.Contains(afsIsRTFCode) ||
                         (ch >= 1 && ch <= 3 && l->Attrs[i].Style.Contains(afsIsObject))))
          continue;
        out += static_cast<char>(ch);
      }
  return out;
}

int LineCount(const TWPRTFTextInput& engine)
{
  int count = 0;
  for (const TParagraph* p = engine.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      ++count;
  return count;
}

std::unique_ptr<TWPRTFTextInput> NewEngine(TCanvas& canvas, const TRect& box)
{
  std::unique_ptr<TWPRTFTextInput> engine(WPFOnCreateRTFObject(nullptr, nullptr, nullptr));
  WPFOnCanvasToRTFObject(engine.get(), &canvas, box, 0, 100, 0, true);
  return engine;
}

// The characters a stream written by an engine loads as.
std::string Reloaded(TCanvas& canvas, TMemoryStream& stream)
{
  std::unique_ptr<TWPRTFTextInput> engine = NewEngine(canvas, Rect(0, 0, 200, 200));
  WPFOnUpdateRTFObject(engine.get(), &stream, nullptr);
  Check("reloaded", *engine);
  return Characters(*engine);
}

constexpr int MaxBoxes = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  EnsureOffscreenGui("fuzz_WPRTFSection");
  const auto started = std::chrono::steady_clock::now();
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  WPRegisterReadersAndWriters();
  TMemoryStream bytes;
  bytes.WriteString(std::string_view(reinterpret_cast<const char*>(data), size));

  TRecordingCanvas canvas(240, 240);
  // What the bytes load as.
  std::unique_ptr<TWPRTFTextInput> whole = NewEngine(canvas, Rect(0, 0, 200, 200));
  WPFOnUpdateRTFObject(whole.get(), &bytes, nullptr);
  const std::string loaded = Characters(*whole);

  for (int height : {12, 60, 150}) {
    std::unique_ptr<TWPRTFTextInput> engine = NewEngine(canvas, Rect(0, 0, 200, height));
    TMemoryStream in;
    bytes.SetPosition(0);
    in.LoadFromStream(bytes);
    std::string flowed;
    int start = 0;
    for (int box = 0; box < MaxBoxes; ++box) {
      TMemoryStream section, overflow;
      int used = 0;
      const bool cut = WPFOnLoadRTFSection(engine.get(), &section, &overflow, start, &in, used);
      Check("section", *engine);
      if (cut && overflow.Size() == 0)
        Fail("section", "text was cut off but no overflow was written");
      if (!cut && overflow.Size() != 0)
        Fail("section", "overflow written for a text that fit");
      flowed += Characters(*engine);
      if (!cut) {
        if (box == 0 && flowed != loaded)
          Fail("section", "a box that holds everything lost characters");
        break;
      }
      if (box == 0) {
        if (loaded.compare(0, flowed.size(), flowed) != 0)
          Fail("section", "the box does not start with the loaded characters");
        // The first box and its overflow hold the loaded characters: both sides go through
        // writing and reading, so that only what the cut did counts.
        TMemoryStream saved;
        whole->SaveToStream(saved);
        if (Reloaded(canvas, section) + Reloaded(canvas, overflow) != Reloaded(canvas, saved))
          Fail("section", "box and overflow do not hold the loaded characters in order");
      }
      in.LoadFromStream(overflow);
    }
  }

  for (float angle : {0.0f, 90.0f, 135.0f, 270.0f})
    for (int height : {8, 90}) {
      const TRect rect = Rect(20, 20, 220, 20 + height);
      WPFOnCanvasToRTFObject(whole.get(), &canvas, rect, static_cast<int>(angle), 100, 0, true);
      const int lines = LineCount(*whole);
      int line = 0, calls = 0;
      bool remains = true;
      while (remains) {
        if (++calls > lines + 1)
          Fail("rotated", "more calls than lines and one");
        canvas.ClearRecords();
        remains = WPRenderRTFRotated(whole.get(), &canvas, rect, angle, 100, line, true, 15, 30, nullptr);
      }
      if (line != lines)
        Fail("rotated", "not every line was drawn once");
      Check("rotated", *whole);
      WPFOnRenderRTFObject(whole.get(), &canvas, rect, static_cast<int>(angle), 100, 0, true, nullptr);
    }
  if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20))
    Fail("time", "over 20 seconds");
  return 0;
}
