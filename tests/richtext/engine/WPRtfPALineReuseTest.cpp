// Breaking a paragraph again where its lines broke before keeps their records: what such a line
// holds afterwards is what a line made fresh would hold.
#include <string>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

// A justified paragraph of several lines with an object and a tab, and a plain one after it.
void BuildReuseText(test::LayoutText& t)
{
  TTextObj* ref = t.Text.ObjReferenceList.Add(new TWPObjectBase(nullptr));
  ref->Typ = wpotChar;
  ref->Width = ref->Height = 300;
  std::string chars;
  for (int i = 0; i < 12; ++i)
    chars += "justified words \tto stretch ";
  chars += "\x01 end";
  TParagraph* par = t.AddPar(chars);
  par->Align = paralBlock;
  TAttr& object = par->FirstLine->Attrs[chars.size() - 5];
  object.Style.Include(afsIsObject);
  object.Reference = static_cast<uint32_t>(t.Text.ObjReferenceList.FindReference(ref));
  t.AddPar("after");
}

// Every field of every line, its unused slots included.
std::string EveryLineField(const TWPRTFTextPaint& text)
{
  std::string out;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      out += "line length " + std::to_string(l->Length) + " capacity " + std::to_string(l->Capacity) + " top " +
             std::to_string(l->Top) + " height " + std::to_string(l->Height) + " base " + std::to_string(l->Base) +
             " justify " + std::to_string(l->JustifyFirst) + "/" + std::to_string(l->JustifyExtra) + "/" +
             std::to_string(l->JustifyRest) + " page " + std::to_string(l->Page) + " values " +
             std::to_string(l->LayoutValues[0]) + "/" + std::to_string(l->LayoutValues[1]) + "/" +
             std::to_string(l->LayoutValues[2]) + "/" + std::to_string(l->LayoutValues[3]) + " state " +
             std::to_string(l->State.ToBits()) + "\n";
      for (int i = 0; i < l->Capacity; ++i) {
        const TAttr& a = l->Attrs[i];
        out += " " + std::to_string(static_cast<unsigned char>(l->Chars[i])) + ":" + std::to_string(a.Style.ToBits()) + "," +
               std::to_string(a.Reference) + "," + std::to_string(a.Width) + "," + std::to_string(a.Height) + "," +
               std::to_string(a.Base) + "," + std::to_string(a.Font) + "," + std::to_string(a.Size);
      }
      out += "\n";
    }
  return out;
}

// Lines broken again at the same places keep no mark, justification, page data or unused slot
// content of their past: the text equals one laid out once.
TEST(WPRtfPALineReuse, RebrokenLinesEqualFreshOnes)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  test::LayoutText fresh;
  BuildReuseText(fresh);
  fresh.Text.ReformatAll();

  test::LayoutText used;
  BuildReuseText(used);
  used.Text.ReformatAll();
  TParagraph* par = used.Text.FirstPar();
  ASSERT_GT(used.LineLengths(par).size(), 2u);
  const TLine* firstRecord = par->FirstLine;
  for (TLine* l = par->FirstLine; l; l = l->Next) {
    l->State += TLinState{listMustPaint, listAutoNewPage, listHasObjects, listHasWindows, listIsInverted, listHasHotStyle};
    l->JustifyFirst = l->JustifyExtra = l->JustifyRest = 77;
    l->Page = 5;
    l->Base = 1;
    for (uint16_t& value : l->LayoutValues)
      value = 99;
    for (int i = l->Length + 1; i < l->Capacity; ++i) {
      l->Chars[i] = 'x';
      l->Attrs[i] = l->Attrs[0];
    }
  }
  par->FirstLine->State += listIsSelected;  // one line only: a wholly selected paragraph stays so
  par->Prop.Include(paprMustReformat);
  used.Text.ReformatAll();
  ASSERT_EQ(par->FirstLine, firstRecord);  // the records were kept
  EXPECT_EQ(EveryLineField(used.Text), EveryLineField(fresh.Text));
  used.Check();
}

}  // namespace
}  // namespace ampwise
