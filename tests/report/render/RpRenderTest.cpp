// The renderer framework: registry, allowed outputs, word helpers, input and output files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "RenderFixtures.h"
#include "platform/core/CodePage.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/Locale.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "report/output/RpFiler.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderHTML.h"
#include "report/render/RpRenderPDF.h"
#include "report/render/RpRenderRTF.h"
#include "report/render/RpRenderText.h"

namespace ampwise {
namespace {

// Exercises the renderer framework through renderers built on the stack: their registry and save
// filter, published properties, word splitting, and the stream and file entry points. The registry
// is global and follows the renderers' lifetimes: the first one creates it, the last one frees it.
// So a test that looks at the registry depends on no renderer being left alive by an earlier test.
// This helper reads the registered names that are active, in registry order, for the tests to
// compare.
std::vector<std::string> ActiveNames()
{
  TStringList list;
  ListActiveRenderers(list);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i)
    names.push_back(list.Strings(i));
  return names;
}

TEST(RenderRegistry, OrderActiveFlagAndFilter)
{
  ASSERT_EQ(RenderList(), nullptr);
  {
    TRPRender a(nullptr), b(nullptr);
    a.SetDisplayName("A");
    b.SetDisplayName("B");
    a.SetFileExtension("*.a");
    b.SetFileExtension("*.b");
    EXPECT_EQ(BuildRenderFilter(), "A|*.a|B|*.b");
    a.SetDisplayName("A2");  // renaming moves it to the end
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"B", "A2"}));
    b.SetActive(false);
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"A2"}));
    EXPECT_EQ(BuildRenderFilter(), "A2|*.a");
    // With both renderers inactive the filter is empty, though both are still registered.
    a.SetActive(false);
    EXPECT_EQ(BuildRenderFilter(), "");
  }
  EXPECT_EQ(RenderList(), nullptr) << "the last renderer frees the registry";
  // A renderer made after the registry was freed has to build it again; without a display name of
  // its own it is listed as "RPRender".
  TRPRender c(nullptr);
  ASSERT_NE(RenderList(), nullptr);
  EXPECT_EQ(RenderList()->Strings(0), "RPRender");
}

TEST(RenderRegistry, PublishedProperties)
{
  TRPRender render(nullptr);
  TClass cls = render.ClassType();
  ASSERT_NE(cls->FindProperty("Active"), nullptr);
  SetStrProp(&render, cls->FindProperty("DisplayName"), "Via table");
  SetStrProp(&render, cls->FindProperty("FileExtension"), "*.x");
  SetOrdProp(&render, cls->FindProperty("Active"), 0);
  EXPECT_EQ(render.DisplayName(), "Via table");
  EXPECT_EQ(render.FileExtension(), "*.x");
  EXPECT_FALSE(render.Active());
  // The registry entry changed too, so writing through the property table has the same effect as
  // calling SetDisplayName.
  EXPECT_EQ(RenderList()->Strings(0), "Via table");
}

// The object and the persistent objects its properties hold (the PDF document information), by
// path.
void Settings(TPersistent* object, const std::string& path, std::vector<std::pair<std::string, TPersistent*>>& out)
{
  out.emplace_back(path, object);
  // Only the root has an empty path, so the walk goes one level deep: a held object is listed
  // under its property's name, and what it holds itself is not followed.
  for (const TPropInfo* prop : object->ClassType()->Properties())
    if (prop->Kind() == TTypeKind::tkClass && prop->GetObj && path.empty()) {
      auto* held = dynamic_cast<TPersistent*>(prop->GetObj(*object));
      // A null property, a held component and a string list are all left out.
      if (held && !dynamic_cast<TComponent*>(held) && !dynamic_cast<TStrings*>(held))
        Settings(held, std::string(prop->Name), out);
    }
}

TEST(RenderRegistry, EmptiedTextsComeBackEmptyAfterAStoreAndARead)
{
  // A text a new component starts with (a title, a status format, the PDF producer, an exporter's
  // name), emptied, stored and read into a new component, stays empty.
  const std::vector<std::function<std::unique_ptr<TComponent>()>> classes{
      [] { return std::make_unique<TRvNDRWriter>(nullptr); }, [] { return std::make_unique<TRvRenderText>(nullptr); },
      [] { return std::make_unique<TRvRenderPDF>(nullptr); }, [] { return std::make_unique<TRvRenderHTML>(nullptr); },
      [] { return std::make_unique<TRvRenderRTF>(nullptr); }};
  // Counts the properties really tested, so that the loops cannot pass by finding nothing to
  // check.
  int emptied = 0;
  for (const auto& make : classes) {
    auto probe = make();
    std::vector<std::pair<std::string, TPersistent*>> objects;
    Settings(probe.get(), "", objects);
    for (const auto& [path, object] : objects)
      for (const TPropInfo* prop : object->ClassType()->Properties()) {
        // Keeps only string properties that can be set, are stored and have text in a new
        // component; the others have no starting text that could come back.
        if (prop->Kind() != TTypeKind::tkLString || !prop->SetStr || !IsStoredProp(object, prop) ||
            prop->GetStr(*object).empty())
          continue;
        SCOPED_TRACE(std::string(probe->ClassName()) + " " + path + "." + std::string(prop->Name));
        // The collected objects belong to the probe, so the same path is looked up again in each
        // new component.
        auto find = [&](TComponent* c) {
          std::vector<std::pair<std::string, TPersistent*>> all;
          Settings(c, "", all);
          for (const auto& [p, o] : all)
            if (p == path)
              return o;
          return static_cast<TPersistent*>(nullptr);
        };
        auto a = make();
        prop->SetStr(*find(a.get()), "");
        TMemoryStream stream;
        {
          TWriter writer(stream);
          writer.WriteProperties(a.get());
          // Ends the property list, so that ReadProperties knows where to stop.
          writer.WriteListEnd();
        }
        stream.SetPosition(0);
        auto b = make();
        TReader reader(stream);
        reader.ReadProperties(b.get());
        // The new component began with its default text, so it is empty only if the empty value
        // was written to the stream and read back.
        EXPECT_EQ(prop->GetStr(*find(b.get())), "");
        ++emptied;
      }
  }
  EXPECT_GE(emptied, 12);
}

