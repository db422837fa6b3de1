// TqevEdit on an offscreen form: key filter, validation and colours, focus moves and events,
// read-only mode, property table; the value checks and the registration list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "controls/qevControls.h"
#include "controls/qevEdit.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/Locale.h"
#include "platform/core/Streams.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "support/KeyInput.h"

namespace ampwise {
namespace {

using test::SendKey;
using test::TypeKeys;

// A shown form with three edits in a row, the middle one focused.
class QevEditTest : public ::testing::Test {
protected:
  // The tests call SendKey and TypeKeys without naming a target, so they depend on the middle edit
  // holding the focus when this returns. That is why the form is shown and its messages are
  // handled before SetFocus.
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 100);
    // The edits start at x = 10, 140 and 270 and the last ends at 390, inside the form's 400.
    // Creation order also gives the tab order 0, 1, 2, which the focus and tab order tests count
    // on.
    for (int i = 0; i < 3; ++i) {
      auto* edit = new TqevEdit(Form.get());
      edit->SetParent(Form.get());
      edit->SetBounds(10 + 130 * i, 10, 120, 21);
      Edits.push_back(edit);
    }
    Edit = Edits[1];
    Form->Show();
    // Qt reports a widget as focused only while its window is the active one, and an offscreen
    // form is not activated by a user, so it is done here by hand.
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
    Edit->SetFocus();
  }

  void TearDown() override
  {
    // The form is the owner of the edits, so this ends them too; Edits and Edit must not be used
    // afterwards.
    Form.reset();
    Application->ProcessMessages();
  }

  std::unique_ptr<TForm> Form;
  std::vector<TqevEdit*> Edits;
  TqevEdit* Edit = nullptr;
};

// Each row types into a prepared box and compares the whole text. The decimal comma is taken once
// in de_DE, so "1,5," ends as "1,5", while en_US drops a comma and lets even a second point in.
// With "123" and the "2" selected, "4" replaces it and gives "143"; the refused "x" leaves the
// selected digit in place.
TEST_F(QevEditTest, KeyFilterFollowsDataTypeLocaleAndSelection)
{
  struct Case {
    qevDataType type;
    const char* locale;
    const char* text;
    int selStart;  // -1: caret at the end
    int selLength;
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
    {qevInteger, "en_US", "12", -1, 0, "a", "12"},
    {qevInteger, "en_US", "12", -1, 0, ",", "12"},
    {qevInteger, "en_US", "12", -1, 0, ".", "12."},
    {qevInteger, "en_US", "12", -1, 0, "\b", "1"},
    {qevInteger, "en_US", "", -1, 0, "-", "-"},
    {qevInteger, "en_US", "123", 1, 1, "x", "123"},
    {qevInteger, "en_US", "123", 1, 1, "4", "143"},
    {qevFloat, "de_DE", "", -1, 0, "1,", "1,"},
    {qevFloat, "de_DE", "", -1, 0, "1,5", "1,5"},
    {qevFloat, "de_DE", "", -1, 0, "1,5,", "1,5"},
    {qevFloat, "en_US", "1.5", -1, 0, ".", "1.5."},
    {qevFloat, "en_US", "1.5", -1, 0, ",x", "1.5"},
    {qevCurrency, "en_US", "", -1, 0, "-2a", "-2"},
    {qevPercent, "de_DE", "", -1, 0, "19,5", "19,5"},
    {qevDiscount, "en_US", "", -1, 0, "1e", "1"},
    {qevDate, "de_DE", "", -1, 0, "x1.", "x1."},
    {qevNone, "en_US", "", -1, 0, "a,.x-", "a,.x-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " + \"" + c.typed + "\" as type " + std::to_string(c.type) + " in " +
                 c.locale);
    TLocaleGuard guard(c.locale);
    // All rows share one box. Going back to qevNone first keeps the previous row's type from
    // having a say in the new start text.
    Edit->SetDataType(qevNone);
    Edit->SetText(c.text);
    Edit->SetDataType(c.type);
    // A start of -1 becomes the text's size, so for "12" the caret stands at 2. The start is set
    // before the length because the selection is counted from it.
    Edit->SetSelStart(c.selStart < 0 ? static_cast<int>(Edit->Text().size()) : c.selStart);
    Edit->SetSelLength(c.selLength);
    TypeKeys(c.typed);
    EXPECT_EQ(Edit->Text(), c.expected);
  }
}

