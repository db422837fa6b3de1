/*
 * Checks how forms and the message table exchange their texts with a translating add-on through
 * global hooks and switches. Test forms and hooks write their steps into one shared list, so the
 * tests can compare the order of form events and hook calls. Hooks and switches outlive a test, so
 * each test that changes them first creates a guard that puts them back. The check of the start
 * values depends on that whenever it runs after another test.
 */
#include "richtext/editor/WPLocalize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/DialogControls.h"

namespace ampwise {
namespace {

// Restores every switch and hook of the unit and of the message table that a test may change.
class LocalizeGuard {
public:
  // Takes the values found at this moment, so the guard has to be created before the test assigns
  // a hook or switch.
  LocalizeGuard()
      : FLoadForm(WPLangLoadForm), FSaveForm(WPLangSaveForm), FLoadForms(WPLocalizeLoadForms),
        FSaveForms(WPLocalizeSaveForms), FLoadString(WPLangLoadString), FSaveString(WPLangSaveString),
        FStrings(FWPVCLStrings), FUnit(GlobalValueUnit)
  {
  }
  ~LocalizeGuard()
  {
    WPLangLoadForm = FLoadForm;
    WPLangSaveForm = FSaveForm;
    WPLocalizeLoadForms = FLoadForms;
    WPLocalizeSaveForms = FSaveForms;
    WPLangLoadString = FLoadString;
    WPLangSaveString = FSaveString;
    // The table is restored as a whole, because loading strings through a hook overwrites entries
    // in place, as entry 38 in AddOnExchangesTheMessageTable.
    FWPVCLStrings = FStrings;
    GlobalValueUnit = FUnit;
  }

private:
  TWPLangFormProc FLoadForm, FSaveForm;
  bool FLoadForms, FSaveForms;
  decltype(WPLangLoadString) FLoadString;
  decltype(WPLangSaveString) FSaveString;
  decltype(FWPVCLStrings) FStrings;
  TWPEditUnit FUnit;
};

// With the defaults a form takes part in both loading and saving; each flag opts it out of one
// direction.
struct FormOptions {
  bool DontLoad = false;
  bool DontSave = false;
};

// Shared by the form's events and the hooks, so one comparison covers both what ran and in which
// order. It keeps its entries between tests, so clear it before the steps to be compared.
std::vector<std::string> gSteps;

// A dialog as a designer would make it: named "F1" in group "G", with a label and a button, and
// OnCreate/OnDestroy noting themselves.
class TTestLocalizeForm : public TWPLocalizeForm {
public:
  // The label and button are owned by the form, which lets FindComponent and the add-on's
  // component loop reach them. Their names become the last part of the add-on's keys. OnCreate is
  // assigned after the controls are made, so a logged "OnCreate" also shows that they were already
  // there.
  explicit TTestLocalizeForm(TComponent* owner, FormOptions options = {}) : TWPLocalizeForm(owner)
  {
    SetName("F1");
    SetLocGroupName("G");
    SetDontLoadStrings(options.DontLoad);
    SetDontSaveStrings(options.DontSave);
    SetCaption("Discount");
    auto* label = new TLabel(this);
    label->SetParent(this);
    label->SetName("Label1");
    label->SetCaption("Rate:");
    auto* button = new TButton(this);
    button->SetParent(this);
    button->SetName("Button1");
    button->SetCaption("Apply");
    OnCreate = [](TObject*) { gSteps.push_back("OnCreate"); };
    OnDestroy = [](TObject*) { gSteps.push_back("OnDestroy"); };
  }
};

// A missing control, or a component that is not a control, gives "<gone>" instead of a null
// access. A hook that runs too late therefore shows up as a wrong text in the comparison.
AnsiString CaptionOf(TComponent& form, const char* name)
{
  auto* control = dynamic_cast<TControl*>(form.FindComponent(name));
  return control ? control->Caption() : AnsiString("<gone>");
}

TEST(WPLocalize, StartValues)
{
  EXPECT_EQ(WPLocalizeLanguage, "EN");
  EXPECT_EQ(WPProgramRegistryPath, "Software\\Pexaro\\WPShared");
  EXPECT_FALSE(WPLocalizeLoadForms);
  EXPECT_FALSE(WPLocalizeSaveForms);
  // On Linux this link names the running binary. The expected folder ends in a slash: for
  // /a/b/tests it is "/a/b/".
  const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(WPProgramLoadPath, folder);
  EXPECT_EQ(WPProgramSavePath, folder);

  EXPECT_FALSE(WPLangLoadForm);
  EXPECT_FALSE(WPLangSaveForm);
  EXPECT_FALSE(WPLangLoadStrings);
  EXPECT_FALSE(WPLangSaveStrings);
  EXPECT_FALSE(WPLangLoadString);
  EXPECT_FALSE(WPLangSaveString);
  EXPECT_FALSE(WPLocalLoadObjectStrings);
  EXPECT_FALSE(WPLocalSaveObjectStrings);
  EXPECT_FALSE(WPCompressData);
  EXPECT_FALSE(WPEncryptData);
  EXPECT_FALSE(WP_UpdateBitmap);
  EXPECT_FALSE(WP_SaveBitmap);
  EXPECT_FALSE(WP_LoadBitmap);
  EXPECT_FALSE(WP_GetImageFilter);
  // The message table's own procedures are chained in at start, for an add-on to call.
  EXPECT_TRUE(WPLocalLoadVCLStrings);
  EXPECT_TRUE(WPLocalSaveVCLStrings);
}

TEST(WPLocalize, LocStringNameJoinsGroupAndName)
{
  struct Case {
    const char* Group;
    const char* LocName;
    const char* FormName;
    const char* Expected;
  };
  // A LocName replaces the form's name, and the slash appears only with a group. Group "G",
  // LocName "L" and form "F1" thus give "G/L", while without a group the result is plain "L".
  const Case cases[] = {
      {"G", "", "F1", "G/F1"},
      {"", "", "F1", "F1"},
      {"G", "L", "F1", "G/L"},
      {"", "L", "F1", "L"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Group) + "|" + c.LocName + "|" + c.FormName);
    TWPLocalizeForm form(nullptr);
    form.SetName(c.FormName);
    form.SetLocGroupName(c.Group);
    form.SetLocName(c.LocName);
    EXPECT_EQ(form.LocStringName(), c.Expected);
  }
}

TEST(WPLocalize, CreatingAFormLoadsItsTextsAfterOnCreate)
{
  LocalizeGuard guard;
  TComponent owner(nullptr);
  WPLangLoadForm = [](const AnsiString& name, TForm& form, bool a, bool b, bool c) {
    // The three flags are folded into one word, so " true" appears only if all of them were passed
    // as true.
    gSteps.push_back("load " + name + (a && b && c ? " true" : " false"));
    EXPECT_EQ(form.Name(), "F1");
    // Changing the label here lets the test see that the hook received the finished form and that
    // its text replaces the one set in the constructor.
    static_cast<TControl*>(form.FindComponent("Label1"))->SetCaption("Satz:");
  };

  struct Case {
    const char* Name;
    bool Switch;
    bool DontLoad;
    bool Loaded;
  };
  const Case cases[] = {
      {"switched on", true, false, true},
      {"form opts out", true, true, false},
      {"switched off", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WPLocalizeLoadForms = c.Switch;
    gSteps.clear();
    auto* form = CreateComponent<TTestLocalizeForm>(&owner, FormOptions{c.DontLoad, false});
    const std::vector<std::string> loaded{"OnCreate", "load G/F1 true"};
    EXPECT_EQ(gSteps, c.Loaded ? loaded : std::vector<std::string>{"OnCreate"});
    EXPECT_EQ(CaptionOf(*form, "Label1"), c.Loaded ? "Satz:" : "Rate:");
    form->Free();
  }

  // Switched on without an add-on: the form keeps its texts.
  WPLangLoadForm = nullptr;
  WPLocalizeLoadForms = true;
  gSteps.clear();
  // This form is not freed by hand; the owner destroys it at the end of the test, which adds
  // another "OnDestroy" to gSteps. The next test clears the list before comparing.
  auto* form = CreateComponent<TTestLocalizeForm>(&owner);
  EXPECT_EQ(gSteps, std::vector<std::string>{"OnCreate"});
  EXPECT_EQ(CaptionOf(*form, "Label1"), "Rate:");
  EXPECT_EQ(form->Caption(), "Discount");
}

TEST(WPLocalize, FreeingAFormSavesItsTextsAfterOnDestroyWhileItsControlsExist)
{
  LocalizeGuard guard;
  WPLangSaveForm = [](const AnsiString& name, TForm& form, bool a, bool b, bool c) {
    // The button's caption is read while saving, so "Apply" in the step proves that the child
    // controls still exist after OnDestroy has run.
    gSteps.push_back("save " + name + (a && b && c ? " true " : " false ") + CaptionOf(form, "Button1"));
  };
  const std::vector<std::string> saved{"OnDestroy", "save G/F1 true Apply"};
  const std::vector<std::string> notSaved{"OnDestroy"};

  // A form can end in three ways, and each has to pass the same save step exactly once.
  struct Way {
    const char* Name;
    void (*Free)(TComponent& owner, TCustomForm& form);
  };
  const Way ways[] = {
      {"Free", [](TComponent&, TCustomForm& form) { form.Free(); }},
      {"Release",
       [](TComponent&, TCustomForm& form) {
         form.Release();
         // Release leaves the freeing to the message loop, so the messages must be processed
         // before the steps are compared.
         Application->ProcessMessages();
       }},
      {"owner", [](TComponent& owner, TCustomForm&) { owner.DestroyComponents(); }},
  };
  struct Case {
    const char* Name;
    bool Switch;
    bool DontSave;
    bool Saved;
  };
  const Case cases[] = {
      {"switched on", true, false, true},
      {"form opts out", true, true, false},
      {"switched off", false, false, false},
  };
  for (const Way& way : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.Name) + ", " + c.Name);
      WPLocalizeSaveForms = c.Switch;
      // A fresh owner for each combination makes the final count of 0 show that this very form has
      // removed itself.
      TComponent owner(nullptr);
      auto* form = CreateComponent<TTestLocalizeForm>(&owner, FormOptions{false, c.DontSave});
      // Drops the "OnCreate" logged during creation, leaving only the steps of the destruction.
      gSteps.clear();
      way.Free(owner, *form);
      EXPECT_EQ(gSteps, c.Saved ? saved : notSaved);
      EXPECT_EQ(owner.ComponentCount(), 0);
    }
  }
}

