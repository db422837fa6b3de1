// The edit control's properties: the edge cases of option sets, values and events, the start values
// the property table publishes, and the limits that clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/TypInfo.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise {
namespace {

// A shown form with `count` edit controls; the unit's global switches come back afterwards.
class EditForm {
public:
  // The edits get the form as their owner and are not deleted here, so the plain pointers in Edits
  // are for use while Form lives.
  explicit EditForm(int count = 1)
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    for (int i = 0; i < count; ++i) {
      auto* edit = new TWPCustomRtfEdit(Form.get());
      edit->SetParent(Form.get());
      // Steps of 60 with a height of 50 keep the edits apart: three of them start at 10, 70 and
      // 130, and the last ends at 180, within the form's 300.
      edit->SetBounds(10, 10 + 60 * i, 300, 50);
      Edits.push_back(edit);
    }
    Form->Show();
    Application->ProcessMessages();
  }
  // The body runs before the members are destroyed, so the switches are reset while the form and
  // its edits still exist. They go to an empty set and false, not to values saved by the
  // constructor.
  ~EditForm()
  {
    gl_UseGlobalOptions = TWPUseGlobalOptions();
    gl_Ignore_UseGlobalOptions = false;
  }
  // The index is not checked: i must be from 0 to count - 1.
  TWPCustomRtfEdit& Edit(int i = 0) const { return *Edits[static_cast<size_t>(i)]; }

  std::unique_ptr<TForm> Form;
  std::vector<TWPCustomRtfEdit*> Edits;
};

