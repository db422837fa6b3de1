// The edit control's whole text whatever the layout state: characters inserted while updates are
// locked (not measured yet) are in GetText, hidden text is not, before and after the layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WpWinCtr.h"
#include "support/RichTextChecker.h"

namespace ampwise {
namespace {

// A form holding one edit control, shown or not.
struct GetTextHost {
  explicit GetTextHost(bool shown)
  {
    Form->SetBounds(0, 0, 400, 300);
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 300, 200);
    if (shown)
      Form->Show();
    Application->ProcessMessages();
  }
  std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
  TWPCustomRtfEdit* Edit = new TWPCustomRtfEdit(Form.get());
};

TEST(WpWinCtrGetText, CharactersNotLaidOutYetAreInTheText)
{
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "never shown");
    GetTextHost h(shown);
    TWPCustomRtfEdit* edit = h.Edit;
    TWPRTFTextInput& engine = *edit->Memo();
    // A fresh text, typed into with updates locked.
    edit->BeginUpdate();
    edit->InputString("ab");
    EXPECT_EQ(edit->GetText(), "ab");
    edit->EndUpdate();
    edit->SetText("ab\r\ncd");
    EXPECT_EQ(edit->GetText(), "ab\r\ncd");

    // "h" in hidden text at the end of the first paragraph: left out laid out or not.
    edit->SetSelPosLen(2, 0);
    edit->InputString("h");
    engine.FirstPar()->FirstLine->Attrs[2].Style += afsHidden;
    engine.FirstPar()->Prop += paprMustReformat;
    EXPECT_EQ(edit->GetText(), "ab\r\ncd");
    edit->ReformatAll();
    EXPECT_EQ(edit->GetText(), "ab\r\ncd");

    struct Case {
      int pos;
      const char* typed;
      const char* expected;
    } cases[] = {
        {0, "x", "xab\r\ncd"},
        {5, "yz", "xab\r\nyzcd"},
        {9, "!", "xab\r\nyzcd!"},
    };
    edit->BeginUpdate();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      edit->SetSelPosLen(c.pos, 0);
      edit->InputString(c.typed);
      EXPECT_EQ(edit->GetText(), c.expected);
      EXPECT_EQ(edit->GetTextLen(), static_cast<int>(std::string(c.expected).size()));
    }
    edit->EndUpdate();
    EXPECT_EQ(edit->GetText(), "xab\r\nyzcd!");
    EXPECT_EQ(testing_support::CheckRichText(engine), "");
  }
}


// The layout gives no width to text it clips (a line without word wrap wider than the control) and
// may give none to a tab ending on its stop or to a character its font does not measure: all of it
// is text all the same; only hidden text and codes are left out.
TEST(WpWinCtrGetText, TextWithoutWidthIsInTheText)
{
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "never shown");
    GetTextHost h(shown);
    TWPCustomRtfEdit* edit = h.Edit;
    TWPRTFTextInput& engine = *edit->Memo();
    const std::string wide(400, 'w');
    edit->SetText(("a\tb\r\n" + wide).c_str());
    engine.FirstPar()->Next->Prop += paprNoWordWrap;
    engine.FirstPar()->Next->Prop += paprMustReformat;
    edit->ReformatAll();
    EXPECT_EQ(edit->GetText(), "a\tb\r\n" + wide);
    // Widths the layout left at 0, the tab's included.
    TLine* line = engine.FirstPar()->FirstLine;
    for (int i = 0; i < line->Length; ++i)
      line->Attrs[i].Width = 0;
    EXPECT_EQ(edit->GetText(), "a\tb\r\n" + wide);
    line->Attrs[2].Style += afsHidden;
    EXPECT_EQ(edit->GetText(), "a\t\r\n" + wide);
    EXPECT_EQ(edit->GetTextLen(), static_cast<int>(std::string("a\t\r\n").size() + wide.size()));
  }
}

}  // namespace
}  // namespace ampwise