TEST_F(QevEditTest, PointPassesTheFilterAndFailsValidation)
{
  TLocaleGuard guard("en_US");
  Edit->SetDataType(qevFloat);
  TypeKeys("1.5.");
  EXPECT_EQ(Edit->Text(), "1.5.");
  EXPECT_FALSE(Edit->IsValid());
  // Texts are single-byte here: \xFC is the u umlaut and \xDF the sharp s. A hex escape runs on as
  // long as hex digits follow, so these work because "l" and "k" are none; a letter from a to f
  // behind one would be swallowed.
  EXPECT_EQ(Edit->ErrorText(), "1.5. ist keine g\xFCltige Flie\xDFkommazahl");
}

TEST_F(QevEditTest, CtrlVIsDroppedInANumericBoxOnly)
{
  QApplication::clipboard()->setText("99");
  Edit->SetDataType(qevFloat);
  Edit->SetText("1");
  // Character 22 is what a keyboard sends for Ctrl+V: the code of "V", 86, less 64.
  SendKey(Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
  EXPECT_EQ(Edit->Text(), "1");

  // Changing the type leaves the "1" in the box, so the same key stroke now adds the clipboard's
  // "99" to it and gives "199".
  Edit->SetDataType(qevNone);
  SendKey(Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
  EXPECT_EQ(Edit->Text(), "199");
  // The clipboard belongs to the application and outlives the form, so TearDown would leave "99"
  // in it for later tests.
  QApplication::clipboard()->clear();
}

// Text put in by a paste other than Ctrl+V (the middle button, the context menu, a drop) meets the
// same rule as keys: letters never reach a numeric box, digits do.
TEST_F(QevEditTest, PastedLettersAreRefusedInANumericBox)
{
  TLocaleGuard guard("en_US");
  // The text goes straight into the inner QLineEdit, so no key event announces it and the key
  // filter has no chance to act. The caret is moved to the end without selecting, which makes "1"
  // and "5" come out as "15".
  auto pasteWithMiddleButton = [&](const QString& text) {
    auto* line = static_cast<QLineEdit*>(Edit->Widget());
    line->end(false);
    line->insert(text);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::MiddleButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(line, &release);
  };
  int changes = 0;
  Edit->OnChange = [&](TObject*) { ++changes; };
  for (qevDataType type : {qevPercent, qevFloat, qevInteger}) {
    Edit->SetDataType(type);
    Edit->SetText("1");
    // SetText changes the text in each pass, from "" at first and from "15" later, and that fires
    // OnChange. The count starts afresh here so that it holds the paste alone.
    changes = 0;
    pasteWithMiddleButton("a");
    EXPECT_EQ(Edit->Text(), "1") << "type " << static_cast<int>(type);
    // The inner widget is compared as well as Text, so a refused letter cannot stay visible on
    // screen while the component reports "1".
    EXPECT_EQ(static_cast<QLineEdit*>(Edit->Widget())->text(), QString("1"));
    EXPECT_EQ(changes, 0);
    pasteWithMiddleButton("5");
    EXPECT_EQ(Edit->Text(), "15");
    EXPECT_EQ(changes, 1);
  }
  Edit->SetDataType(qevNone);
  pasteWithMiddleButton("a");
  EXPECT_EQ(Edit->Text(), "15a");
}

TEST_F(QevEditTest, CharacterOutsideTheCodePageIsDroppedAsTyped)
{
  Edit->SetText("a");
  SendKey(0x0436, Qt::NoModifier, QString::fromUtf8("\xD0\xB6"));  // Cyrillic zhe: not in Windows-1252
  SendKey(Qt::Key_E, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));  // e acute: 0xE9
  EXPECT_EQ(Edit->Text(), "a\xE9");
}

TEST_F(QevEditTest, ReadOnlyBoxTakesNoKeys)
{
  Edit->SetText("12");
  Edit->SetReadOnly(true);
  int keyPresses = 0;
  // A call with key 0 adds nothing, since the comparison counts as 0 or 1. What must not arrive is
  // a real character.
  Edit->OnKeyPress = [&](TObject*, char& key) { keyPresses += key != 0; };
  TypeKeys("ab\b");
  SendKey(Qt::Key_Delete);
  // Home puts the caret before "12", so the second Delete would have a character to remove if the
  // box took keys.
  SendKey(Qt::Key_Home);
  SendKey(Qt::Key_Delete);
  EXPECT_EQ(Edit->Text(), "12");
  EXPECT_EQ(keyPresses, 0);
}

// Validation is stricter than the key filter in places: "12." can be typed into an integer box but
// fails here. A lone "-" passes for integer and percent, and spaces around a number are accepted,
// while "1.5" fails in de_DE because the comma is the decimal sign there.
TEST_F(QevEditTest, ValidationByTypeWithItsMessages)
{
  struct Case {
    qevDataType type;
    const char* locale;
    const char* text;
    bool valid;
    const char* error;  // nullptr: not written (an earlier failure's text stays)
  };
  const Case cases[] = {
    {qevDate, "de_DE", "31.02.2003", false, "31.02.2003 ist kein g\xFCltiges Datum"},
    {qevDate, "de_DE", "28.02.2003", true, ""},
    {qevDate, "en_US", "2/28/2003", true, ""},
    {qevInteger, "en_US", "1a", false, "1a ist keine g\xFCltige Ganzzahl"},
    {qevInteger, "en_US", "-", true, ""},
    {qevInteger, "en_US", "12.", false, "12. ist keine g\xFCltige Ganzzahl"},
    {qevFloat, "de_DE", " 1,5 ", true, ""},
    {qevFloat, "de_DE", "1.5", false, "1.5 ist keine g\xFCltige Flie\xDFkommazahl"},
    {qevCurrency, "en_US", "x", false, "x ist keine g\xFCltige Flie\xDFkommazahl"},
    {qevPercent, "en_US", "-", true, ""},
    {qevDiscount, "en_US", ".", false, ". ist keine g\xFCltige Flie\xDFkommazahl"},
    {qevDateTime, "en_US", "x", true, nullptr},
    {qevEncrypted, "en_US", "x", true, nullptr},
    {qevNone, "en_US", "x", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.locale);
    TLocaleGuard guard(c.locale);
    Edit->SetDataType(c.type);
    // Read after the type change and before the new text, so a row with nullptr compares against
    // the text that stood just before its own validation.
    const AnsiString before = Edit->ErrorText();
    Edit->SetText(c.text);
    EXPECT_EQ(Edit->IsValid(), c.valid);
    EXPECT_EQ(Edit->ErrorText(), c.error ? AnsiString(c.error) : before);
  }
}

TEST_F(QevEditTest, ColoursChangeOnlyWhenIsValidIsRead)
{
  Edit->SetMandatory(true);
  Edit->SetText("x");
  const TColor before = Edit->Color();
  Edit->SetText("");
  EXPECT_EQ(Edit->ErrorText(), "Eingabe erforderlich");
  EXPECT_EQ(Edit->Color(), before);  // typing validates without colouring

  EXPECT_FALSE(Edit->IsValid());
  // TColor keeps red in its lowest byte, so 0x0000FF is red, not blue.
  EXPECT_EQ(Edit->Color(), 0x0000FF);
  EXPECT_EQ(Edit->Font()->Color(), clWhite);

  Edit->SetText("y");
  // Reading IsValid is what brings the colours back, so it has to come before the two colour
  // checks.
  EXPECT_TRUE(Edit->IsValid());
  EXPECT_EQ(Edit->Color(), clWhite);
  EXPECT_EQ(Edit->Font()->Color(), clBlack);
}

TEST_F(QevEditTest, OnValidateRunsOnlyAfterTheBuiltInCheckPassed)
{
  int calls = 0;
  Edit->OnValidate = [&](TObject* sender, bool& valid, AnsiString& error) {
    EXPECT_EQ(sender, Edit);
    ++calls;
    if (Edit->Text() == "13") {
      valid = false;
      error = "Unlucky";
    }
  };
  Edit->SetDataType(qevInteger);
  Edit->SetText("13");
  EXPECT_FALSE(Edit->IsValid());
  EXPECT_EQ(Edit->ErrorText(), "Unlucky");
  // Both SetText and IsValid validate, so the number of calls so far is no part of the rule. What
  // counts is that the failing "1a" adds none to it.
  const int afterValid = calls;
  Edit->SetText("1a");
  EXPECT_FALSE(Edit->IsValid());
  EXPECT_EQ(Edit->ErrorText(), "1a ist keine g\xFCltige Ganzzahl");
  EXPECT_EQ(calls, afterValid);
}

// An empty optional box passes without writing ErrorText, unlike a valid filled one, which clears
// it. Whoever needs to know whether the box is in order must therefore read IsValid and not look
// for an empty ErrorText.
TEST_F(QevEditTest, EmptyOptionalBoxKeepsTheLastErrorText)
{
  Edit->SetDataType(qevInteger);
  Edit->SetText("1a");
  Edit->SetText("");
  EXPECT_TRUE(Edit->IsValid());
  EXPECT_EQ(Edit->ErrorText(), "1a ist keine g\xFCltige Ganzzahl");
}

// The default stands in for an empty text just as long as the box is optional; once it is
// mandatory, the emptiness shows. Text itself is not filled with the default.
TEST_F(QevEditTest, ValueGivesTheDefaultForAnEmptyOptionalBox)
{
  Edit->SetDefaultValue("0");
  EXPECT_EQ(Edit->Value(), "0");
  Edit->SetMandatory(true);
  EXPECT_EQ(Edit->Value(), "");
  Edit->SetValue("7");
  EXPECT_EQ(Edit->Text(), "7");
  EXPECT_EQ(Edit->Value(), "7");

  int changes = 0;
  Edit->OnChange = [&](TObject*) { ++changes; };
  // Writing the value the box already holds is no change. The handler is installed after the first
  // SetValue, so the count concerns this second call.
  Edit->SetValue("7");
  EXPECT_EQ(changes, 0);
}

TEST_F(QevEditTest, ExceptionFromOnChangeReachesTheCallerAndSkipsValidation)
{
  Edit->SetMandatory(true);
  Edit->SetText("x");
  // Set after "x" is in place, since that SetText would throw as well.
  Edit->OnChange = [](TObject*) { throw EConvertError("no"); };
  EXPECT_THROW(Edit->SetText(""), EConvertError);
  // A mandatory box that is emptied would otherwise get "Eingabe erforderlich", so the empty
  // ErrorText proves that validation did not run after the throw.
  EXPECT_EQ(Edit->ErrorText(), "");
}

TEST_F(QevEditTest, TabEnterAndShiftTabMoveAfterOneLoopTurn)
{
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int target;
  };
  const Case cases[] = {
    {Qt::Key_Tab, Qt::NoModifier, 2},
    {Qt::Key_Return, Qt::NoModifier, 2},
    {Qt::Key_Backtab, Qt::ShiftModifier, 0},
  };
  int keyPresses = 0;
  Edit->OnKeyPress = [&](TObject*, char&) { ++keyPresses; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The previous row moved the focus away, so each row starts again from the middle box.
    Edit->SetFocus();
    SendKey(c.key, c.modifiers);
    // The key merely asks for the move, and the message loop carries it out. Code that looks at
    // the focus right after the key still finds the old box.
    EXPECT_TRUE(Edit->Focused());
    Application->ProcessMessages();
    EXPECT_TRUE(Edits[static_cast<size_t>(c.target)]->Focused());
  }
  EXPECT_EQ(keyPresses, 0);
}