// Each case builds its own EditForm, so options, handlers and global switches of one case do not
// reach the next.
TEST(WpWinCtrProps, EdgeCases)
{
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"EditOptions set on one of three editors is set on all of them",
       [] {
         EditForm f(3);
         gl_UseGlobalOptions = TWPUseGlobalOptions{wpSetEditOptions};
         const TWPEditOptions options{wpAlwaysInsert, wpNoVertScrolling};
         // The middle edit is the one set, so the loop below sees the options arrive at an edit
         // created before it and at one created after it.
         f.Edit(1).SetEditOptions(options);
         for (TWPCustomRtfEdit* e : f.Edits) {
           EXPECT_EQ(e->GetEditOptions(), options);
           EXPECT_EQ(e->Memo()->EditOptions, options);
         }
         // A flag still true here would keep later setters from spreading their options.
         EXPECT_FALSE(gl_Ignore_UseGlobalOptions);
         // Without the member (or while propagation runs) only the control itself changes.
         gl_UseGlobalOptions = TWPUseGlobalOptions{wpSetViewOptions};
         f.Edit(0).SetEditOptions(TWPEditOptions{wpActivateUndo});
         EXPECT_EQ(f.Edit(2).GetEditOptions(), options);
         // The switch now names the view options, so this setter does reach Edit(2), while the
         // undo option set just before stayed with Edit(0).
         f.Edit(0).SetViewOptions(TWPViewOptions{wpShowCR});
         EXPECT_EQ(f.Edit(2).GetViewOptions(), TWPViewOptions{wpShowCR});
       }},
      {"the height limit and the text flow exclude each other",
       [] {
         EditForm f;
         TWPCustomRtfEdit& e = f.Edit();
         // When both modes are asked for, the height limit wins and the text flow is dropped;
         // asked for alone, the text flow is accepted and reaches the engine too.
         e.SetEditBoxModes(TWPEditBoxModes{wpemLimitTextHeight, wpemCheckTextFlow});
         EXPECT_EQ(e.GetEditBoxModes(), TWPEditBoxModes{wpemLimitTextHeight});
         e.SetEditBoxModes(TWPEditBoxModes{wpemCheckTextFlow});
         EXPECT_EQ(e.GetEditBoxModes(), TWPEditBoxModes{wpemCheckTextFlow});
         EXPECT_EQ(e.Memo()->EditBoxModes, TWPEditBoxModes{wpemCheckTextFlow});
       }},
      {"the height limit turns both scroll bars into the horizontal one",
       [] {
         EditForm f;
         TWPCustomRtfEdit& e = f.Edit();
         e.SetScrollBars(ssBoth);
         // The scroll bars change as a side effect of this setter, so ssBoth has to be set first
         // for the case to show anything.
         e.SetEditBoxModes(TWPEditBoxModes{wpemLimitTextHeight});
         EXPECT_EQ(e.ScrollBars(), ssHorizontal);
       }},
      {"Modified raises its event once per change, not from inside it",
       [] {
         EditForm f;
         TWPCustomRtfEdit& e = f.Edit();
         int raised = 0;
         // The handler takes the change back while the event is still running. If that nested
         // change raised the event again, raised would be 2 instead of 1.
         e.OnChangeModified = [&](TObject* sender) {
           EXPECT_EQ(sender, &e);
           ++raised;
           if (e.GetModified())
             e.SetModified(false);
         };
         // A new control is already unmodified, so this call changes nothing and must stay silent.
         e.SetModified(false);
         EXPECT_EQ(raised, 0);
         e.SetModified(true);
         EXPECT_EQ(raised, 1);
         EXPECT_FALSE(e.GetModified());
       }},
      {"Inserting off reports an empty insert status",
       [] {
         EditForm f;
         TWPCustomRtfEdit& e = f.Edit();
         std::vector<std::string> told;
         // The handler sits on the engine, yet the sender it gets is the control.
         e.Memo()->OnSetStatusString = [&](TObject* sender, TWPStatusItemCont item, const AnsiString& text,
                                           const AnsiString& value) {
           EXPECT_EQ(sender, &e);
           EXPECT_EQ(item, stInsert);
           told.push_back(text + "|" + value);
         };
         e.SetInserting(false);
         e.SetInserting(true);
         // Each entry is text, a bar, then value. Off gives an empty text, so "|INS"; on gives
         // "INS|INS". The value stays the same and the text carries the state.
         EXPECT_EQ(told, (std::vector<std::string>{"|INS", "INS|INS"}));
         EXPECT_TRUE(e.GetInserting());
       }},
      {"the DBCS refinements need wpdb_Enabled",
       [] {
         EditForm f;
         TWPCustomRtfEdit& e = f.Edit();
         // The property keeps the set as it was given, but the engine gets an empty one until
         // wpdb_Enabled is in it.
         e.SetDBCSMode(TWPDBCSMode{wpdb_CalcCharWidth});
         EXPECT_EQ(e.GetDBCSMode(), TWPDBCSMode{wpdb_CalcCharWidth});
         EXPECT_TRUE(e.Memo()->DBCSMode.Empty());
         e.SetDBCSMode(TWPDBCSMode{wpdb_Enabled, wpdb_CalcCharWidth});
         EXPECT_EQ(e.Memo()->DBCSMode, (TWPDBCSMode{wpdb_Enabled, wpdb_CalcCharWidth}));
       }},
      {"invisible text reformats, grid lines only repaint",
       [] {
         EditForm f;
         TWPCustomRtfEdit& e = f.Edit();
         e.SetText("one two three");
         TWPRTFTextInput& engine = *e.Memo();
         const int broken = engine.ParsBroken;
         // The -1 is a mark that a paint replaces with 0 or more. No messages are processed before
         // the check, so the repaint has to happen inside SetViewOptions.
         engine.PaintedLines = -1;
         e.SetViewOptions(TWPViewOptions{wpShowGridlines});
         EXPECT_EQ(engine.ParsBroken, broken);
         EXPECT_GE(engine.PaintedLines, 0);
         // The grid lines stay in the set so that the invisible text is the one difference, and
         // the rise of ParsBroken can come from nothing else.
         e.SetViewOptions(TWPViewOptions{wpShowGridlines, wpShowInvisibleText});
         EXPECT_GT(engine.ParsBroken, broken);
         EXPECT_EQ(e.GetViewOptions(), (TWPViewOptions{wpShowGridlines, wpShowInvisibleText}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

TEST(WpWinCtrProps, PublishedStartValuesAreTheDefaults)
{
  EditForm f;
  TWPCustomRtfEdit& e = f.Edit();
  const TClass cls = e.ClassType();
  int checked = 0;
  for (const TPropInfo* p : cls->Properties()) {
    // Entries without a default have nothing to compare with, and those without GetOrd cannot be
    // read as a number.
    if (p->Default == TPropInfo::NoDefault || !p->GetOrd)
      continue;
    SCOPED_TRACE(p->Name);
    EXPECT_EQ(GetOrdProp(&e, p), p->Default);
    ++checked;
  }
  // Without this lower bound the loop would also pass if the filter above skipped every property.
  EXPECT_GE(checked, 20);
  EXPECT_EQ(GetSetProp(&e, GetPropInfo(cls, "EditOptions")),
            "wpTableResizing,wpTableColumnResizing,wpObjectMoving,wpObjectResizingWidth,wpObjectResizingHeight,"
            "wpObjectResizingKeepRatio,wpObjectSelecting,wpObjectDeletion,wpSpreadsheetCursorMovement,"
            "wpActivateUndo,wpActivateUndoHotkey,wpMoveCPOnPageUpDown");
  EXPECT_EQ(GetStrProp(&e, GetPropInfo(cls, "TextLoadFormat")), "AUTO");

  // AsString goes through the table as the data-binding panel uses it.
  const TPropInfo* asString = GetPropInfo(cls, "AsString");
  ASSERT_NE(asString, nullptr);
  EXPECT_EQ(GetStrProp(&e, asString), "");
  SetStrProp(&e, asString, "plain");
  EXPECT_EQ(e.GetText(), "plain");
  // rfind with position 0 matches at the very start or not at all, so this is a prefix test. The
  // plain text set above comes back as RTF.
  EXPECT_EQ(GetStrProp(&e, asString).rfind("{\\rtf", 0), 0u);

  // The numbering styles are stored only while one of them is locked.
  const TPropInfo* styles = GetPropInfo(cls, "NumberStyles");
  EXPECT_FALSE(IsStoredProp(&e, styles));
  e.GetNumberStyles()->AddStyle()->Locked = 1;
  EXPECT_TRUE(IsStoredProp(&e, styles));
}

TEST(WpWinCtrProps, NegativeLimitsCountAsNone)
{
  EditForm f;
  TWPCustomRtfEdit& e = f.Edit();
  e.SetMaxTextLength(-3);
  e.SetMaxParMustLength(-1);
  e.SetMaxLineLength(-7);
  EXPECT_EQ(e.GetMaxTextLength(), 0);
  EXPECT_EQ(e.GetMaxParMustLength(), 0);
  EXPECT_EQ(e.GetMaxLineLength(), 0);
  // A positive limit is not clamped and arrives in the engine under its own field name.
  e.SetMaxTextLength(10);
  EXPECT_EQ(e.Memo()->MaxCharsPerText, 10);
}

TEST(WpWinCtrProps, EngineEventsReachTheControlsHandlers)
{
  EditForm f;
  TWPCustomRtfEdit& e = f.Edit();
  std::vector<std::string> told;
  e.OnNewParCreatedEvent = [&](TObject* sender) {
    EXPECT_EQ(sender, &e);
    told.push_back("new");
  };
  e.OnYPosChanged = [&](TObject* sender) {
    EXPECT_EQ(sender, &e);
    told.push_back("y");
  };
  // The handlers are published: set through the table like a form reader would.
  const TPropInfo* x = GetPropInfo(&e, "OnXPosChanged");
  ASSERT_NE(x, nullptr);
  // std::any remembers the exact type it holds, so the lambda is made a TNotifyEvent first; stored
  // bare it would have the lambda's own type.
  SetMethodProp(&e, x, std::any(TNotifyEvent([&](TObject*) { told.push_back("x"); })));
  // The input holds one paragraph break, so "new" must come exactly once. The position events may
  // come more often, so for them one is the minimum.
  e.Memo()->ExInput("a\rb", true);
  EXPECT_EQ(std::count(told.begin(), told.end(), "new"), 1);
  EXPECT_GE(std::count(told.begin(), told.end(), "y"), 1);
  EXPECT_GE(std::count(told.begin(), told.end(), "x"), 1);
}

}  // namespace
}  // namespace ampwise
