// TqevComponentPanel on an offscreen form: field names, loading and storing every bound control over
// one or several value objects, display-only panels, nested containers, a dataset on an SQLite file,
// and the store that converts every child before it writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "qevObjectUnitRecord.h"
#include "controls/qevComboBox.h"
#include "controls/qevComponentPanel.h"
#include "controls/qevDateTimePicker.h"
#include "controls/qevEdit.h"
#include "controls/qevLabel.h"
#include "controls/qevOptionLabel.h"
#include "controls/qevRadioGroup.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Application.h"
#include "platform/gui/CheckControls.h"
#include "platform/gui/Forms.h"
#include "support/KeyInput.h"
#include "support/LookupDatabase.h"
#include "support/RichTextDump.h"
#include "richtext/editor/WPRich.h"
#include "richtext/model/WPDefs.h"

namespace ampwise {
namespace {

using TRecord = test::TValueRecord;

// The cut is case-sensitive and falls at the first match: NameEditEdit gives Name, while Priceedit
// has no match and gives an empty name. A name that begins with the type word also gives an empty
// one. The caller's choice of word matters, as StatusOptionLabel yields StatusOption for Label but
// Status for OptionLabel.
TEST(QevComponentPanelNames, FieldNameIsThePartBeforeTheFirstTypeWord)
{
  struct Case {
    const char* name;
    const char* typeWord;
    const char* expected;
  };
  const Case cases[] = {
    {"PriceEdit", "Edit", "Price"},   {"Edit1", "Edit", ""},           {"EditPrice", "Edit", ""},
    {"NameEditEdit", "Edit", "Name"}, {"Notes", "RichText", ""},       {"Priceedit", "Edit", ""},
    {"StatusOptionLabel", "Label", "StatusOption"}, {"StatusOptionLabel", "OptionLabel", "Status"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TqevComponentPanel::ExtractFieldName(c.name, c.typeWord), c.expected) << c.name;
}

class QevComponentPanelTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 600, 400);
    Panel = Add<TqevComponentPanel>(Form.get(), "Panel");
    Panel->SetBounds(0, 0, 600, 400);
    Form->Show();
    // Qt gives keyboard focus to a widget only inside the active window, so tests that call
    // SetFocus and send keys depend on this.
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
  }

  void TearDown() override
  {
    // The form owns the controls made by Add, so Panel dangles from here on. The message loop runs
    // once more so that events left over from the destruction are not carried into the next test.
    Form.reset();
    Application->ProcessMessages();
  }

  template <class T>
  T* Add(TWinControl* parent, const char* name)
  {
    // The form is the owner whatever the parent is, so a control's lifetime does not depend on its
    // nesting. The parent decides at which level the panel's walk meets it, and the name supplies
    // the field name.
    auto* control = new T(Form.get());
    control->SetName(name);
    control->SetParent(parent);
    return control;
  }
  template <class T>
  T* Add(const char* name)
  {
    return Add<T>(Panel, name);
  }

  // The list borrows the records, which are locals of the test body, so emptying it must not
  // delete them. They are gone before TearDown runs, and nothing may load or store from there on.
  void Bind(std::initializer_list<TRecord*> records)
  {
    Panel->ObjectList()->Clear();
    for (TRecord* record : records)
      Panel->ObjectList()->Add(record);
  }

  // Expected texts such as 7.50 and 1,234.50 rely on the decimal and thousands separators of this
  // locale.
  TLocaleGuard Locale{"en_US"};
  std::unique_ptr<TForm> Form;
  TqevComponentPanel* Panel = nullptr;
};

TEST_F(QevComponentPanelTest, DifferingObjectsShowNothingAndAnEmptyEntryLeavesThem)
{
  auto* price = Add<TqevEdit>("PriceEdit");
  price->SetAllowMulti(true);
  TRecord a({{"Price", 10}}), b({{"Price", 12}});
  Bind({&a, &b});
  // Mode 1 loads the objects into the controls and mode 2 stores the controls into the objects.
  // The result tells whether the panel had something to work on and was allowed to.
  EXPECT_TRUE(Panel->IO(1));
  EXPECT_EQ(price->Text(), "");
  EXPECT_EQ(price->Color(), qevTintDiffers);
  EXPECT_FALSE(price->ReadOnly());

  // The edit is still empty from the differing load. Storing that empty text would wipe both
  // prices, so 10 and 12 have to survive.
  EXPECT_TRUE(Panel->IO(2));
  EXPECT_EQ(a.Values["Price"], TVariant(10));
  EXPECT_EQ(b.Values["Price"], TVariant(12));

  // A typed entry counts for all bound objects: both records receive the text 15, replacing 10 and
  // 12.
  price->SetText("15");
  EXPECT_TRUE(Panel->IO(2));
  EXPECT_EQ(a.Values["Price"], TVariant("15"));
  EXPECT_EQ(b.Values["Price"], TVariant("15"));

  price->SetAllowMulti(false);
  // The store above left both records at 15, so one has to change before the load sees a
  // difference again. Without AllowMulti a difference then locks the edit instead of leaving it
  // open for a common value.
  b.Values["Price"] = 12;
  Panel->IO(1);
  EXPECT_TRUE(price->ReadOnly());
}

