// TqevComboBox on an offscreen form over a temporary lookup database: filling and keys, completion on
// leaving, validation, the new and edit requests, focus moves and the property table.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "controls/qevComboBox.h"
#include "controls/qevEdit.h"
#include "platform/core/Database.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "support/KeyInput.h"
#include "support/LookupDatabase.h"

namespace ampwise {
namespace {

using test::SendKey;
using test::TypeKeys;

// Both column names matter: the list takes its keys from ID and its lines from Bezeichnung, and a
// query lacking either one makes FillList throw. The ORDER BY fixes the positions the tests count
// on: Aachen 0, Berlin 1, Bern 2, München 3, each one higher when the no-selection line stands on
// top.
const char* const OrteSQL = "SELECT ID, Bezeichnung FROM Orte ORDER BY Bezeichnung";

// A shown form with an edit, the combo box and another edit; the combo box is focused.
class QevComboBoxTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The keys differ from the list positions (Berlin is at 1 with key 3), so a mix-up of index
    // and key fails a test. The umlaut goes in as the two UTF-8 bytes C3 BC and is expected back
    // from the box as the single byte FC.
    Database.Execute({"CREATE TABLE Orte (ID INTEGER PRIMARY KEY, Bezeichnung TEXT)",
                      "INSERT INTO Orte VALUES (7, 'Aachen'), (3, 'Berlin'), (5, 'Bern'), (9, 'M\xC3\xBCnchen')"});
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 500, 100);
    Before = new TqevEdit(Form.get());
    Before->SetParent(Form.get());
    Before->SetBounds(10, 10, 100, 21);
    Combo = new TqevComboBox(Form.get());
    Combo->SetParent(Form.get());
    Combo->SetBounds(120, 10, 150, 21);
    After = new TqevEdit(Form.get());
    After->SetParent(Form.get());
    After->SetBounds(280, 10, 100, 21);
    Combo->SetListSQL(OrteSQL);
    Form->Show();
    // Qt gives keyboard focus only inside the active window, so the form is activated and the
    // pending events are run before the box asks for the focus.
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
    Combo->SetFocus();
  }

  void TearDown() override
  {
    // The form goes first, while the database still exists, and takes the controls it owns with
    // it. The loop turn afterwards handles events still queued, so they don't run into the next
    // test.
    Form.reset();
    Application->ProcessMessages();
  }

  // Pairs each line's text with the key stored in its object slot. This is the raw content: the
  // no-selection line reads 0 here, while ItemKey() reports -1 for it.
  std::vector<std::pair<AnsiString, int>> Lines() const
  {
    std::vector<std::pair<AnsiString, int>> lines;
    for (int i = 0; i < Combo->Items()->Count(); ++i)
      lines.emplace_back(Combo->Items()->Strings(i), ObjectItemKey(Combo->Items()->Objects(i)));
    return lines;
  }

  // Declared before Form, so it is also destroyed after it.
  test::TLookupDatabase Database;
  std::unique_ptr<TForm> Form;
  // The form owns the three controls; these pointers are valid from SetUp until TearDown resets
  // the form.
  TqevEdit* Before = nullptr;
  TqevComboBox* Combo = nullptr;
  TqevEdit* After = nullptr;
};

TEST_F(QevComboBoxTest, FillListShowsRecordsWithTheirKeys)
{
  Combo->SetShowNoSelection(true);
  Combo->FillList();
  const std::vector<std::pair<AnsiString, int>> expected = {
      {"<keine Auswahl>", 0}, {"Aachen", 7}, {"Berlin", 3}, {"Bern", 5}, {"M\xFCnchen", 9}};
  EXPECT_EQ(Lines(), expected);
  // Five lines but four records: neither count includes the no-selection line.
  EXPECT_EQ(Combo->ItemCount(), 4);
  EXPECT_EQ(Combo->ListCount(), 4);
  EXPECT_EQ(Combo->ItemIndex(), 0);
  EXPECT_EQ(Combo->ItemKey(), -1);

  // With the no-selection line at 0, Aachen at 1 and Berlin at 2, key 5 (Bern) is at index 3.
  Combo->SetItemKey(5);
  EXPECT_EQ(Combo->ItemIndex(), 3);
  EXPECT_EQ(Combo->Text(), "Bern");
  EXPECT_EQ(Combo->ItemKey(), 5);
  Combo->SetItemKey(42);  // not in the list
  EXPECT_EQ(Combo->ItemIndex(), -1);
  EXPECT_EQ(Combo->ItemKey(), -1);

  // An empty result leaves the no-selection line alone, selected; without it the list is empty.
  Combo->SetListSQL("SELECT ID, Bezeichnung FROM Orte WHERE ID < 0");
  Combo->FillList();
  EXPECT_EQ(Lines(), (std::vector<std::pair<AnsiString, int>>{{"<keine Auswahl>", 0}}));
  EXPECT_EQ(Combo->ItemIndex(), 0);
  EXPECT_EQ(Combo->ItemKey(), -1);
  EXPECT_EQ(Combo->ItemCount(), 0);
  // The flag alone doesn't touch the lines already there; the next FillList applies it.
  Combo->SetShowNoSelection(false);
  Combo->FillList();
  EXPECT_EQ(Combo->Items()->Count(), 0);
  EXPECT_EQ(Combo->ItemIndex(), -1);

  // An empty ListSQL only clears.
  Combo->SetListSQL("");
  Combo->FillList();
  EXPECT_EQ(Combo->Items()->Count(), 0);
}