TEST_F(QevEditTest, ExitChangeFiresOnceForAChangedTextAfterValidationAndBeforeOnExit)
{
  std::vector<std::string> log;
  Edit->OnValidate = [&](TObject*, bool&, AnsiString&) { log.push_back("validate"); };
  Edit->OnExitChange = [&](TObject*) { log.push_back("exit change"); };
  Edit->OnExit = [&](TObject*) { log.push_back("exit"); };

  TypeKeys("5");
  // Typing has already validated, so the log is emptied to keep just what leaving the box adds.
  log.clear();
  Edits[2]->SetFocus();
  EXPECT_EQ(log, (std::vector<std::string>{"validate", "exit change", "exit"}));
  // OldText is taken when the box is entered and not renewed on leaving: it is still "" here and
  // becomes "5" on the next SetFocus.
  EXPECT_EQ(Edit->OldText(), "");

  Edit->SetFocus();
  EXPECT_EQ(Edit->OldText(), "5");
  // The text goes to "56" and back to "5", equal to OldText, so leaving still validates but
  // reports no exit change.
  TypeKeys("6\b");
  log.clear();
  Edits[0]->SetFocus();
  EXPECT_EQ(log, (std::vector<std::string>{"validate", "exit"}));
}

TEST_F(QevEditTest, ReadOnlyRestoresColourFontColourTabStopAndTabOrder)
{
  Edit->SetColor(clYellow);
  Edit->Font()->SetColor(clNavy);
  ASSERT_EQ(Edit->TabOrder(), 1);

  Edit->SetReadOnly(true);
  EXPECT_EQ(Edit->Color(), clBtnFace);
  EXPECT_FALSE(Edit->TabStop());
  Edits[2]->SetTabOrder(0);  // moves the read-only box to 2
  // Colours set while the box is read-only are lost: leaving that mode brings back the yellow and
  // navy from before it. The tab order is treated alike and returns from 2 to 1.
  Edit->SetColor(clRed);
  Edit->Font()->SetColor(clLime);

  Edit->SetReadOnly(false);
  EXPECT_EQ(Edit->Color(), clYellow);
  EXPECT_EQ(Edit->Font()->Color(), clNavy);
  EXPECT_TRUE(Edit->TabStop());
  EXPECT_EQ(Edit->TabOrder(), 1);

  Edit->SetReadOnly(true);
  Edit->SetText("x");
  Edit->SetOldText("x");
  // Reset empties both texts and makes the font black, but keeps the grey background as long as
  // the box is read-only. For an editable box it sets white, not the yellow chosen earlier.
  Edit->Reset();
  EXPECT_EQ(Edit->Text(), "");
  EXPECT_EQ(Edit->OldText(), "");
  EXPECT_EQ(Edit->Color(), clBtnFace);
  EXPECT_EQ(Edit->Font()->Color(), clBlack);
  Edit->SetReadOnly(false);
  Edit->Reset();
  EXPECT_EQ(Edit->Color(), clWhite);
}