TEST_F(QevComponentPanelTest, AgreeingObjectsTintGreen)
{
  auto* name = Add<TqevLabel>("NameLabel");
  auto* city = Add<TqevLabel>("CityLabel");
  // An explicit field name wins over the one taken from the control's name: CityLabel would read
  // City, which neither record has, and reads Town instead.
  city->SetFieldname("Town");
  TRecord a({{"Name", "Meyer"}, {"Town", "Bern"}}), b({{"Name", "Meyer"}, {"Town", "Bern"}});
  Bind({&a, &b});
  Panel->IO(1);
  EXPECT_EQ(name->Caption(), "Meyer");
  EXPECT_EQ(name->Color(), qevTintAgrees);
  EXPECT_EQ(city->Caption(), "Bern");

  // One object: no tint is set, the last one stays.
  name->SetColor(clBtnFace);
  Bind({&a});
  Panel->IO(1);
  EXPECT_EQ(name->Color(), clBtnFace);
}

TEST_F(QevComponentPanelTest, PercentAndDiscountEditsScaleTheValue)
{
  struct Case {
    qevDataType type;
    double value;
    const char* shown;
    const char* typed;
    double stored;
  };
  // A percent is shown times 100, so 0.075 becomes 7.50, and typing 7.5 divides back to 0.075. A
  // discount is shown as the part taken off: 0.9 gives (1 - 0.9) * 100 = 10.00, and typing 10
  // stores 1 - 10 / 100 = 0.9.
  const Case cases[] = {
    {qevPercent, 0.075, "7.50", "7.5", 0.075},
    {qevDiscount, 0.9, "10.00", "10", 0.9},
    {qevFloat, 2.5, "2.50", "2.125", 0},  // other types store the text
  };
  auto* edit = Add<TqevEdit>("RateEdit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    edit->SetDataType(c.type);
    TRecord record({{"Rate", c.value}});
    Bind({&record});
    Panel->IO(1);
    EXPECT_EQ(edit->Text(), c.shown);
    edit->SetText(c.typed);
    Panel->IO(2);
    // The float row stores the typed text 2.125 with all its digits, not a number rounded to the
    // two places shown, so its stored column is not consulted.
    if (c.type == qevFloat)
      EXPECT_EQ(record.Values["Rate"], TVariant(c.typed));
    else
      EXPECT_DOUBLE_EQ(record.Values["Rate"].AsDouble(), c.stored);
  }
}

// Edit1 and ComboBox1 both begin with their type word, so both have an empty field name. The edit
// still binds to the value filed under the empty name, while the combo box is passed over.
TEST_F(QevComponentPanelTest, EmptyFieldNamesBindEditsButNotComboBoxes)
{
  test::TLookupDatabase database;
  database.Execute({"CREATE TABLE Orte (ID INTEGER, Bezeichnung TEXT)", "INSERT INTO Orte VALUES (1, 'Aachen'), (2, 'Bern')"});
  auto* edit = Add<TqevEdit>("Edit1");
  auto* combo = Add<TqevComboBox>("ComboBox1");
  combo->SetListSQL("SELECT ID, Bezeichnung FROM Orte");
  combo->FillList();
  // Key 2 differs from the record's 7 and from the no-selection key -1, so an unwanted load would
  // show up as a changed key.
  combo->SetItemKey(2);
  TRecord record({{"", 7}});
  Bind({&record});
  Panel->IO(1);
  EXPECT_EQ(edit->Text(), "7");
  EXPECT_EQ(combo->ItemKey(), 2);
  edit->SetText("8");
  Panel->IO(2);
  EXPECT_EQ(record.Values[""], TVariant("8"));
  // A single write proves that the combo box stored nothing: had it been bound, its key would have
  // gone to the same empty field name.
  EXPECT_EQ(record.Writes, std::vector<AnsiString>{""});
}