TEST_F(QevComboBoxTest, DatabaseErrorsPassOutOfFillList)
{
  // In order: no Bezeichnung column, no ID column, no such table, and two columns both named ID,
  // which again leaves Bezeichnung missing.
  for (const char* sql : {"SELECT ID FROM Orte", "SELECT Bezeichnung FROM Orte", "SELECT * FROM Nirgends",
                          "SELECT ID, Bezeichnung AS ID FROM Orte"}) {
    SCOPED_TRACE(sql);
    Combo->SetListSQL(sql);
    EXPECT_THROW(Combo->FillList(), EDatabaseError);
  }
  SetDatabaseAlias("INTERN", "");
  // This query fills the list in the other tests, so here the throw comes from the changed alias
  // and not from the SQL.
  Combo->SetListSQL(OrteSQL);
  EXPECT_THROW(Combo->FillList(), EDatabaseError);
}

TEST_F(QevComboBoxTest, LeavingCompletesTheTypedTextToTheFirstMatchingLine)
{
  struct Case {
    const char* typed;
    bool mandatory;
    const char* text;  // after leaving
    int key;
    bool valid;
  };
  // Matching is by prefix and ignores case. "ber" fits Berlin and Bern, and Berlin wins because it
  // comes first; "bErN" fits Bern alone. Text without a match stays as typed with key -1, which is
  // an error only when Mandatory is on.
  const Case cases[] = {
      {"ber", false, "Berlin", 3, true},  {"BER", false, "Berlin", 3, true}, {"bErN", false, "Bern", 5, true},
      {"m\xFC", false, "M\xFCnchen", 9, true}, {"xy", false, "xy", -1, true}, {"xy", true, "xy", -1, false},
      {"", true, "", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.mandatory ? " mandatory" : ""));
    Combo->SetMandatory(c.mandatory);
    Combo->FillList();
    Combo->SetFocus();
    int exitChanges = 0;
    Combo->OnExitChange = [&](TObject*) { ++exitChanges; };
    // Qt's codes for letter keys are those of the capitals, so 'b' is sent as key 0x42 with the
    // text "b". The empty case sends no key at all.
    for (char ch : std::string(c.typed))
      SendKey(QChar(ch).toUpper().unicode(), Qt::NoModifier, QString::fromLatin1(&ch, 1));
    // Moving the focus away is what triggers completion, validation and OnExitChange; the
    // expectations below hold only after it.
    After->SetFocus();
    EXPECT_EQ(Combo->Text(), c.text);
    EXPECT_EQ(Combo->ItemKey(), c.key);
    EXPECT_EQ(Combo->IsValid(), c.valid);
    EXPECT_EQ(Combo->ErrorText(), c.valid ? "" : "keine g\xFCltige Auswahl");
    EXPECT_EQ(Combo->Color(), c.valid ? clWhite : TColor(0x0000FF));
    EXPECT_EQ(Combo->Font()->Color(), c.valid ? clBlack : clWhite);
    // One event per visit in which something was typed, even if nothing matched; leaving an
    // untouched box fires none.
    EXPECT_EQ(exitChanges, *c.typed ? 1 : 0);
    Combo->Reset();
  }
}

TEST_F(QevComboBoxTest, ArrowKeysPickLinesAndFireChangeWithTheKey)
{
  Combo->SetShowNoSelection(true);
  Combo->FillList();
  std::vector<int> keys;
  // The handler reads ItemKey(), so the new selection must be in place before OnChange fires.
  // Starting on the no-selection line, the keys lead to Aachen (7), Berlin (3), Aachen (7) and
  // back to the line (-1).
  Combo->OnChange = [&](TObject*) { keys.push_back(Combo->ItemKey()); };
  SendKey(Qt::Key_Down);
  SendKey(Qt::Key_Down);
  SendKey(Qt::Key_Up);
  SendKey(Qt::Key_Up);
  EXPECT_EQ(keys, (std::vector<int>{7, 3, 7, -1}));
  EXPECT_EQ(Combo->Text(), "<keine Auswahl>");
  Combo->SetItemIndex(2);  // the program's choice fires nothing
  EXPECT_EQ(keys.size(), 4u);
}