// A translating add-on as the hooks expect one: it keeps every control's caption under
// "<LocStringName>/<control name>".
class TestAddOn {
public:
  // Both hooks capture `this`, so the add-on must outlive the forms that call them. Declare it
  // after a LocalizeGuard: the guard then goes last and takes the hooks out again.
  TestAddOn()
  {
    WPLangSaveForm = [this](const AnsiString& name, TForm& form, bool, bool, bool) {
      for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(form.Components(i)))
          Texts[name + "/" + control->Name()] = control->Caption();
    };
    WPLangLoadForm = [this](const AnsiString& name, TForm& form, bool, bool, bool) {
      for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(form.Components(i))) {
          // Uses find and not the index operator, so an unknown control keeps its caption and no
          // empty entry is added to Texts.
          auto found = Texts.find(name + "/" + control->Name());
          if (found != Texts.end())
            control->SetCaption(found->second);
        }
    };
  }
  std::map<std::string, AnsiString> Texts;
};

TEST(WPLocalize, AddOnRoundTripTranslatesANewForm)
{
  LocalizeGuard guard;
  TestAddOn addOn;
  WPLocalizeSaveForms = true;
  // This form exists only to be freed: its destruction fills Texts with the original captions.
  CreateComponent<TTestLocalizeForm>(nullptr)->Free();
  EXPECT_EQ(addOn.Texts,
            (std::map<std::string, AnsiString>{{"G/F1/Label1", "Rate:"}, {"G/F1/Button1", "Apply"}}));

  addOn.Texts = {{"G/F1/Label1", "Satz:"}, {"G/F1/Button1", "Anwenden"}};
  // The switches change places so that the second form only loads, and freeing it does not write
  // back into Texts.
  WPLocalizeSaveForms = false;
  WPLocalizeLoadForms = true;
  auto* form = CreateComponent<TTestLocalizeForm>(nullptr);
  EXPECT_EQ(CaptionOf(*form, "Label1"), "Satz:");
  EXPECT_EQ(CaptionOf(*form, "Button1"), "Anwenden");
  form->Free();
}