TEST_F(QevComponentPanelTest, NestedContainersAreWalkedWithThisPanelsObjects)
{
  auto* group = Add<TGroupBox>("AddressGroup");
  auto* inner = Add<TqevComponentPanel>(group, "InnerPanel");
  inner->SetDisplayOnly(true);  // not consulted: the outer panel's settings hold
  auto* city = Add<TqevEdit>(inner, "CityEdit");
  auto* zip = Add<TqevEdit>(group, "ZipEdit");
  int updates = 0;
  Panel->OnUpdate = [&](TObject* sender) {
    // The sender is the outer panel even when the level being loaded belongs to the group box or
    // the inner panel, so a handler cannot tell the levels apart by it.
    EXPECT_EQ(sender, Panel);
    ++updates;
  };
  TRecord record({{"City", "Bern"}, {"Zip", "3000"}});
  Bind({&record});
  Panel->IO(1);
  EXPECT_EQ(city->Text(), "Bern");
  EXPECT_EQ(zip->Text(), "3000");
  EXPECT_FALSE(city->ReadOnly());
  EXPECT_EQ(updates, 3);  // the panel, the group box, the inner panel
  city->SetText("Biel");
  Panel->IO(2);
  EXPECT_EQ(record.Values["City"], TVariant("Biel"));
  // The count stands still because a store does not fire OnUpdate.
  EXPECT_EQ(updates, 3);
}

// The panel's own level and the group box make two calls. The record is empty, so the event does
// not depend on a field being found.
TEST_F(QevComponentPanelTest, OnUpdateFiresOncePerLevelOfALoad)
{
  Add<TqevEdit>(Add<TGroupBox>("Group"), "NameEdit");
  int updates = 0;
  Panel->OnUpdate = [&](TObject*) { ++updates; };
  TRecord record;
  Bind({&record});
  Panel->IO(1);
  EXPECT_EQ(updates, 2);
}

TEST_F(QevComponentPanelTest, AStoreStartedByOnUpdateInsideALoadWritesBeforeItReturns)
{
  auto* name = Add<TqevEdit>("NameEdit");
  Add<TqevEdit>(Add<TGroupBox>("Group"), "CityEdit");
  TRecord record({{"Name", "Meyer"}, {"City", "Bern"}});
  Bind({&record});
  int updates = 0;
  // IO has to be re-entrant. The panel's own level reports first, then NameEdit is loaded, then
  // the group box reports and this handler stores while the outer load is still under way.
  Panel->OnUpdate = [&](TObject*) {
    if (++updates != 2)  // the group box's level, inside the panel's walk
      return;
    name->SetText("Huber");
    EXPECT_TRUE(Panel->IO(2));
    // The check sits inside the handler because the nested store must have written by the time it
    // returns, not when the outer load ends.
    EXPECT_EQ(record.Values["Name"], TVariant("Huber"));
  };
  Panel->IO(1);
  EXPECT_EQ(updates, 2);
  // Each field is written once, so the outer load, when it resumes, does not repeat the store.
  EXPECT_EQ(record.Writes, (std::vector<AnsiString>{"Name", "City"}));
  EXPECT_EQ(name->Text(), "Huber");  // loaded before the group box, typed over in the handler
}

TEST_F(QevComponentPanelTest, AHandlerThatTakesTheListAwayEndsTheWalk)
{
  Add<TqevEdit>(Add<TGroupBox>("Group"), "CityEdit");
  auto* name = Add<TqevEdit>("NameEdit");
  TRecord record({{"Name", "Meyer"}});
  Bind({&record});
  // The group box comes first: its level takes the list, and the panel's walk ends there.
  std::unique_ptr<TqevObjectList> taken;
  int updates = 0;
  Panel->OnUpdate = [&](TObject*) {
    if (++updates == 2)
      taken = Panel->SetObjectList(nullptr);
  };
  // The walk has to notice that its list is gone after the handler returns. It then stops and
  // reports false instead of going on with objects it no longer holds.
  EXPECT_FALSE(Panel->IO(1));
  EXPECT_EQ(updates, 2);
  // NameEdit was added after the group box, so the walk ended before reaching it, although the
  // record has a value for it.
  EXPECT_EQ(name->Text(), "");
  ASSERT_NE(taken, nullptr);
  // The list comes back with its entry intact and now belongs to the caller.
  EXPECT_EQ(taken->Count(), 1);
}