TEST_F(QevComboBoxTest, MandatoryAndShowNoSelectionExcludeEachOther)
{
  // The flag set last wins and switches the other one off.
  Combo->SetShowNoSelection(true);
  Combo->SetMandatory(true);
  EXPECT_FALSE(Combo->ShowNoSelection());
  Combo->SetShowNoSelection(true);
  EXPECT_FALSE(Combo->Mandatory());
  // Switching one off leaves the other as it is.
  Combo->SetShowNoSelection(false);
  EXPECT_FALSE(Combo->Mandatory());
}

TEST_F(QevComboBoxTest, ValidateEventSeesOnlyValidSelections)
{
  Combo->SetMandatory(true);
  Combo->FillList();
  int calls = 0;
  // The handler sets an error text even when it accepts the key; the text counts only when valid
  // comes back false.
  Combo->OnValidate = [&](TObject*, bool& valid, AnsiString& error) {
    ++calls;
    valid = Combo->ItemKey() != 5;
    error = "gesperrt";
  };
  EXPECT_FALSE(Combo->IsValid());  // nothing selected
  EXPECT_EQ(calls, 0);
  Combo->SetItemKey(5);
  EXPECT_FALSE(Combo->IsValid());
  EXPECT_EQ(Combo->ErrorText(), "gesperrt");
  Combo->SetItemKey(3);
  EXPECT_TRUE(Combo->IsValid());
  // One call for each IsValid() with a record selected, for keys 5 and 3. Selecting by key and
  // reading ErrorText() add no calls.
  EXPECT_EQ(calls, 2);
}

// The no-selection line is known by itself, not by the flag at the time of asking: Mandatory switched
// on after a fill with the line does not make it a valid choice keyed 0, and ShowNoSelection switched
// on after a fill without it does not hide the first record.
TEST_F(QevComboBoxTest, NoSelectionLineIsTheLineNotTheFlag)
{
  Combo->SetShowNoSelection(true);
  Combo->FillList();
  // This also clears ShowNoSelection, yet the list keeps the line until the next fill, so index 0
  // is still the no-selection line.
  Combo->SetMandatory(true);
  Combo->SelectItem(0);
  EXPECT_EQ(Combo->ItemKey(), -1);
  EXPECT_FALSE(Combo->IsValid());
  EXPECT_EQ(Combo->ItemCount(), 4);

  Combo->FillList();  // now without the line
  Combo->SetShowNoSelection(true);
  Combo->SelectItem(0);
  EXPECT_EQ(Combo->Items()->Strings(0), "Aachen");
  EXPECT_EQ(Combo->ItemKey(), 7);
  EXPECT_EQ(Combo->ItemCount(), 4);
}

