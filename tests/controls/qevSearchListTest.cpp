// TqevSearchList on an offscreen form over a temporary lookup database: the search condition spliced
// into the query, searching as the user types, OK and cancel, the visible state, layout, headers,
// validation and the new and edit requests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "controls/qevSearchList.h"
#include "platform/core/Database.h"
#include "platform/core/Hooks.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "support/KeyInput.h"
#include "support/LookupDatabase.h"

namespace ampwise {
namespace {

using test::SendKey;

// Types UTF-8 text key by key into the focused widget.
void Type(const char* utf8)
{
  // Qt's codes for letter keys are those of the capitals, so the key is upper-cased while the text
  // keeps the character as typed.
  for (QChar c : QString::fromUtf8(utf8))
    SendKey(c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

TEST(SpliceSearchConditionTest, PutsTheLikeConditionIntoTheWhereClause)
{
  struct Case {
    const char* sql;
    const char* pattern;
    const char* expected;
  };
  // An existing condition is put in parentheses behind the new one. Without them, "x AND A=1 or
  // B=2" would let every row with B=2 through, whatever was typed. The closing parenthesis
  // directly before ORDER or GROUP still separates the words. Keywords are found in either case,
  // and the original spelling is kept.
  const Case cases[] = {
      {"SELECT ID, Bezeichnung FROM T", "M\xFC% \xA6 % \xA6 %",
       "SELECT ID, Bezeichnung FROM T WHERE Bezeichnung LIKE 'M\xFC% \xA6 % \xA6 %'"},
      {"SELECT ID, Bezeichnung FROM T WHERE Aktiv=1 ORDER BY Bezeichnung", "a% \xA6 % \xA6 %",
       "SELECT ID, Bezeichnung FROM T WHERE Bezeichnung LIKE 'a% \xA6 % \xA6 %' AND ( Aktiv=1 )ORDER BY Bezeichnung"},
      {"select ID, Bezeichnung from T where A=1 or B=2 group by ID order by 2", "x%",
       "select ID, Bezeichnung from T where Bezeichnung LIKE 'x%' AND ( A=1 or B=2 )group by ID order by 2"},
      {"SELECT ID, Bezeichnung FROM T WHERE A=1", "x%",
       "SELECT ID, Bezeichnung FROM T WHERE Bezeichnung LIKE 'x%' AND ( A=1)"},
      // A quote typed into a search field stays a character of the pattern.
      {"SELECT ID, Bezeichnung FROM T", "O'Neil%", "SELECT ID, Bezeichnung FROM T WHERE Bezeichnung LIKE 'O''Neil%'"},
      // Without WHERE the condition goes before the first ORDER BY or GROUP BY.
      {"SELECT ID FROM T ORDER BY ID", "x%", "SELECT ID FROM T WHERE Bezeichnung LIKE 'x%' ORDER BY ID"},
      {"select ID from T group by ID order by 1", "x%",
       "select ID from T WHERE Bezeichnung LIKE 'x%' group by ID order by 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(SpliceSearchCondition(c.sql, c.pattern), c.expected);
  }
}

// A shown form with the search list between two edits.
class QevSearchListTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Three of the four persons are active. Sorted by Bezeichnung they are Maier (2), Müller Anna
    // (3) and Müller Hans (1), the order that the keys expected in the tests follow. The database
    // gets UTF-8, while the controls below hold one byte per character.
    Database.Execute({"CREATE TABLE Personen (ID INTEGER PRIMARY KEY, Bezeichnung TEXT, Aktiv INTEGER)",
                      "INSERT INTO Personen VALUES (1, 'M\xC3\xBCller \xC2\xA6 Hans \xC2\xA6 Berlin', 1), "
                      "(2, 'Maier \xC2\xA6 Eva \xC2\xA6 Bonn', 1), (3, 'M\xC3\xBCller \xC2\xA6 Anna \xC2\xA6 K\xC3\xB6ln', 1), "
                      "(4, 'Schmidt \xC2\xA6 Jan \xC2\xA6 Berlin', 0)"});
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 500, 200);
    // The edits on either side show where the focus goes: it starts in this one and is expected in
    // After once a search has ended.
    Before = new TqevEdit(Form.get());
    Before->SetParent(Form.get());
    Before->SetBounds(10, 10, 100, 21);
    List = new TqevSearchList(Form.get());
    List->SetName("PersonSearchList");
    List->SetParent(Form.get());
    List->SetBounds(120, 10, 241, 125);
    After = new TqevEdit(Form.get());
    After->SetParent(Form.get());
    After->SetBounds(380, 10, 100, 21);
    // The statement has to be set before FillList, which loads the entries with it.
    List->SetListSQL("SELECT ID, Bezeichnung FROM Personen WHERE Aktiv=1 ORDER BY Bezeichnung");
    List->FillList();
    Form->Show();
    // Focus and key input need an active window, so this comes before the first SetFocus.
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
    Before->SetFocus();
  }

  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  // Declared before Form and so destroyed after it; the list can use the database until the form
  // is gone.
  test::TLookupDatabase Database;
  std::unique_ptr<TForm> Form;
  TqevEdit* Before = nullptr;
  TqevSearchList* List = nullptr;
  TqevEdit* After = nullptr;
};

TEST_F(QevSearchListTest, TypingSearchesAndSelectsTheFirstMatch)
{
  // Starting the search moves the focus into the first field, so the typed keys need no explicit
  // SetFocus.
  List->SearchAction();
  ASSERT_TRUE(List->SearchField(0)->Focused());
  Type("M\xC3\xBC");
  // Each field's text is followed by % and the three parts are joined by the separator. "Mü" with
  // two empty fields gives "Mü% ¦ % ¦ %", which matches the stored form "name ¦ first name ¦
  // town".
  EXPECT_EQ(List->Query()->SQL(),
            "SELECT ID, Bezeichnung FROM Personen WHERE Bezeichnung LIKE 'M\xFC% \xA6 % \xA6 %' AND ( Aktiv=1 )ORDER BY "
            "Bezeichnung");
  // Both Müllers match; Anna comes first in the sort order, so her key is selected.
  EXPECT_EQ(List->ItemKey(), 3);
  EXPECT_EQ(List->GetItemValue(), "M\xFCller \xA6 Anna \xA6 K\xF6ln");
  EXPECT_EQ(List->DisplayField()->Text(), List->GetItemValue());
  EXPECT_EQ(List->List()->Items()->Count(), 3);  // the list itself is not filtered

  List->SearchField(1)->SetFocus();
  // The fields work together: "Mü" in the first and "h" in the second leave Hans.
  Type("h");
  EXPECT_EQ(List->ItemKey(), 1);

  // A quote is searched for, not an error.
  Type("'");
  EXPECT_EQ(List->ItemIndex(), -1);

  // Without matches the key becomes 0: the no-selection entry when it is shown.
  List->SetShowNoSelection(true);
  List->FillList();
  // Setting the text from code starts a search just as typing does. Nobody matches, and the entry
  // at index 0 with key -1 and empty text is selected.
  List->SearchField(2)->SetText("x");
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_EQ(List->ItemKey(), -1);
  EXPECT_EQ(List->DisplayField()->Text(), "");
}

TEST_F(QevSearchListTest, ASortedListWithoutWhereIsSearchedAndRejectedStatementsRaise)
{
  // The list is not refilled; only the search uses the new statement. In descending order Müller
  // Hans is the first match for "M", hence key 1.
  List->SetListSQL("SELECT ID, Bezeichnung FROM Personen ORDER BY Bezeichnung DESC");
  List->SearchAction();
  List->SearchField(0)->SetText("M");
  EXPECT_EQ(List->ItemKey(), 1);

  List->SetListSQL("SELECT ID, Bezeichnung FROM Unbekannt ORDER BY Bezeichnung");
  // The search runs while the text is being set, so the database error reaches the caller of
  // SetText.
  EXPECT_THROW(List->SearchField(0)->SetText("Ma"), EDatabaseError);
}

TEST_F(QevSearchListTest, CancelRestoresTheEntryOfTheStartAndOKKeepsTheNewOne)
{
  // Key 2 is the first entry, so each Down moves to a known key: 3, then 1. This is also the entry
  // that cancelling has to bring back.
  List->SetItemKey(2);
  int oks = 0;
  List->OnOK = [&](TObject*) { ++oks; };

  List->SearchAction();
  SendKey(Qt::Key_Down);  // from the search field into the list, and one entry down
  EXPECT_TRUE(List->List()->Focused());
  EXPECT_EQ(List->ItemKey(), 3);
  SendKey(Qt::Key_Down);
  EXPECT_EQ(List->ItemKey(), 1);
  // Escape puts the selection back, ends the search and moves the focus on, without firing OnOK.
  SendKey(Qt::Key_Escape);
  EXPECT_EQ(List->ItemKey(), 2);
  EXPECT_FALSE(List->Searching());
  EXPECT_TRUE(After->Focused());
  EXPECT_EQ(oks, 0);

  List->SearchAction();
  SendKey(Qt::Key_Down);
  // Return confirms: OnOK fires once and key 3 becomes the entry that a later cancel restores.
  SendKey(Qt::Key_Return);
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(List->ItemKey(), 3);
  EXPECT_FALSE(List->Searching());
  EXPECT_TRUE(After->Focused());

  // Cancel now returns to the confirmed entry.
  List->SearchAction();
  Type("Ma");
  EXPECT_EQ(List->ItemKey(), 2);
  // The button does the same as Escape: typing had moved the selection to Maier, and it returns to
  // 3.
  List->CancelButton()->Click();
  EXPECT_EQ(List->ItemKey(), 3);
}

TEST_F(QevSearchListTest, VisibleStateFollowsReadOnlySearchingAndShowNew)
{
  struct Case {
    bool readOnly;
    bool searching;
    bool showNew;
    bool searchButton, newEdit, okCancel, display, searchAndList;
  };
  // Read-only overrides everything and leaves just the display field. Otherwise searching swaps
  // the display field and search button for the fields, the list and OK/Cancel. New and Edit need
  // both searching and ShowNew.
  const Case cases[] = {
      {false, false, false, true, false, false, true, false}, {false, true, false, false, false, true, false, true},
      {false, true, true, false, true, true, false, true},    {true, false, true, false, false, false, true, false},
      {true, true, true, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.readOnly) + std::to_string(c.searching) + std::to_string(c.showNew));
    // The same list goes through all cases, so read-only is lifted first and the searching state
    // is set on a writable list; the read-only state of the case comes last.
    List->SetReadOnly(false);
    List->SetSearching(c.searching);
    List->SetReadOnly(c.readOnly);
    List->SetShowNew(c.showNew);
    EXPECT_EQ(List->SearchButton()->Visible(), c.searchButton);
    EXPECT_EQ(List->NewButton()->Visible(), c.newEdit);
    EXPECT_EQ(List->EditButton()->Visible(), c.newEdit);
    EXPECT_EQ(List->OKButton()->Visible(), c.okCancel);
    EXPECT_EQ(List->CancelButton()->Visible(), c.okCancel);
    EXPECT_EQ(List->DisplayField()->Visible(), c.display);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(List->SearchField(i)->Visible(), c.searchAndList);
    EXPECT_EQ(List->List()->Visible(), c.searchAndList);
  }
}

TEST_F(QevSearchListTest, ChildrenFollowTheSizeAndHeadersFillTheLabels)
{
  EXPECT_EQ(List->SearchSeparator(), " \xA6 ");
  EXPECT_EQ(List->SearchButton()->Caption(), "Suchen/Ausw\xE4hlen");
  EXPECT_EQ(List->SeparatorLabel(0)->Caption(), "\xA6");
  EXPECT_EQ(List->DisplayField()->Width(), 241);
  EXPECT_TRUE(List->DisplayField()->ReadOnly());

  List->SetBounds(120, 10, 300, 200);
  // The list takes the height between the search fields and the button row: it starts at 35 and
  // ends at 183, 17 above the new bottom of 200, where the buttons begin.
  EXPECT_EQ(List->List()->BoundsRect(), Rect(0, 35, 300, 183));
  EXPECT_EQ(List->SearchField(2)->Width(), 134);
  EXPECT_EQ(List->DisplayField()->Width(), 300);
  EXPECT_EQ(List->SearchButton()->Width(), 300);
  for (TButton* b : {List->OKButton(), List->NewButton(), List->EditButton(), List->CancelButton()})
    EXPECT_EQ(b->Top(), 183);
  EXPECT_EQ(List->CancelButton()->Left(), 180);

  // Two headers for three labels: the third label must end up empty instead of the missing line
  // being read.
  TStringList headers;
  headers.SetCommaText("Name,Vorname");
  List->SetHeaders(&headers);
  List->SetHeaders(nullptr);  // ignored
  EXPECT_EQ(List->HeaderLabel(0)->Caption(), "Name");
  EXPECT_EQ(List->HeaderLabel(1)->Caption(), "Vorname");
  EXPECT_EQ(List->HeaderLabel(2)->Caption(), "");
  // The label between the two given headers shows the full separator with its blanks; the one
  // before the empty third header keeps its plain sign.
  EXPECT_EQ(List->SeparatorLabel(0)->Caption(), " \xA6 ");
  EXPECT_EQ(List->SeparatorLabel(1)->Caption(), "\xA6");
  // A new separator reaches the label at once, without setting the headers again.
  List->SetSearchSeparator("/");
  EXPECT_EQ(List->SeparatorLabel(0)->Caption(), "/");
}

TEST_F(QevSearchListTest, ValidationColoursTheList)
{
  List->SetShowNoSelection(true);
  // Mandatory switches the no-selection entry off, but the list has to be filled again before its
  // entries reflect that.
  List->SetMandatory(true);
  EXPECT_FALSE(List->ShowNoSelection());
  List->FillList();
  EXPECT_FALSE(List->IsValid());
  EXPECT_EQ(List->ErrorText(), "keine g\xFCltige Auswahl");
  // Colour values hold red in the lowest byte, so 0x0000FF is red.
  EXPECT_EQ(List->List()->Color(), TColor(0x0000FF));
  EXPECT_EQ(List->List()->Font()->Color(), clWhite);
  List->SetItemKey(1);
  EXPECT_TRUE(List->IsValid());
  EXPECT_EQ(List->List()->Color(), clWhite);

  // Reset clears the selection, the displayed text and the error text together, without bringing
  // back an earlier entry.
  List->Reset();
  EXPECT_EQ(List->ItemIndex(), -1);
  EXPECT_EQ(List->ItemKey(), -1);
  EXPECT_EQ(List->DisplayField()->Text(), "");
  EXPECT_EQ(List->ErrorText(), "");
}

// As in the combo box: the no-selection entry is the entry itself, whatever the flags say later.
TEST_F(QevSearchListTest, NoSelectionEntryIsTheEntryNotTheFlag)
{
  List->SetShowNoSelection(true);
  List->FillList();
  // This clears the ShowNoSelection flag while the loaded list still has the entry at index 0.
  // Choosing it must give key -1, not the key of a person.
  List->SetMandatory(true);
  List->SetItemIndex(0);
  EXPECT_EQ(List->ItemKey(), -1);
  EXPECT_FALSE(List->IsValid());
  // The list holds four lines, but the no-selection entry does not count as an item.
  EXPECT_EQ(List->ItemCount(), 3);

  List->FillList();  // now without the entry
  // The reverse mismatch: the flag is on, but the loaded list has no such entry. Index 0 is
  // therefore Maier with key 2.
  List->SetShowNoSelection(true);
  List->SetItemIndex(0);
  EXPECT_EQ(List->ItemKey(), 2);
  EXPECT_EQ(List->DisplayField()->Text(), "Maier \xA6 Eva \xA6 Bonn");
  EXPECT_EQ(List->ItemCount(), 3);
}

TEST_F(QevSearchListTest, NewAndEditRequestsCarryTheCaption)
{
  List->SetNewForm(dfKontakt);
  List->SetNewFormCaption("Neue Person");
  List->SetItemKey(2);
  std::vector<std::pair<int, bool>> calls;
  int answer = -1;
  // id works in both directions: it brings the current key, which is recorded first, and takes
  // back the key to select. answer is captured by reference, so a value assigned later applies to
  // the next call.
  auto handler = [&](TObject*, qevDatenForm form, int& id, bool newflag, const AnsiString& caption) {
    EXPECT_EQ(form, dfKontakt);
    EXPECT_EQ(caption, "Neue Person");
    calls.emplace_back(id, newflag);
    id = answer;
  };
  List->OnNew = handler;
  List->OnEdit = handler;

  List->SearchAction();
  SendKey(Qt::Key_F3);  // ShowNew off
  EXPECT_TRUE(calls.empty());
  List->SetShowNew(true);
  // The row goes into the database alone. The list can show it only if it reloads after the
  // request, which the count of 4 confirms.
  Database.Execute({"INSERT INTO Personen VALUES (5, 'Neu \xC2\xA6 Nina \xC2\xA6 Ulm', 1)"});
  answer = 5;
  SendKey(Qt::Key_F3);
  EXPECT_EQ(List->ItemKey(), 5);
  EXPECT_EQ(List->List()->Items()->Count(), 4);
  SendKey(Qt::Key_F4);
  ASSERT_EQ(calls.size(), 2u);
  // A request for a new person starts with -1 even though Maier was selected. The edit request
  // carries 5, the key that the first call returned and the list then selected.
  EXPECT_EQ(calls[0], std::make_pair(-1, true));
  EXPECT_EQ(calls[1], std::make_pair(5, false));

  List->SetItemKey(-1);
  List->EditButton()->Click();  // nothing selected: no request
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(QevSearchListTest, MouseOverTheListHintsTheEntryAndADoubleClickConfirms)
{
  List->SetItemKey(2);
  int oks = 0;
  List->OnOK = [&](TObject*) { ++oks; };
  List->SearchAction();
  // The list became visible just before; its layout has to be finished so that the item rectangle
  // below is right.
  Application->ProcessMessages();
  auto* widget = static_cast<QListWidget*>(List->List()->Widget());
  QWidget* viewport = widget->viewport();
  // Index 1 is Müller Anna, key 3, while Maier is selected. The hint must follow the pointer and
  // not the selection.
  const QPoint second = widget->visualItemRect(widget->item(1)).center();
  QMouseEvent move(QEvent::MouseMove, QPointF(second), viewport->mapToGlobal(QPointF(second)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  EXPECT_EQ(List->List()->Hint, "M\xFCller \xA6 Anna \xA6 K\xF6ln");

  // The full sequence Qt sends for a double click. The first press and release select the entry,
  // and the whole sequence must confirm just once.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, QPointF(second), viewport->mapToGlobal(QPointF(second)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &click);
  }
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(List->ItemKey(), 3);
  EXPECT_FALSE(List->Searching());
}

TEST_F(QevSearchListTest, AReadOnlyListAtDesignTimeRefusesSearching)
{
  // Collects the message instead of showing a box that waits for an answer, so it must exist
  // before SetSearching is called.
  TScriptedMessageBox messages;
  List->SetDesigning(true);
  List->SetReadOnly(true);
  List->SetSearching(true);
  EXPECT_FALSE(List->Searching());
  ASSERT_EQ(messages.Shown().size(), 1u);
  // The refusal names the component, so the text contains the name given in SetUp.
  EXPECT_EQ(messages.Shown()[0].Text, "PersonSearchList ist ReadOnly. Kann nicht auf Searching gesetzt werden.");
  // At run time the flag is taken; the read-only look still wins.
  List->SetDesigning(false);
  List->SetSearching(true);
  EXPECT_TRUE(List->Searching());
  EXPECT_FALSE(List->List()->Visible());
  // Still the one message from design time: the run-time call was accepted silently.
  EXPECT_EQ(messages.Shown().size(), 1u);
}

TEST(QevSearchListProperties, PublishedDefaultsAreThoseOfANewList)
{
  TqevSearchList fresh(nullptr);
  for (const char* name : {"Mandatory", "NewForm", "ReadOnly", "Searching", "ShowNew", "ShowNoSelection", "Anchors",
                           "Enabled", "TabOrder", "TabStop", "Visible"}) {
    SCOPED_TRACE(name);
    // The first group of properties can be read as ordinals, so the published default is compared
    // with the value of a freshly built list. A default changed in one place alone fails here. The
    // strings, events and headers further down are checked just for being published.
    const TPropInfo* info = GetPropInfo(&fresh, name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(GetOrdProp(&fresh, info), info->Default);
  }
  for (const char* name : {"Headers", "SearchSeparator", "OnEdit", "OnNew", "OnValidate", "OnOK", "NewFormCaption"})
    EXPECT_NE(GetPropInfo(&fresh, name), nullptr) << name;
  EXPECT_EQ(fresh.ItemKey(), -1);
  EXPECT_EQ(fresh.Width(), 241);
  EXPECT_EQ(fresh.Height(), 125);
}

}  // namespace
}  // namespace ampwise