TEST_F(QevComponentPanelTest, DisplayOnlyPanelsShowAndRefuseToStore)
{
  EXPECT_EQ(Panel->BevelOuter(), bvRaised);
  Panel->SetDisplayOnly(true);
  EXPECT_EQ(Panel->Color(), clWhite);
  EXPECT_EQ(Panel->BevelInner(), bvRaised);
  EXPECT_EQ(Panel->BevelOuter(), bvLowered);

  auto* name = Add<TqevEdit>("NameEdit");
  TRecord record({{"Name", "Meyer"}});
  Bind({&record});
  // Modes 1 and 0 both lock the edit on a display-only panel. The lock is lifted before each round
  // so that the second one cannot pass on what the first left behind.
  for (eIOMode mode : {1, 0}) {
    name->SetReadOnly(false);
    EXPECT_TRUE(Panel->IO(mode));
    EXPECT_TRUE(name->ReadOnly()) << int(mode);
  }
  name->SetText("Huber");
  // Modes 2 and 3 are refused on a display-only panel, and the typed Huber must not reach the
  // record.
  EXPECT_FALSE(Panel->IO(2));
  EXPECT_FALSE(Panel->IO(3));
  EXPECT_TRUE(record.Writes.empty());

  Panel->SetDisplayOnly(false);
  EXPECT_EQ(Panel->Color(), clBtnFace);
  EXPECT_EQ(Panel->BevelInner(), bvNone);
  // Switching display-only off is not an exact reversal: colour and inner bevel go back, but the
  // outer bevel stays lowered although it started raised.
  EXPECT_EQ(Panel->BevelOuter(), bvLowered);
  // Mode 3 unlocks the edit without storing. The edit still holds Huber here, yet the load at the
  // end of the test brings back Meyer from the record.
  EXPECT_TRUE(Panel->IO(3));
  EXPECT_FALSE(name->ReadOnly());

  // The replaced list goes back to the caller; without a list nothing is bound.
  std::unique_ptr<TqevObjectList> own = Panel->SetObjectList(nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Count(), 1);
  EXPECT_FALSE(Panel->IO(1));
  // The panel takes ownership again and returns null, since there was no list to hand back.
  EXPECT_EQ(Panel->SetObjectList(std::move(own)), nullptr);
  EXPECT_TRUE(Panel->IO(1));
  EXPECT_EQ(name->Text(), "Meyer");
}

TEST_F(QevComponentPanelTest, CheckBoxRadioGroupAndDateTimePickerLoadAndStore)
{
  auto* paid = Add<TCheckBox>("PaidCheckBox");
  auto* pay = Add<TqevRadioGroup>("PayRadioGroup");
  pay->Items()->Add("Cash");
  pay->Items()->Add("Card");
  // Values runs parallel to Items: the record's K is the second value and selects index 1, Card.
  // Index 0 stores C, not the caption Cash.
  pay->Values()->Add("C");
  pay->Values()->Add("K");
  auto* due = Add<TqevDateTimePicker>("DueDateTimePicker");
  const TDateTime moment = EncodeDate(2024, 5, 17);
  TRecord record({{"Paid", true}, {"Pay", "K"}, {"Due", TVariant::FromDateTime(moment)}});
  Bind({&record});
  Panel->IO(1);
  EXPECT_TRUE(paid->Checked());
  EXPECT_FALSE(paid->AllowGrayed());
  EXPECT_EQ(pay->ItemIndex(), 1);
  EXPECT_EQ(due->DateTime(), moment);

  paid->SetChecked(false);
  pay->SetItemIndex(0);
  // A TDateTime counts days, so adding 1 moves to the same time on the next day.
  due->SetDateTime(moment + 1);
  Panel->IO(2);
  EXPECT_EQ(record.Values["Paid"], TVariant(false));
  EXPECT_EQ(record.Values["Pay"], TVariant("C"));
  EXPECT_EQ(record.Values["Due"], TVariant::FromDateTime(moment + 1));

  // The check box reads its own texts; an empty date shows day zero and stores an empty text.
  record.Values = {{"Paid", "True"}, {"Pay", "X"}, {"Due", ""}};
  Panel->IO(1);
  EXPECT_TRUE(paid->Checked());
  // X is not among the radio values, so no button is selected. The store that follows writes an
  // empty text and does not keep the X.
  EXPECT_EQ(pay->ItemIndex(), -1);
  EXPECT_EQ(due->DateTime(), 0);
  Panel->IO(2);
  EXPECT_EQ(record.Values["Pay"], TVariant(""));
  EXPECT_EQ(record.Values["Due"], TVariant(""));
}