TEST(RenderFramework, AllowedOutputsAndAdvancePos)
{
  TRPRender render(nullptr);
  EXPECT_FALSE(render.GetOutputInvalid());
  render.AllowPreviewOnly();
  EXPECT_TRUE(render.GetOutputInvalid());
  render.AllowPrinterOnly();
  EXPECT_FALSE(render.GetOutputInvalid());
  // The output is made invalid again first, otherwise AllowAll would have nothing to change.
  render.AllowPreviewOnly();
  render.AllowAll();
  EXPECT_FALSE(render.GetOutputInvalid());

  // AdvancePos follows the converter's font rotation.
  TMemoryStream empty;
  TRPConverter converter(empty, render);
  render.Converter = &converter;
  converter.FontRec.Rotation = 90;
  double x = 1, y = 5;
  // At 90 degrees the text runs up the page: an advance of 1 takes y from 5 to 4 and leaves x at
  // 1.
  render.AdvancePos(x, y, 1);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(y, 4, 1e-12);
  converter.FontRec.Rotation = 0;
  render.AdvancePos(x, y, 2);
  EXPECT_NEAR(x, 3, 1e-12);
}

TEST(RenderFramework, WordHelpers)
{
  TRPRender render(nullptr);
  // One blank between a and b plus two between b and c make 3; the leading and trailing ones do
  // not count.
  EXPECT_EQ(render.CountInnerSpaces("  a b  c "), 3);
  EXPECT_EQ(render.CountInnerSpaces("   "), 0);

  struct Case {
    const char* text;
    const char* word;
    const char* rest;
  } cases[] = {
      {"", "", ""},
      {"  ab cd", "  ab", " cd"},
      {"abc", "abc", ""},
      {"   ", "   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AnsiString text = c.text, word;
    // The word takes its leading blanks with it and the rest keeps the blank that follows, so
    // joining both gives the text again.
    render.GetNextWord(text, word);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(text, c.rest);
  }

  // A double-byte character whose trail byte is a blank stays whole.
  TLocaleGuard japanese("ja_JP");
  // Lead bytes depend on the locale's code page, so the guard must be in place before the text is
  // split.
  ASSERT_TRUE(IsLeadByte(0x82));
  AnsiString text = "\x82\x20x y", word;
  render.GetNextWord(text, word);
  EXPECT_EQ(word, "\x82\x20x");
  EXPECT_EQ(text, " y");

  AnsiString spaces;
  text = "  z ";
  // Only the leading blanks move to the second argument; the one after z stays.
  render.GetLeadingSpaces(text, spaces);
  EXPECT_EQ(spaces, "  ");
  EXPECT_EQ(text, "z ");

  AnsiString plain;
  // The last run has no closing \4 and is still removed, up to the end of the text.
  TRPRender::StripFormatting("a\1B1\4b\1I1", plain);
  EXPECT_EQ(plain, "ab");
}

TEST(RenderFramework, MissingInputFileFailsBeforeDocBegin)
{
  test::TRecordingRender render;
  render.InputFileName = "/nonexistent/snapshot.ndr";
  try {
    // Without a stream the renderer opens InputFileName itself.
    render.RenderStream(nullptr);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.Message()).find("/nonexistent/snapshot.ndr"), std::string::npos);
  }
  // The open fails before the first drawing call, so nothing is recorded and no document is left
  // half begun.
  EXPECT_TRUE(render.Log.empty());
  EXPECT_FALSE(render.Rendering());
}

TEST(RenderFramework, RenderFileReadsTheSnapshotFile)
{
  auto path = std::filesystem::temp_directory_path() / "rep4_render_file.ndr";
  {
    // The inner block closes the file, so its contents are fully written before RenderFile opens
    // it.
    std::ofstream out(path, std::ios::binary);
    out << test::PagedStream(2);
  }
  test::TRecordingRender render;
  render.RenderFile(path.string());
  EXPECT_EQ(render.Texts, (std::vector<std::string>{"page 1", "page 2"}));
  // The converter lives only as long as the rendering, so the pointer must not outlast it.
  EXPECT_EQ(render.Converter, nullptr);
  EXPECT_FALSE(render.Rendering());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace ampwise