// A read-only box is written with its grey look in Color and TabStop; read back and switched to
// editable, it returns to its own colour and tab stop, not to the grey it was read with.
TEST(QevEditClass, ReadOnlyBoxReadFromAStreamRestoresItsOwnLook)
{
  TqevEdit edit(nullptr);
  edit.SetColor(clYellow);
  edit.SetReadOnly(true);
  TMemoryStream stream;
  {
    // The block ends the writer before the stream is rewound, so nothing it might still hold back
    // is missing when reading starts.
    TWriter writer(stream);
    writer.WriteComponent(&edit);
  }
  stream.SetPosition(0);
  TqevEdit copy(nullptr);
  TReader reader(stream);
  reader.ReadComponent(&copy, nullptr);
  ASSERT_TRUE(copy.ReadOnly());
  EXPECT_EQ(copy.Color(), clBtnFace);
  EXPECT_FALSE(copy.TabStop());
  copy.SetReadOnly(false);
  // Yellow was not set on this object, so it must have travelled through the stream beside the
  // grey that was written as Color.
  EXPECT_EQ(copy.Color(), clYellow);
  EXPECT_TRUE(copy.TabStop());
}

TEST(QevEditClass, PropertyTableHoldsTheOwnPropertiesWithTheirDefaults)
{
  TClass cls = TqevEdit::StaticClass();
  struct Expected {
    const char* name;
    int32_t defaultValue;
  };
  for (const Expected& e : {Expected{"AllowMulti", 0}, Expected{"DataType", 0}, Expected{"Mandatory", 0},
                            Expected{"ReadOnly", 0}, Expected{"OnExitChange", TPropInfo::NoDefault},
                            Expected{"OnValidate", TPropInfo::NoDefault}, Expected{"DefaultValue", TPropInfo::NoDefault},
                            Expected{"Value", TPropInfo::NoDefault}, Expected{"Text", TPropInfo::NoDefault},
                            Expected{"OnChange", TPropInfo::NoDefault}, Expected{"TabOrder", -1}}) {
    SCOPED_TRACE(e.name);
    const TPropInfo* prop = GetPropInfo(cls, e.name);
    // A missing name has to end the test here, because the pointer is used on the next line.
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->Default, e.defaultValue);
  }
  // This pins the place of qevDiscount in the enumeration: a new element put before it would shift
  // the number.
  EXPECT_EQ(GetEnumName(GetPropInfo(cls, "DataType")->PropType, 8), "qevDiscount");

  TqevEdit edit(nullptr);
  SetEnumProp(&edit, GetPropInfo(cls, "DataType"), "qevInteger");
  EXPECT_EQ(edit.DataType(), qevInteger);
  // The box is empty and optional, so the default set here is what Value returns.
  SetStrProp(&edit, GetPropInfo(cls, "DefaultValue"), "0");
  // Value mirrors Text and is not stored, so reading a form back cannot fill an empty box.
  EXPECT_EQ(GetStrProp(&edit, GetPropInfo(cls, "Value")), "0");
  EXPECT_FALSE(IsStoredProp(&edit, GetPropInfo(cls, "Value")));
  EXPECT_EQ(edit.ClassName(), "TqevEdit");
}