TEST_F(QevComponentPanelTest, ReloadingShowsTheRecordsRadioValueAfterTheUsersPick)
{
  auto* pay = Add<TqevRadioGroup>("PayRadioGroup");
  pay->Items()->Add("Cash");
  pay->Items()->Add("Card");
  pay->Values()->Add("C");
  pay->Values()->Add("K");
  TRecord record({{"Pay", "K"}});
  Bind({&record});
  Panel->IO(1);
  // The focus has to be on the selected second button, from where the Up key moves the pick to the
  // first one, index 0.
  pay->Buttons(1)->SetFocus();
  test::SendKey(Qt::Key_Up);
  ASSERT_EQ(pay->ItemIndex(), 0);
  Panel->IO(1);
  // The record still holds K, so the reload must undo the user's pick and the next store must
  // write K again, not C.
  EXPECT_EQ(pay->ItemIndex(), 1);
  Panel->IO(2);
  EXPECT_EQ(record.Values["Pay"], TVariant("K"));
}

// Each control type has its own way to show no value: key -1, a grayed check box, an empty text or
// a null variant. None of these may be taken for an entry when storing.
TEST_F(QevComponentPanelTest, DifferingObjectsLoadNoValueStatesAndStoreNothingThere)
{
  test::TLookupDatabase database;
  database.Execute({"CREATE TABLE Orte (ID INTEGER, Bezeichnung TEXT)", "INSERT INTO Orte VALUES (1, 'Aachen'), (2, 'Bern')"});
  auto* city = Add<TqevComboBox>("CityComboBox");
  city->SetListSQL("SELECT ID, Bezeichnung FROM Orte");
  city->FillList();
  auto* paid = Add<TCheckBox>("PaidCheckBox");
  auto* rate = Add<TqevEdit>("RateEdit");
  rate->SetDataType(qevPercent);
  rate->SetAllowMulti(true);
  auto* total = Add<TqevLabel>("TotalLabel");
  total->SetDataType(qevFloat);
  auto* status = Add<TqevOptionLabel>("StatusOptionLabel");
  status->Items()->Add("Open=0");
  status->Items()->Add("Paid=1");

  TRecord a({{"City", 1}, {"Paid", true}, {"Rate", 0.05}, {"Total", 10.5}, {"Status", 0}});
  TRecord b({{"City", 2}, {"Paid", false}, {"Rate", 0.07}, {"Total", 12.5}, {"Status", 1}});
  Bind({&a, &b});
  // The percent edit and the float label format numbers, and with differing objects there is no
  // number to format. The load must cope with that without a conversion error.
  ASSERT_NO_THROW(Panel->IO(1));
  EXPECT_EQ(city->ItemKey(), -1);
  EXPECT_EQ(paid->State(), cbGrayed);
  EXPECT_TRUE(paid->AllowGrayed());
  EXPECT_EQ(paid->Color(), qevTintDiffers);
  EXPECT_EQ(rate->Text(), "");
  EXPECT_EQ(total->Caption(), "");
  EXPECT_EQ(total->VariantValue(), TVariant());
  EXPECT_EQ(total->Color(), qevTintDiffers);
  EXPECT_EQ(status->GetItemKey(), -1);

  // Nothing was entered since the load, so neither record may be written. Otherwise the grayed box
  // or the key -1 would replace values that are merely different.
  Panel->IO(2);
  EXPECT_TRUE(a.Writes.empty());
  EXPECT_TRUE(b.Writes.empty());

  // Once they agree the check box is two-state again and the combo box's -1 is written.
  b.Values = a.Values;
  Panel->IO(1);
  EXPECT_FALSE(paid->AllowGrayed());
  EXPECT_TRUE(paid->Checked());
  EXPECT_EQ(rate->Text(), "5.00");
  city->SetItemKey(-1);
  // With agreeing records an emptied edit is a real entry. It is stored as an empty text, even for
  // a percent, and not as zero.
  rate->SetText("");
  Panel->IO(2);
  EXPECT_EQ(a.Values["City"], TVariant(-1));
  EXPECT_EQ(a.Values["Rate"], TVariant(""));
  EXPECT_EQ(b.Values["Rate"], TVariant(""));
}