TEST_F(QevComboBoxTest, F3AndF4AskTheOwnerForANewOrEditedRecord)
{
  Combo->FillList();
  Combo->SetItemKey(3);
  Combo->SetNewForm(dfOrt);
  struct Call {
    qevDatenForm form;
    int id;
    bool newflag;
    AnsiString caption;
  };
  std::vector<Call> calls;
  int answer = -1;
  // id works both ways: it arrives as the selected key, or -1 for a new record, and leaves as the
  // key to select, with -1 meaning cancelled. The incoming value is recorded before the answer
  // overwrites it.
  auto handler = [&](TObject* sender, qevDatenForm form, int& id, bool newflag, const AnsiString& caption) {
    EXPECT_EQ(sender, Combo);
    calls.push_back({form, id, newflag, caption});
    id = answer;
  };
  Combo->OnNew = handler;
  Combo->OnEdit = handler;

  // ShowNew governs both requests: while it is off, neither F3 nor F4 reaches a handler, though
  // both are assigned.
  SendKey(Qt::Key_F3);  // ShowNew off
  SendKey(Qt::Key_F4);  // only the box's own use: it opens the list
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Combo->DroppedDown());
  Combo->SetDroppedDown(false);
  EXPECT_EQ(Combo->ItemKey(), 3);

  Combo->SetShowNew(true);
  // A cancelled new request leaves nothing selected.
  SendKey(Qt::Key_F3);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].form, dfOrt);
  EXPECT_EQ(calls[0].id, -1);
  EXPECT_TRUE(calls[0].newflag);
  EXPECT_EQ(calls[0].caption, "");
  EXPECT_EQ(Combo->ItemIndex(), -1);

  // A stored record is read back and selected.
  Database.Execute({"INSERT INTO Orte VALUES (11, 'Bonn')"});
  answer = 11;
  SendKey(Qt::Key_F3);
  EXPECT_EQ(Combo->Text(), "Bonn");
  EXPECT_EQ(Combo->ItemKey(), 11);
  // The four original records plus Bonn, which shows that the list was filled again after the
  // handler returned.
  EXPECT_EQ(Combo->Items()->Count(), 5);

  // Edit hands over the selected key; nothing selected asks nothing.
  Database.Execute({"UPDATE Orte SET Bezeichnung = 'Bonn am Rhein' WHERE ID = 11"});
  // The answer is still 11, so the box reads the list again, selects the same record and shows its
  // changed name.
  SendKey(Qt::Key_F4);
  // F4 also opens the list, so it is closed after each use before the next key is sent.
  Combo->SetDroppedDown(false);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].id, 11);
  EXPECT_FALSE(calls[2].newflag);
  EXPECT_EQ(Combo->Text(), "Bonn am Rhein");
  Combo->SetItemKey(-1);
  SendKey(Qt::Key_F4);
  Combo->SetDroppedDown(false);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(QevComboBoxTest, TabAndEnterMoveTheFocusAndEnterRemembersTheText)
{
  Combo->FillList();
  Combo->SetItemKey(7);
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    TqevEdit* target;
  };
  for (const Case& c : {Case{Qt::Key_Tab, Qt::NoModifier, After}, Case{Qt::Key_Backtab, Qt::ShiftModifier, Before},
                        Case{Qt::Key_Return, Qt::NoModifier, After}}) {
    SCOPED_TRACE(c.key);
    // The box has had the focus since SetUp, before a record was selected. Leaving and entering
    // again makes it take "Aachen" as OldText.
    Before->SetFocus();
    Combo->SetFocus();
    EXPECT_EQ(Combo->OldText(), "Aachen");
    SendKey(c.key, c.modifiers);
    EXPECT_TRUE(Combo->Focused());  // posted: the move happens at the next loop turn
    Application->ProcessMessages();
    EXPECT_TRUE(c.target->Focused());
  }
}

TEST_F(QevComboBoxTest, DropDownOnEnterOpensTheList)
{
  Combo->FillList();
  // SetUp left the focus on the box, so it has to go elsewhere first for SetFocus to count as
  // entering.
  After->SetFocus();
  int dropDowns = 0;
  Combo->OnDropDown = [&](TObject*) { ++dropDowns; };
  Combo->SetFocus();
  EXPECT_EQ(dropDowns, 0);
  EXPECT_FALSE(Combo->DroppedDown());
  After->SetFocus();
  Combo->SetDropDownOnEnter(true);
  Combo->SetFocus();
  EXPECT_EQ(dropDowns, 1);
  EXPECT_TRUE(Combo->DroppedDown());
  Combo->SetDroppedDown(false);
}

TEST_F(QevComboBoxTest, PublishesItsPropertiesWithDefaults)
{
  TqevComboBox fresh(nullptr);
  EXPECT_EQ(fresh.ItemKey(), -1);
  struct Case {
    const char* name;
    int64_t value;
  };
  // Each value is checked twice, as what a new box returns and as the default published in the
  // property table; the two must change together.
  for (const Case& c : {Case{"DataType", qevNone}, Case{"ShowNew", 0}, Case{"ShowNoSelection", 0},
                        Case{"DropDownOnEnter", 0}, Case{"Mandatory", 0}, Case{"NewForm", dfNone},
                        Case{"DropDownCount", 8}, Case{"Sorted", 0}, Case{"TabStop", 1}, Case{"Color", clWindow}}) {
    SCOPED_TRACE(c.name);
    const TPropInfo* info = GetPropInfo(&fresh, c.name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(GetOrdProp(&fresh, info), c.value);
    EXPECT_EQ(info->Default, c.value);  // the value a new box has is not stored
  }
  // For these, only their presence in the table is checked.
  for (const char* name : {"Items", "Style", "Text", "OnChange", "OnDropDown", "OnExitChange", "OnNew", "OnEdit",
                           "OnValidate"})
    EXPECT_NE(GetPropInfo(&fresh, name), nullptr) << name;
  // Sets the property by the name of its enum value, so the names must be published along with the
  // property.
  SetEnumProp(&fresh, GetPropInfo(&fresh, "NewForm"), "dfKonzern");
  EXPECT_EQ(fresh.NewForm(), dfKonzern);
}

}  // namespace
}  // namespace ampwise