TEST(QevControls, ValueChecks)
{
  TLocaleGuard guard("de_DE");
  EXPECT_TRUE(IsFloatText("-"));
  EXPECT_TRUE(IsFloatText("1,"));
  // A lone sign counts as a number being typed, but not with a space before it.
  EXPECT_FALSE(IsFloatText(" -"));
  EXPECT_FALSE(IsFloatText(""));
  EXPECT_TRUE(IsIntegerText("-"));
  EXPECT_FALSE(IsIntegerText("-1,"));
  // The value is above 2147483647, the largest 32-bit integer, so digits alone do not make a valid
  // integer.
  EXPECT_FALSE(IsIntegerText("99999999999"));
  EXPECT_TRUE(IsDateText("1.3.2004"));
  EXPECT_FALSE(IsDateText("-"));
}

TEST(QevControls, RegisterListsThePalettePageInOrder)
{
  const TqevRegistration r = Register();
  EXPECT_EQ(r.Page, "Quenor");
  // Vectors compare element by element, so a class in the wrong place fails just like a missing
  // one.
  EXPECT_EQ(r.ClassNames,
            (std::vector<AnsiString>{"TqevLabel", "TqevEdit", "TqevRadioGroup", "TqevComboBox", "TqevSearchList",
                                     "TqevScrollBox", "TqevComponentPanel", "TqevOptionLabel", "TqevDateTimePicker",
                                     "TRawPrint", "TqevPopupMenuGroup", "TqevPopupMenu", "TqevPopupMenuItem"}));
}

}  // namespace
}  // namespace ampwise