// A store converts all children before it writes the first one, so one bad entry leaves the record
// as it was and not half updated.
TEST_F(QevComponentPanelTest, AStoreThatCannotConvertAChildWritesNothing)
{
  auto* name = Add<TqevEdit>("NameEdit");
  auto* group = Add<TGroupBox>("Group");
  auto* city = Add<TqevEdit>(group, "CityEdit");
  auto* rate = Add<TqevEdit>("RateEdit");
  rate->SetDataType(qevDiscount);
  TRecord record({{"Name", "Meyer"}, {"City", "Bern"}, {"Rate", 0.9}});
  Bind({&record});
  Panel->IO(1);
  name->SetText("Huber");
  city->SetText("Biel");
  // The bad entry belongs to the last child on purpose: a store that wrote as it went would
  // already have changed Name and City when the conversion fails.
  rate->SetText("ten");
  EXPECT_THROW(Panel->IO(2), EConvertError);
  EXPECT_TRUE(record.Writes.empty());
  EXPECT_EQ(record.Values["Name"], TVariant("Meyer"));

  rate->SetText("20");
  EXPECT_TRUE(Panel->IO(2));
  // Writes follow the walk, with a container's children at the container's place: City comes
  // between Name and Rate because the group box stands between the two edits.
  EXPECT_EQ(record.Writes, (std::vector<AnsiString>{"Name", "City", "Rate"}));
  // 20 typed as a discount is stored as 1 - 20 / 100 = 0.8.
  EXPECT_DOUBLE_EQ(record.Values["Rate"].AsDouble(), 0.8);
}

TEST_F(QevComponentPanelTest, ADataSetFillsTheDirectLabels)
{
  test::TLookupDatabase database;
  database.Execute({"CREATE TABLE Invoices (ID INTEGER, Total REAL, Status INTEGER, Note TEXT)",
                    "INSERT INTO Invoices VALUES (1, 1234.5, 1, 'urgent'), (2, 80, 2, NULL)"});
  auto* total = Add<TqevLabel>("TotalLabel");
  total->SetDataType(qevCurrency);
  auto* status = Add<TqevOptionLabel>("StatusOptionLabel");
  status->Items()->Add("Open=0");
  status->Items()->Add("Paid=1");
  status->Items()->Add("Void=2");
  auto* note = Add<TqevLabel>("NoteLabel");
  auto* nested = Add<TqevLabel>(Add<TGroupBox>("Group"), "NestedLabel");
  // The dataset serves labels placed directly on the panel. This one sits in a group box and must
  // keep its text, even though the query has no Nested field.
  nested->SetStringValue("untouched");

  auto* query = new TQuery(nullptr);
  query->SetDatabaseName("INTERN");
  query->SetSQL("SELECT Total, Status, Note FROM Invoices ORDER BY ID");
  Panel->SetDataSet(query);
  // A closed query is not an error: IO succeeds, the labels show nothing and the option label is
  // disabled until the query is open.
  EXPECT_TRUE(Panel->IO(1));
  EXPECT_EQ(total->Caption(), "");
  EXPECT_EQ(note->Caption(), "");
  EXPECT_FALSE(status->Enabled());

  query->Open();
  Panel->IO(1);
  EXPECT_EQ(total->Caption(), "1,234.50");
  EXPECT_EQ(note->Caption(), "urgent");
  EXPECT_TRUE(status->Enabled());
  EXPECT_EQ(status->GetItemKey(), 1);
  EXPECT_EQ(nested->Caption(), "untouched");

  query->Next();
  Panel->IO(1);
  EXPECT_EQ(total->Caption(), "80.00");
  // The second row's Note is NULL, which must clear the text left by the first row.
  EXPECT_EQ(note->Caption(), "");
  EXPECT_EQ(status->GetItemKey(), 2);

  // Past the last record the labels empty, the option label keeps reading the last record.
  query->Next();
  ASSERT_TRUE(query->Eof());
  Panel->IO(1);
  EXPECT_EQ(total->Caption(), "");
  EXPECT_EQ(status->GetItemKey(), 2);

  // An empty result: the labels show nothing, the option label reads null as key 0.
  query->SetSQL("SELECT Total, Status, Note FROM Invoices WHERE ID = 0");
  query->Open();
  Panel->IO(1);
  EXPECT_EQ(total->Caption(), "");
  EXPECT_TRUE(status->Enabled());
  EXPECT_EQ(status->GetItemKey(), 0);
  // Field names are matched without regard to case, and a field can still be asked for when the
  // result has no row; it then reads as null.
  EXPECT_TRUE(query->FieldByName("note")->IsNull());

  query->SetSQL("SELECT Total, Status, Note FROM Invoices ORDER BY ID");
  query->Open();

  // A label whose field the query lacks raises the dataset's own error, so a misnamed label does
  // not just stay blank.
  auto* missing = Add<TqevLabel>("MissingLabel");
  try {
    Panel->IO(1);
    ADD_FAILURE() << "no error for a missing field";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Missing' not found");
  }
  // The label has to go before the next load, since its name would keep binding it to a field that
  // does not exist.
  delete missing;

  // Deleting the query must clear the panel's reference to it. With no dataset left, the load
  // below takes its values from the bound object again.
  delete query;
  EXPECT_EQ(Panel->DataSet(), nullptr);
  TRecord record({{"Total", 5}});
  Bind({&record});
  Panel->IO(1);
  EXPECT_EQ(total->Caption(), "5.00");
}