TEST(WPLocalize, AddOnExchangesTheMessageTable)
{
  LocalizeGuard guard;
  std::vector<std::string> keys;
  WPLangSaveString = [&](const AnsiString& key, const AnsiString&, int) { keys.push_back(key); };
  WPLocalSaveVCLStrings();
  // Saving reports 86 entries, numbered 0 to 85, in table order. The position in `keys` is
  // therefore the number that WPLoadStr takes, as entry 38 shows below.
  ASSERT_EQ(keys.size(), 86u);
  EXPECT_EQ(keys.front(), "WPString/meDefaultUnit_INCH_or_CM");
  EXPECT_EQ(keys[38], "WPString/meTextNotFound");
  EXPECT_EQ(keys.back(), "WPString/meReportTemplateErr");

  WPLangLoadString = [](const AnsiString& key, AnsiString& text, int&) {
    // Returning false leaves an entry's own text in place, which is why message 13 still reads
    // "Ready" after loading.
    if (key != "WPString/meTextNotFound")
      return false;
    text = "Text nicht gefunden";
    return true;
  };
  WPLocalLoadVCLStrings();
  EXPECT_EQ(WPLoadStr(38), "Text nicht gefunden");
  EXPECT_EQ(WPLoadStr(13), "Ready");
}

TEST(WPLocalize, WithBothSwitchesOffNoFormCallsAHook)
{
  LocalizeGuard guard;
  // Both hooks are installed, so only the switches can hold the calls back. The test does not set
  // them itself; it relies on their start value of false, which the guards of earlier tests
  // restore.
  int calls = 0;
  WPLangLoadForm = [&](const AnsiString&, TForm&, bool, bool, bool) { ++calls; };
  WPLangSaveForm = [&](const AnsiString&, TForm&, bool, bool, bool) { ++calls; };
  TComponent owner(nullptr);
  for (int i = 0; i < 1000; ++i)
    CreateComponent<TWPLocalizeForm>(&owner)->Free();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace ampwise