// Rich text: the whole document through one string in the format the control recognises.

std::string RichTextOf(TWPCustomRtfEdit& richText) { return testing_support::PlainText(*richText.Memo()); }

// Every "{" closed by a "}" and nothing after the outer group but line ends.
bool IsOneRtfGroup(const AnsiString& rtf)
{
  if (rtf.rfind("{\\rtf", 0) != 0)
    return false;
  int depth = 0;
  size_t i = 0;
  for (; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      // The character after a backslash is skipped, so an escaped brace does not count as a group.
      // In {\rtf1 a\{b\}} the depth goes to 1 at the start and back to 0 only at the last brace.
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && --depth == 0) {
      break;
    }
  }
  // The loop stops on the closing brace, so the search for trailing text starts right after it.
  // Text that ends with a group still open leaves the depth above 0 and fails.
  return depth == 0 && rtf.find_first_not_of("\r\n", i + 1) == AnsiString::npos;
}

TEST_F(QevComponentPanelTest, RichTextLoadsTheFieldAndStoresRtfThatReadsBackTheSame)
{
  struct Case {
    const char* field;
    const char* text;
  } cases[] = {
      {"{\\rtf1\\ansi Hello \\b world\\b0\\par}", "Hello world"},
      {"a {b} \\c", "a {b} \\c"},  // plain text: shown as it is, stored as RTF
  };
  auto* richText = Add<TWPRichText>("NoteRichText");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TRecord record({{"Note", c.field}});
    Bind({&record});
    ASSERT_TRUE(Panel->IO(1));
    EXPECT_EQ(RichTextOf(*richText).substr(0, std::string(c.text).size()), c.text);
    // The control may end its text with line ends of its own, so whatever follows the expected
    // text is allowed as long as it consists of newlines.
    EXPECT_EQ(RichTextOf(*richText).find_first_not_of("\n", std::string(c.text).size()), std::string::npos);
    ASSERT_TRUE(Panel->IO(2));
    const AnsiString stored = record.Values["Note"].AsString();
    EXPECT_TRUE(IsOneRtfGroup(stored)) << stored;

    // A second control reads the stored string, and the dumps of both documents are compared, so
    // the round trip is held to more than equal plain text.
    TWPRichText reread(Form.get());
    reread.SetParent(Form.get());
    reread.SetAsString(stored);
    EXPECT_EQ(testing_support::DumpRichText(*reread.Memo()), testing_support::DumpRichText(*richText->Memo()));
  }

  Bind({});
  TRecord bold({{"Note", cases[0].field}});
  Bind({&bold});
  Panel->IO(1);
  std::vector<bool> boldChars;
  for (TParagraph* par = richText->Memo()->FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i)
        boldChars.push_back(line->Attrs[i].Style.Contains(afsBold));
  ASSERT_GE(boldChars.size(), 11u);
  // The text before the bold switch is "Hello ", characters 0 to 5, and "world" fills 6 to 10,
  // which makes 11 characters with bold starting at 6.
  for (size_t i = 0; i < 11; ++i)
    EXPECT_EQ(boldChars[i], i >= 6) << "character " << i;
}

TEST_F(QevComponentPanelTest, AnEmptyRichTextFieldEmptiesTheControlAndStoresNothingWhileRecordsDiffer)
{
  auto* richText = Add<TWPRichText>("NoteRichText");
  TRecord full({{"Note", "Some text"}}), empty({{"Note", ""}});
  Bind({&full});
  Panel->IO(1);
  Bind({&empty});
  Panel->IO(1);
  EXPECT_EQ(richText->GetAsString(), "");
  Panel->IO(2);
  EXPECT_EQ(empty.Values["Note"], TVariant(""));
  // An emptied control stores an empty text, not an RTF document without content, so an empty
  // field stays empty after a load and a store.
  EXPECT_EQ(empty.Writes, (std::vector<AnsiString>{"Note"}));

  TRecord other({{"Note", "Other text"}});
  full.Writes.clear();
  Bind({&full, &other});
  // The colour is kept for comparison because a rich text control gets no tint when the records
  // differ, unlike edits, labels and check boxes.
  const TColor colour = richText->Color();
  Panel->IO(1);
  EXPECT_EQ(richText->GetAsString(), "");
  EXPECT_EQ(richText->Color(), colour);
  Panel->IO(2);
  EXPECT_TRUE(full.Writes.empty());
  EXPECT_TRUE(other.Writes.empty());
  EXPECT_EQ(full.Values["Note"], TVariant("Some text"));
}

TEST_F(QevComponentPanelTest, OnlyTheRichTextClassAndItsDescendantsAreBound)
{
  // The class derives from the common base and not from TWPRichText. Its name would yield the
  // field Note, so it is the class that keeps the panel from binding it.
  struct TPlainRichText : TWPCustomRichText {
    using TWPCustomRichText::TWPCustomRichText;
  };
  auto* other = Add<TPlainRichText>("NoteRichText");
  other->SetAsString("kept");
  TRecord record({{"Note", "from the record"}});
  Bind({&record});
  EXPECT_TRUE(Panel->IO(1));
  EXPECT_EQ(RichTextOf(*other).substr(0, 4), "kept");
  EXPECT_TRUE(Panel->IO(2));
  EXPECT_TRUE(record.Writes.empty());
}

TEST_F(QevComponentPanelTest, LoadingRichTextFiresNoChangeAndCannotBeUndone)
{
  auto* richText = Add<TWPRichText>("NoteRichText");
  int changes = 0;
  richText->OnChange = [&changes](TObject*) { ++changes; };
  TRecord first({{"Note", "first record"}}), empty({{"Note", ""}}), second({{"Note", "second record"}});
  // Three loads in a row cover replacing text by nothing and nothing by text, where a change event
  // or an undo step could slip in.
  for (TRecord* record : {&first, &empty, &second}) {
    Bind({record});
    Panel->IO(1);
  }
  EXPECT_EQ(changes, 0);
  // Undo must not bring back an earlier record's text, or the next store would write it into the
  // record bound now.
  richText->Undo();
  EXPECT_EQ(RichTextOf(*richText).substr(0, 13), "second record");
  // The handler stays the program's: a typed character still reports its change.
  richText->InputString("x");
  EXPECT_EQ(changes, 1);
}

// Unlike a store, a load is not all or nothing: children ahead of the failing one keep their new
// values, and those after it are not reached.
TEST_F(QevComponentPanelTest, HtmlInARichTextFieldRaisesAfterTheChildrenBeforeIt)
{
  auto* before = Add<TqevEdit>("NameEdit");
  Add<TWPRichText>("NoteRichText");
  auto* after = Add<TqevEdit>("CityEdit");
  TRecord record({{"Name", "Meyer"}, {"Note", "<b>x</b>"}, {"City", "Bern"}});
  Bind({&record});
  try {
    Panel->IO(1);
    ADD_FAILURE() << "no error";
  } catch (const EWPIOClassError& e) {
    EXPECT_STREQ(e.what(), "Text-Reader class not found TWPHTMLReader");
  }
  EXPECT_EQ(before->Text(), "Meyer");
  EXPECT_EQ(after->Text(), "");
}

TEST(QevComponentPanelClass, PublishesThePanelsProperties)
{
  TqevComponentPanel panel(nullptr);
  EXPECT_EQ(panel.ClassName(), "TqevComponentPanel");
  EXPECT_EQ(panel.Caption(), "");
  EXPECT_EQ(panel.ObjectList()->Count(), 0);
  struct Case {
    const char* name;
    int64_t value;
  };
  const Case defaults[] = {{"Alignment", taCenter}, {"BevelInner", bvNone}, {"BevelOuter", bvRaised},
                           {"BevelWidth", 1},       {"DisplayOnly", 0},     {"Anchors", akLeft | akTop},
                           {"Align", alNone},       {"Visible", 1},         {"Color", clBtnFace}};
  const TClass cls = TqevComponentPanel::StaticClass();
  // The declared default and the value of a fresh panel are checked against the same number, so
  // changing one without the other fails here.
  for (const Case& c : defaults) {
    const TPropInfo* prop = GetPropInfo(cls, c.name);
    ASSERT_NE(prop, nullptr) << c.name;
    EXPECT_EQ(prop->Default, c.value) << c.name;
    EXPECT_EQ(GetOrdProp(&panel, prop), c.value) << c.name;
  }
  EXPECT_EQ(GetSetProp(&panel, GetPropInfo(cls, "Anchors")), "akLeft,akTop");
  EXPECT_NE(GetPropInfo(cls, "OnUpdate"), nullptr);
  // The query is declared after the panel and so is destroyed first, while the panel still refers
  // to it. This relies on the panel dropping a dataset that goes away.
  TQuery query(nullptr);
  SetObjectProp(&panel, GetPropInfo(cls, "DataSet"), &query);
  EXPECT_EQ(panel.DataSet(), &query);
  EXPECT_TRUE(query.InheritsFrom(TDataSet::StaticClass()));
}

}  // namespace
}  // namespace ampwise
