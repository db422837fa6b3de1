// The rich-text component: companions, focus values, GUI updates, icon state, rulers, external
// scroll bars; the environment component and the unit's globals.
#include "richtext/editor/WPRich.h"

#include <algorithm>
#include <climits>

#include "platform/core/Hooks.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "richtext/editor/WPRichAttr.h"
#include "richtext/editor/WPRichScopes.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPUndoMan.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Globals

TWPCustomRichText* FLastActiveRTFEdit = nullptr;
TWPConverterHook WPLoadWithConverter;
TWPConverterHook WPSaveWithConverter;

namespace {

// The start values of the component's unit. They are set when the first component or environment
// is made rather than by a static initializer, whose order against the model's own start values
// is not defined.
void ApplyUnitStartValues()
{
  // The flag makes this a one-time step: values the application changes after the first component
  // or environment stay as they are when further ones are made.
  static bool applied = false;
  if (applied)
    return;
  applied = true;
  DefaultDecimalTabChar = '.';
  BulletChar = 'l';
  BulletFont = "WingDings";
}

// Twips to screen pixels at the engine's zoom.
int TwipsToPixels(const TWPRTFTextInput& e, int twips)
{
  return e.TwipToScreen(e.LayoutX(twips));
}

bool IsPageView(TWPLayoutMode mode)
{
  return mode == wplayLayout || mode == wplayFullLayout;
}

// The icon group index (0..15) of a group code.
int GroupIndex(int group)
{
  // The group number sits in bits 8 to 11: 0x300 gives 3 and 0x500 gives 5. The mask keeps the
  // index inside the icon arrays, whatever code is passed.
  return (group >> 8) & (WPIconGroupCount - 1);
}

// The flag describes the paragraph itself: one marked as a right paragraph stands to the right of
// another. The number of a row's paragraphs and the walk back through a row in KeyDown rest on
// this.
bool HasLeftNeighbour(const TParagraph* par)
{
  return par->Prop.Contains(paprIsRightPar);
}

bool HasRightNeighbour(const TParagraph* par)
{
  return par->Prop.Contains(paprIsLeftPar);
}

}  // namespace

// The global is held as the base type, so the cast yields null both when no environment exists and
// when it is of another class. Callers must check the result.
TZOZerizEnviroment* ZOZerizEnviroment()
{
  return dynamic_cast<TZOZerizEnviroment*>(FZOZerizEnviroment);
}

TWPCustomRichText* ActiveRTFEdit(TWPCustomRichText* editor)
{
  return editor ? editor : FLastActiveRTFEdit;
}

bool AssignedActiveRTFEdit(TWPCustomRichText* editor)
{
  return ActiveRTFEdit(editor) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// TZOZerizBasicCustomAction

TZOZerizBasicCustomAction::~TZOZerizBasicCustomAction() = default;

// The free notification is moved along with the pointer, so the old editor no longer reports to
// this action and the new one does. Notification relies on that to clear FEditor before it can
// dangle.
void TZOZerizBasicCustomAction::SetEditor(TWPCustomRichText* editor)
{
  if (editor == FEditor)
    return;
  if (FEditor)
    FEditor->RemoveFreeNotification(this);
  FEditor = editor;
  if (editor)
    editor->FreeNotification(this);
}

void TZOZerizBasicCustomAction::Loaded()
{
  TCustomAction::Loaded();
  // Taken after the base has finished loading, when the streamed shortcut is in place. Update
  // removes the shortcut while the action is disabled and needs this copy to bring it back.
  SavedShortCut = ShortCut();
}

void TZOZerizBasicCustomAction::Notification(TComponent* component, TOperation operation)
{
  TCustomAction::Notification(component, operation);
  if (operation == TOperation::opRemove && component && component == FEditor)
    FEditor = nullptr;
}

// False means that no editor is bound. With an editor the result is true, also for a group or
// number outside the icon words, where the action's own state is left alone.
bool TZOZerizBasicCustomAction::Update()
{
  if (!FEditor)
    return false;
  if (IconGroup < 0 || IconGroup > 0xFFF || IconNumber < 0 || IconNumber > 31)
    return true;
  const int index = GroupIndex(IconGroup);
  const uint32_t bit = uint32_t{1} << IconNumber;
  // The editor stores disabled bits, so a clear bit means enabled. Icon 3 of group 0x300, for
  // example, is tested with mask 0x8 in word 3.
  const bool clear = (FEditor->IconDisabled(index) & bit) == 0;
  const bool editGroup = IconGroup == 0x300;
  // Icons 1 to 4 of the edit group also need the focus in the editor. This is why KillFocus
  // updates this group's actions although no icon bit changes there.
  const bool enabled = editGroup && IconNumber >= 1 && IconNumber <= 4 ? clear && FEditor->GetFocused() : clear;
  SetEnabled(enabled);
  SetChecked((FEditor->IconTicked(index) & bit) != 0);
  // A disabled edit action gives up its key as well, so it does not claim the combination while
  // another control has the focus. Actions of other groups keep their shortcut.
  if (editGroup)
    SetShortCut(enabled ? SavedShortCut : scNone);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TZOZerizEnviroment

TZOZerizEnviroment::TZOZerizEnviroment(TComponent* owner) : TWPBasicToolsEnviroment(owner)
{
  // The check comes before the global is set. When it throws, this class's destructor does not run
  // and the first environment stays registered.
  if (FZOZerizEnviroment)
    throw EWPEngineModeError("Only one FZOZerizEnviroment is allowed!");
  ApplyUnitStartValues();
  FZOZerizEnviroment = this;
}

TZOZerizEnviroment::~TZOZerizEnviroment()
{
  if (FZOZerizEnviroment == this)
    FZOZerizEnviroment = nullptr;
}

namespace {
// The library has no process-wide switch for insert points: the environment keeps the value and
// hands it to every edit control.
bool gl_EnvironmentHidesInsertPoints = false;
}  // namespace

bool TZOZerizEnviroment::GetHideInsertPoints() const
{
  return gl_EnvironmentHidesInsertPoints;
}

void TZOZerizEnviroment::SetHideInsertPoints(bool value)
{
  // The value is kept for GetHideInsertPoints, and the loop passes it to the edit controls that
  // are in the global list at this moment.
  gl_EnvironmentHidesInsertPoints = value;
  for (int i = 0; i < EditorCount(); ++i)
    EditorArray(i)->SetHideInsertpoints(value);
}

bool TZOZerizEnviroment::GetIgnoreObjStreamNames() const
{
  return FWPIgnoreObjStreamNames;
}

void TZOZerizEnviroment::SetIgnoreObjStreamNames(bool value)
{
  FWPIgnoreObjStreamNames = value;
}

TWPUseGlobalOptions TZOZerizEnviroment::GetUseGlobalOptions() const
{
  return gl_UseGlobalOptions;
}

void TZOZerizEnviroment::SetUseGlobalOptions(TWPUseGlobalOptions value)
{
  gl_UseGlobalOptions = value;
}

int TZOZerizEnviroment::EditorCount() const
{
  return gl_all_WPCustomRtfEdit.Count();
}

TWPCustomRtfEdit* TZOZerizEnviroment::EditorArray(int index) const
{
  // An index outside the list gives null instead of reaching the list. The cast below is unchecked
  // and relies on the list holding TWPCustomRtfEdit objects.
  if (index < 0 || index >= EditorCount())
    return nullptr;
  return static_cast<TWPCustomRtfEdit*>(gl_all_WPCustomRtfEdit.Items(index));
}

bool TZOZerizEnviroment::MayOpenDialog(TWPCustomRichText* editor, TObject* dialog, TObject* form)
{
  // The variable is the return value and starts as true, so without a handler the answer is true.
  // A handler must set it to false to get the other answer.
  bool abort = true;
  if (BeforeExecuteDialog)
    BeforeExecuteDialog(this, editor, dialog, form, abort);
  return abort;
}

bool TZOZerizEnviroment::DoMailMergeGetTextEvent(TWPRTFTextIo* text, const AnsiString& name,
                                                 TWPMMInsertTextContents* contents)
{
  // Starts as false, so the caller learns that the text was not supplied when there is no handler
  // or when the handler leaves the flag alone.
  bool done = false;
  if (OnMailMergeGetText)
    OnMailMergeGetText(this, text, name, contents, done);
  return done;
}

void TZOZerizEnviroment::ShowMessage(const AnsiString& text)
{
  TMessageBoxRequest request;
  request.Text = text;  // an empty caption is the application's title
  request.Type = TMsgDlgType::mtCustom;
  request.Buttons = mbOK;
  MessageBox(request);
}

TClass TZOZerizEnviroment::StaticClass()
{
  using TEnv = TZOZerizEnviroment;
  return DefineClass<TEnv, TComponent>("TZOZerizEnviroment", [](TPropertyBuilder<TEnv>& p) {
    p.Property("HideInsertPoints", TypeInfoBoolean(), &TEnv::GetHideInsertPoints, &TEnv::SetHideInsertPoints)
        .Default(0);
    p.Property("IgnoreObjStreamNames", TypeInfoBoolean(), &TEnv::GetIgnoreObjStreamNames,
               &TEnv::SetIgnoreObjStreamNames)
        .Default(0);
    p.Property("OnLoad", TypeInfoMethod(), &TEnv::OnLoad, &TEnv::OnLoad);
    p.Property("OnSaveAs", TypeInfoMethod(), &TEnv::OnSaveAs, &TEnv::OnSaveAs);
    p.Property("OnSave", TypeInfoMethod(), &TEnv::OnSave, &TEnv::OnSave);
    p.Property("OnClear", TypeInfoMethod(), &TEnv::OnClear, &TEnv::OnClear);
    p.Property("OnLoaded", TypeInfoMethod(), &TEnv::OnLoaded, &TEnv::OnLoaded);
    p.Property("OnSetFocus", TypeInfoMethod(), &TEnv::OnSetFocus, &TEnv::OnSetFocus);
    p.Property("OnPrint", TypeInfoMethod(), &TEnv::OnPrint, &TEnv::OnPrint);
    p.Property("AfterCreate", TypeInfoMethod(), &TEnv::AfterCreate, &TEnv::AfterCreate);
    // A second published name for the field behind OnLoaded. Both names read and write the same
    // handler, so the one assigned last wins.
    p.Property("OnPropertiesLoaded", TypeInfoMethod(), &TEnv::OnLoaded, &TEnv::OnLoaded);
    p.Property("OnMailMergeGetText", TypeInfoMethod(), &TEnv::OnMailMergeGetText, &TEnv::OnMailMergeGetText);
    p.Property("BeforeExecuteDialog", TypeInfoMethod(), &TEnv::BeforeExecuteDialog, &TEnv::BeforeExecuteDialog);
  });
}

// ---------------------------------------------------------------------------------------------
// TWPCustomRichText: construction

TWPCustomRichText::TWPCustomRichText(TComponent* owner)
    : TWPCustomRtfEdit(owner), FCurrAttr(std::make_unique<TWPSetModeControl>()),
      FOwnedFinder(std::make_unique<TWPTextFinder>()), FSpellFinder(std::make_unique<TWPTextFinder>())
{
  ApplyUnitStartValues();
  // FFinder is the pointer in use and FOwnedFinder the owner of the default object. They are
  // separate so that SetFinder can put a foreign finder in place without taking ownership.
  FFinder = FOwnedFinder.get();
  FFinder->Bind(Memo());
  FSpellFinder->Bind(Memo());
  FCurrAttr->SetEngine(Memo());
  FCurrAttr->SetRichText(this);
  // The hook captures this object and can be called as long as it is set. The destructor therefore
  // clears it before it releases FCurrAttr.
  PositionChangeHook = [this](TParagraph* par, TAttr* attr) {
    if (FCurrAttr)
      FCurrAttr->QuickUpdate(par, attr);
  };
  SetInserting(true);
  // This comes last so that the handler gets a component whose finders, attribute control and hook
  // are already connected.
  if (TZOZerizEnviroment* env = ZOZerizEnviroment(); env && env->AfterCreate)
    env->AfterCreate(env, this);
}

TWPCustomRichText::~TWPCustomRichText()
{
  // Set before anything is taken apart. The update and focus methods test this flag and return
  // early, so calls arriving during the teardown do not touch members that are already gone.
  FDestroyingRich = true;
  if (FLastActiveRTFEdit == this)
    FLastActiveRTFEdit = nullptr;
  // Runs while the ruler and toolbar pointers are still set, because it uses them to find out
  // which companions still point to this editor.
  DeleteFocusValues();
  PositionChangeHook = nullptr;
  // The attribute control is cut off from the engine and from each companion before it is deleted,
  // so its own destruction finds no links left to follow.
  if (FCurrAttr) {
    FCurrAttr->SetEngine(nullptr);
    FCurrAttr->SetRichText(nullptr);
    FCurrAttr->SetToolBar(nullptr);
    FCurrAttr->SetRuler(nullptr);
    FCurrAttr->SetVertRuler(nullptr);
    FCurrAttr.reset();
  }
  FFinder = nullptr;
  FOwnedFinder.reset();
  FSpellFinder.reset();
  for (TWPBasicRulerType* ruler : {FRuler, FVertRuler})
    if (ruler && ruler->Editor == this) {
      ruler->Header = nullptr;
      ruler->Editor = nullptr;
    }
  if (FToolBar) {
    if (FToolBar->RTFEdit() == this && !FToolBar->Destroying()) {
      FToolBar->SetRTFedit(nullptr);
      FToolBar->SetFPPaletteEntries(nullptr);
    }
    // Balances the increment in SetToolBar. It happens also when the toolbar is serving another
    // editor by now, since the count follows the assignment and not the focus.
    --FToolBar->UseCount;
  }
  if (FGutter && FGutter->Editor == this)
    FGutter->Editor = nullptr;
  BindActions(FActionList, nullptr);
  // The scroll handlers capture this object. The bars can outlive the editor, and a scroll after
  // its end would otherwise call into freed memory.
  for (TScrollBar* bar : {FExternHorScrollBar, FExternVerScrollBar})
    if (bar)
      bar->OnScroll = nullptr;
}

void TWPCustomRichText::Loaded()
{
  TWPCustomRtfEdit::Loaded();
  // Assigning the same ruler again is intended: SetRuler has no early return for an equal value,
  // so the ruler gets this editor and its values once loading is complete.
  SetRuler(FRuler);
  if (TZOZerizEnviroment* env = ZOZerizEnviroment(); env && env->OnLoaded)
    env->OnLoaded(env, this);
  // Setting the streamed properties is not an edit by the user, so the modified state is reset
  // after them and after the OnLoaded handler.
  SetModified(false);
  // 255 contains all the flag bits that UpdateGUI tests (1, 2, 4 and 8), so the first update is a
  // complete one.
  if (HandleAllocated())
    UpdateGUI(255);
}

void TWPCustomRichText::SetCurrAttr(const TWPSetModeControl* value)
{
  // The values are copied and the owned object stays in place. Null, which the published setter
  // passes for an object of the wrong class, and the object itself are ignored.
  if (value && value != FCurrAttr.get())
    FCurrAttr->Assign(value);
}

// ---------------------------------------------------------------------------------------------
// Companions

void TWPCustomRichText::SetToolBar(TWPCustomToolCtrl* value)
{
  // The early return also protects UseCount: assigning the same toolbar twice must not count this
  // editor twice.
  if (value == FToolBar)
    return;
  if (FToolBar)
    --FToolBar->UseCount;
  FToolBar = value;
  FCurrAttr->SetToolBar(value);
  if (value) {
    ++value->UseCount;
    // Requests the opRemove call in Notification, which drops FToolBar when the toolbar is
    // destroyed first.
    value->FreeNotification(this);
    value->SetRTFedit(this);
  }
}

// With an editor, all suitable actions of the list are taken over, whoever held them. With null,
// only those still bound to this object are released, so an editor that took them over in the
// meantime keeps them.
void TWPCustomRichText::BindActions(TCustomActionList* list, TWPCustomRichText* editor)
{
  if (!list)
    return;
  for (int i = 0; i < list->ActionCount(); ++i)
    if (auto* action = dynamic_cast<TZOZerizBasicCustomAction*>(list->Actions(i))) {
      if (editor)
        action->SetEditor(editor);
      else if (action->Editor() == this)
        action->SetEditor(nullptr);
    }
}

void TWPCustomRichText::UpdateActions(int group)
{
  if (!FActionList)
    return;
  for (int i = 0; i < FActionList->ActionCount(); ++i)
    if (auto* action = dynamic_cast<TZOZerizBasicCustomAction*>(FActionList->Actions(i)))
      if (group == 0 || action->IconGroup == group)
        action->Update();
}

void TWPCustomRichText::SetActionList(TCustomActionList* value)
{
  if (value == FActionList)
    return;
  // The old list is released before the pointer changes, since BindActions has to walk its actions
  // to find those bound here.
  BindActions(FActionList, nullptr);
  FActionList = value;
  if (!value)
    return;
  value->FreeNotification(this);
  for (int i = 0; i < value->ActionCount(); ++i)
    if (auto* action = dynamic_cast<TZOZerizBasicCustomAction*>(value->Actions(i)))
      action->UpdateCaption();
  // The focused editor owns the actions now; otherwise they wait for the next focus.
  if (GetFocused())
    BindActions(value, this);
}

void TWPCustomRichText::SetRuler(TWPBasicRulerType* value)
{
  FRuler = value;
  FCurrAttr->SetRuler(value);
  if (!value)
    return;
  value->FreeNotification(this);
  value->Editor = this;
  value->SetRtfEdit(this);
  // Skipped while the component is being destroyed, because the ruler values are read from the
  // engine and the header.
  if (!FDestroyingRich && !Destroying())
    UpdateRulerValues();
}

void TWPCustomRichText::SetVRuler(TWPBasicRulerType* value)
{
  FVertRuler = value;
  FCurrAttr->SetVertRuler(value);
  if (!value)
    return;
  value->FreeNotification(this);
  value->Editor = this;
  value->SetRtfEdit(this);
}

void TWPCustomRichText::SetGutter(TWPCustomGutter* value)
{
  if (value == FGutter)
    return;
  // The old gutter is released only if it still shows this editor. A new one is not bound here;
  // SetFocusValues sets its Editor when this editor gets the focus.
  if (FGutter && FGutter->Editor == this)
    FGutter->Editor = nullptr;
  FGutter = value;
  if (value)
    value->FreeNotification(this);
}

void TWPCustomRichText::SetExternVerScrollBar(TScrollBar* value)
{
  if (value == FExternVerScrollBar)
    return;
  if (FExternVerScrollBar)
    FExternVerScrollBar->OnScroll = nullptr;
  FExternVerScrollBar = value;
  if (!value)
    return;
  value->FreeNotification(this);
  // The lambda holds this object, so the setter clears it when the bar is replaced and the
  // destructor clears it at the end.
  value->OnScroll = [this](TObject* sender, TScrollCode code, int& position) {
    ExternVerScroll(sender, code, position);
  };
  // A start range that lets the bar work at once. DoSetVScrollRange replaces it with the real
  // range of the text.
  value->SetParams(0, 0, 10000);
}

void TWPCustomRichText::SetExternHorScrollBar(TScrollBar* value)
{
  if (value == FExternHorScrollBar)
    return;
  if (FExternHorScrollBar)
    FExternHorScrollBar->OnScroll = nullptr;
  FExternHorScrollBar = value;
  if (!value)
    return;
  value->FreeNotification(this);
  value->OnScroll = [this](TObject* sender, TScrollCode code, int& position) {
    ExternHorScroll(sender, code, position);
  };
  // As with the vertical bar, this range holds until DoSetHScrollRange computes the real one.
  value->SetParams(0, 0, 10000);
}

void TWPCustomRichText::Notification(TComponent* component, TOperation operation)
{
  TWPCustomRtfEdit::Notification(component, operation);
  // Insertions are of no interest here. The tests below are not exclusive, so a component used in
  // several roles is dropped from each of them.
  if (operation != TOperation::opRemove || !component)
    return;
  // The component is half destroyed here: only the references to it are dropped.
  if (component == FToolBar) {
    FToolBar = nullptr;
    // FCurrAttr keeps its own link to the toolbar, so clearing the member alone would leave a
    // dangling pointer there. The two rulers below are handled the same way.
    FCurrAttr->SetToolBar(nullptr);
  }
  if (component == FActionList)
    FActionList = nullptr;
  if (component == FGutter)
    FGutter = nullptr;
  if (component == FRuler) {
    FRuler = nullptr;
    FCurrAttr->SetRuler(nullptr);
  }
  if (component == FVertRuler) {
    FVertRuler = nullptr;
    FCurrAttr->SetVertRuler(nullptr);
  }
  if (component == FExternVerScrollBar)
    FExternVerScrollBar = nullptr;
  if (component == FExternHorScrollBar)
    FExternHorScrollBar = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Values

AnsiString TWPCustomRichText::GetLastFilename() const
{
  return Memo()->FileName;
}

void TWPCustomRichText::SetLastFilename(const AnsiString& value)
{
  TWPRTFTextInput& e = *Memo();
  e.FileName = value;
  if (e.OnSetStatusString) {
    const std::string path = ExtractFilePath(value);
    // The split relies on the path being a prefix of the value with its trailing separator:
    // C:\docs\a.rtf is reported as the name a.rtf and the path C:\docs\.
    e.OnSetStatusString(this, stFileName, AnsiString(value.substr(path.size())), "");
    e.OnSetStatusString(this, stPathName, AnsiString(path), "");
  }
  if (OnChangeLastFilename)
    OnChangeLastFilename(this);
}

TColor TWPCustomRichText::GetHighLightColor() const
{
  return Memo()->SelectionBackground;
}

void TWPCustomRichText::SetHighLightColor(TColor value)
{
  Memo()->SelectionBackground = value;
}

TColor TWPCustomRichText::GetHighLightTextColor() const
{
  return Memo()->SelectionTextColor;
}

void TWPCustomRichText::SetHighLightTextColor(TColor value)
{
  Memo()->SelectionTextColor = value;
}

TParagraph* TWPCustomRichText::GetActivePar() const
{
  return Memo()->CPPar;
}

void TWPCustomRichText::SetActivePar(TParagraph* value)
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* par = e.FirstPar();
  // Null selects the first paragraph. For a paragraph that is not in this text the loop runs to
  // the end, par becomes null and the cursor stays where it is.
  if (value) {
    // A paragraph of another text would put the cursor outside this one.
    while (par && par != value)
      par = par->Next;
  }
  if (!par || !par->FirstLine)
    return;
  e.DropPendingSelPosLen();
  // Paragraph, line and position are set together, since the line must belong to the paragraph.
  // Setting one of them alone would describe a place that does not exist.
  e.CPPar = par;
  e.CPLine = par->FirstLine;
  e.CPPosition = 0;
}

TLine* TWPCustomRichText::GetActiveLine() const
{
  return Memo()->CPLine;
}

void TWPCustomRichText::SetActiveLine(TLine* value)
{
  TWPRTFTextInput& e = *Memo();
  for (TParagraph* par = e.FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      if (!value || line == value) {
        e.DropPendingSelPosLen();
        e.CPPar = par;
        e.CPLine = line;
        e.CPPosition = 0;
        return;
      }
}

TParagraph* TWPCustomRichText::FirstPar() const
{
  return Memo()->FirstPar();
}

int TWPCustomRichText::GetCPParNr()
{
  const TWPRTFTextInput& e = *Memo();
  int number = 0;
  for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
    // Paragraphs side by side count as one, because only the leftmost has no left neighbour. For a
    // paragraph, a row of three cells and another paragraph, the last has number 3 and each cell
    // has number 2.
    if (!HasLeftNeighbour(par))
      ++number;
    if (par == e.CPPar)
      break;
  }
  return number;
}

void TWPCustomRichText::SetCPParNr(int value)
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* par = e.FirstPar();
  if (!par)
    return;
  int left = value;
  for (;;) {
    // Cells with a left neighbour fail the first test and leave the counter alone. For value 3 in
    // a text of a paragraph, a three-cell row and a paragraph, left goes 2, 1 and then 0 at the
    // last paragraph. Zero and negative values stop at the first paragraph without a left
    // neighbour, and values beyond the end stop at the last paragraph.
    if (!HasLeftNeighbour(par) && --left <= 0)
      break;
    if (!par->Next)
      break;
    par = par->Next;
  }
  if (!par->FirstLine)
    return;
  e.DropPendingSelPosLen();
  e.CPPar = par;
  e.CPLine = par->FirstLine;
  e.CPPosition = 0;
  e.ShowCursor();
}

void TWPCustomRichText::SetFinder(TWPTextFinder* finder)
{
  FOwnedFinder.reset();
  // A plain pointer without ownership: the caller keeps the finder alive as long as it is set
  // here. With null there is no finder, and GetFinder returns null.
  FFinder = finder;
}

TWPTextFinder* TWPCustomRichText::GetFinder()
{
  if (FFinder) {
    // Each call binds the finder to this text again and sends it to the start. Code that continues
    // a search must keep the pointer instead of calling GetFinder for every step.
    FFinder->Bind(Memo());
    FFinder->ToStart();
  }
  return FFinder;
}

// ---------------------------------------------------------------------------------------------
// Icon state

void TWPCustomRichText::UpdateIcon(int group, int number, bool enabled)
{
  uint32_t& word = FIconDisabled[static_cast<size_t>(GroupIndex(group))];
  // Zero or a negative number addresses the whole group; bit 0 belongs to no icon and stays clear.
  if (number <= 0)
    word = enabled ? 0 : 0xFFFFFFFEu;  // icons 1-31
  else if (number <= 31)
    word = enabled ? word & ~(uint32_t{1} << number) : word | (uint32_t{1} << number);
  // The toolbar is told in every case, also for numbers above 31, which have no bit in the word.
  // The words exist beside it because the actions read their state from them, with or without a
  // toolbar.
  if (FToolBar)
    FToolBar->EnableIcon(0, group, number, enabled);
}

void TWPCustomRichText::UpdateIconCheck(int group, int number, bool ticked)
{
  if (FToolBar) {
    if (ticked)
      FToolBar->SelectIcon(0, group, number);
    else
      FToolBar->DeselectIcon(0, group, number);
  }
  // Unlike UpdateIcon, there is no whole-group form for ticks: a number outside 1 to 31 reaches
  // the toolbar but leaves the word as it is.
  if (number < 1 || number > 31)
    return;
  uint32_t& word = FIconTicked[static_cast<size_t>(GroupIndex(group))];
  word = ticked ? word | (uint32_t{1} << number) : word & ~(uint32_t{1} << number);
}

uint32_t TWPCustomRichText::IconDisabled(int groupIndex) const
{
  // An index outside the array gives 0, which TZOZerizBasicCustomAction::Update reads as no icon
  // disabled.
  return groupIndex >= 0 && groupIndex < WPIconGroupCount ? FIconDisabled[static_cast<size_t>(groupIndex)] : 0;
}

uint32_t TWPCustomRichText::IconTicked(int groupIndex) const
{
  return groupIndex >= 0 && groupIndex < WPIconGroupCount ? FIconTicked[static_cast<size_t>(groupIndex)] : 0;
}

void TWPCustomRichText::DoEditStateEvent(TObject* sender, bool marked, bool notEmpty)
{
  // While the toolbar is locked the whole event is dropped, including the base class's part, so
  // the icons keep their last state until a later call.
  if (!FCurrAttr || ToolBarLockCount > 0)
    return;
  TWPCustomRtfEdit::DoEditStateEvent(sender, marked, notEmpty);
  FCurrAttr->SelectionMarked = marked;
  if (!FToolBar && !FActionList)
    return;
  UpdateIcon(0x300, 3, notEmpty);
  for (int icon : {2, 11, 5, 1})
    UpdateIcon(0x300, icon, marked);
  // The whole text is selected when the selection runs from the first position to the end of
  // the last line.
  bool whole = false;
  int start = 0, length = 0;
  if (marked && GetSelPosLen(start, length) && start == 0) {
    // Counts the positions from the first one to the end of the last line. Each paragraph adds one
    // for its end, and the start at -1 takes off the last one. Paragraphs of 5 and 3 characters
    // give -1 + 5 + 1 + 3 + 1 = 9.
    int end = -1;
    for (TParagraph* par = FirstPar(); par; par = par->Next) {
      for (TLine* line = par->FirstLine; line; line = line->Next)
        end += line->Length;
      ++end;
    }
    // A selection that also includes the last paragraph's end is longer than this by one, hence
    // the comparison with >=.
    whole = length >= end;
  }
  UpdateIconCheck(0x300, 4, whole);
}

void TWPCustomRichText::DoUndoChange(TObject* sender)
{
  TWPCustomRtfEdit::DoUndoChange(sender);
  if (FDestroyingRich)
    return;
  TWPUndoStack* stack = GetUndoStack();
  // Without an undo stack both icons are disabled, because the test for the pointer comes first.
  UpdateIcon(0x300, 9, stack && stack->CanUndo());
  UpdateIcon(0x300, 12, stack && stack->CanRedo());
}

// ---------------------------------------------------------------------------------------------
// Focus values

void TWPCustomRichText::WMSetFocus()
{
  TWPCustomRtfEdit::WMSetFocus();
  if (!FDestroyingRich && !Destroying())
    SetFocusValues(true);
}

void TWPCustomRichText::SetFocusValues(bool value)
{
  TWPCustomRtfEdit::SetFocusValues(value);
  if (FDestroyingRich || Destroying())
    return;
  FLastActiveRTFEdit = this;
  // Marks both the character and the paragraph state as outdated. The updates themselves follow at
  // the end of the method, when rulers and toolbar already point to this editor.
  FCurrAttr->ForceUpdate(true, true);
  // Actions can be shared by several editors, and the one getting the focus takes them from the
  // previous one.
  BindActions(FActionList, this);
  TWPRTFTextInput& e = *Memo();
  if (FGutter) {
    FGutter->Editor = this;
    FGutter->Invalidate();
  }
  // The ruler shows the indents of the cursor's paragraph, so it is left alone as long as there is
  // no cursor.
  if (FRuler && e.CPPar) {
    FRuler->Editor = this;
    FRuler->SetRtfEdit(this);
    UpdateRulerValues();
  }
  if (FVertRuler) {
    FVertRuler->Editor = this;
    FVertRuler->Header = GetHeader();
    FVertRuler->SetRtfEdit(this);
    // The ruler must measure in the engine's layout unit: twips if Rm1440 is set, otherwise the
    // header's horizontal layout resolution. UpdateRulerValues chooses in the same way for the
    // horizontal ruler.
    FVertRuler->SetResolution(e.Rm1440 ? e.LayoutTwips : GetHeader()->LayoutResX);
    UpdateVPosition();
  }
  if (FToolBar) {
    FToolBar->SetRTFedit(this);
    FToolBar->SetFPPaletteEntries(&GetHeader()->Palette);
  }
  FCurrAttr->CharUpdate(this);
  FCurrAttr->ParagraphUpdate(this);
  PointFindDialogsHere();
}

void TWPCustomRichText::DeleteFocusValues()
{
  ForgetFindDialogs();
  for (TWPBasicRulerType* ruler : {FRuler, FVertRuler})
    if (ruler && ruler->Editor == this) {
      ruler->SetRtfEdit(nullptr);
      ruler->Editor = nullptr;
      ruler->Header = nullptr;
    }
  // A toolbar that is being destroyed must not be called any more, so this is tested before its
  // setters are used.
  if (FToolBar && FToolBar->RTFEdit() == this && !FToolBar->Destroying()) {
    FToolBar->SetRTFedit(nullptr);
    FToolBar->SetFPPaletteEntries(nullptr);
  }
}

void TWPCustomRichText::KillFocus()
{
  TWPCustomRtfEdit::KillFocus();
  // The base runs first, so the actions see the editor without focus and the edit icons 1 to 4 are
  // disabled.
  if (!FDestroyingRich)
    UpdateActions(0x300);
}

void TWPCustomRichText::SetZooming(int value)
{
  const int before = GetZooming();
  TWPCustomRtfEdit::SetZooming(value);
  // The value is read back rather than compared with the argument, because what counts is what the
  // base class stored. The companions are refreshed only for the focused editor or in the
  // designer; another editor may be using them otherwise.
  if (GetZooming() != before && (GetFocused() || Designing()))
    SetFocusValues(false);
}

void TWPCustomRichText::SetResizing(int value)
{
  const int before = GetResizing();
  TWPCustomRtfEdit::SetResizing(value);
  if (GetResizing() != before && (GetFocused() || Designing()))
    SetFocusValues(false);
}

void TWPCustomRichText::ResizeWin()
{
  TWPCustomRtfEdit::ResizeWin();
  if (!FDestroyingRich && (GetFocused() || Designing()))
    SetFocusValues(false);
}

void TWPCustomRichText::SetFitToWindowHorz(bool value)
{
  if (value == GetFitToWindowHorz())
    return;
  TWPCustomRtfEdit::SetFitToWindowHorz(value);
  if (FRuler)
    FRuler->Invalidate();
}

void TWPCustomRichText::DoChangePageSize()
{
  TWPCustomRtfEdit::DoChangePageSize();
  UpdateRulerValues();
}

// ---------------------------------------------------------------------------------------------
// GUI updates, rulers

void TWPCustomRichText::WndProc(TMessage& message)
{
  if (message.Msg == WM_WPUPDATE) {
    // The flags collected in the engine are worked off in one go. The message ends here and is not
    // passed to the base class.
    UpdateGUI(Memo()->PendingGUIUpdate);
    return;
  }
  TWPCustomRtfEdit::WndProc(message);
}

void TWPCustomRichText::UpdateGUI(int flags)
{
  // Returning here leaves PendingGUIUpdate as it is, so updates requested before the control has a
  // parent are not lost.
  if (FDestroyingRich || Destroying() || !Parent())
    return;
  TWPRTFTextInput& e = *Memo();
  UpdateIconCheck(0x500, 3, GetAutoZoom() == wpAutoZoomWidth);
  UpdateIconCheck(0x500, 4, GetAutoZoom() == wpAutoZoomFullPage);
  // The bits select the parts: 1 character attributes, 2 paragraph attributes, 4 edit state and 8
  // ruler offset. The zoom icons, the actions and the vertical position are updated for each
  // value.
  if (flags & 1) {
    FCurrAttr->ForceUpdate(true, false);
    FCurrAttr->CharUpdate(this);
  }
  if (flags & 2) {
    FCurrAttr->ForceUpdate(false, true);
    FCurrAttr->ParagraphUpdate(this);
  }
  if (flags & 8)
    SetRulerXOffset();
  if (flags & 4)
    DoEditState();
  // Has to follow the icon changes above, since the actions read their enabled and ticked state
  // from the words written there.
  UpdateActions(0);
  UpdateVPosition();
  e.PendingGUIUpdate = 0;
}

void TWPCustomRichText::UpdateRulerValues()
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* par = e.CPPar;
  if (!FRuler || !par || FDestroyingRich || Destroying())
    return;
  TTextHeader& h = *GetHeader();
  FRuler->Header = &h;
  FRuler->LeftOrigin = h.LeftMargin();
  int x = 0, width = 0;
  e.GetParScreenXW(par, x, width);
  // With Rm1440 the engine reports twips, and the ruler's fields hold screen pixels. Otherwise the
  // values are taken as they are.
  if (e.Rm1440) {
    x = e.TwipToScreen(x);
    width = e.TwipToScreen(width);
  }
  // Compared before the new values are stored, so that the ruler is repainted at the end only if
  // the paragraph has moved or changed its width.
  const bool changed = x != FRuler->ParScreenX || width != FRuler->ParScreenWidth;
  FRuler->ParScreenX = x;
  FRuler->ParScreenWidth = width;
  SetRulerXOffset();
  FRuler->SetResolution(e.Rm1440 ? e.LayoutTwips : h.LayoutResX);
  // In a table the cell's width goes along with the indents; for paragraphs outside a cell it is
  // 0.
  const int extra = WPIsCell(par) ? par->Cell->Width : 0;
  FRuler->SetIndent(par->IndentFirst, par->IndentLeft, par->IndentRight, extra);
  for (TWPBasicRulerType* ruler : {FRuler, FVertRuler})
    if (ruler)
      ruler->SetMargin(h.LeftMargin(), h.RightMargin(), h.TopMargin(), h.BottomMargin());
  FRuler->UpdateIntervall();
  if (changed)
    FRuler->Invalidate();
}

void TWPCustomRichText::SetRulerXOffset()
{
  if (FDestroyingRich || Destroying() || (!FRuler && !FVertRuler))
    return;
  TWPRTFTextInput& e = *Memo();
  const TTextHeader& h = *GetHeader();
  const bool pageView = IsPageView(GetLayoutMode());
  // The editor and the ruler can lie in different parents, so both origins are taken in screen
  // coordinates and only their difference is used.
  const TPoint editor = ClientToScreen(TPoint{0, 0});
  if (FRuler) {
    const TPoint ruler = FRuler->ClientToScreen(TPoint{0, 0});
    FRuler->DisableMargins(!pageView);
    const int pageLeft = GetXOffset() + (pageView ? e.LeftPageArea : 0);
    // With a left offset of 0, the editor at 110, a page left of 25 and the ruler at 100, the
    // offset is 35 pixels.
    const int offset = GetLeftOffset() + editor.X + pageLeft - ruler.X;
    FRuler->SetOffset(offset, pageView ? TwipsToPixels(e, h.PageWidth()) : 0);
  }
  if (FVertRuler) {
    const TPoint ruler = FVertRuler->ClientToScreen(TPoint{0, 0});
    FVertRuler->DisableMargins(!pageView);
    // 144000 is 1440 twips per inch times 100 percent zoom. A margin of 1440 at zoom 100 and 96
    // pixels per inch gives 96. The 64-bit product keeps large margins at a high zoom from
    // overflowing.
    const int64_t top = static_cast<int64_t>(h.TopMargin()) * e.Zoom * e.ScreenPixelsPerInch / 144000;
    FVertRuler->SetOffset(editor.Y - ruler.Y - 2 * TwipsToPixels(e, e.PageGap), static_cast<int>(top));
  }
}

void TWPCustomRichText::UpdateVPosition()
{
  if (FDestroyingRich || Destroying())
    return;
  if (FVertRuler) {
    TWPRTFTextInput& e = *Memo();
    const TTextHeader& h = *GetHeader();
    if (IsPageView(GetLayoutMode())) {
      TParagraph* par = e.FirstPar();
      int top = 0;
      // The line's top minus its distance from the start of its page gives the page's own top in
      // the layout. Subtracting TopOffset below makes it relative to the visible area.
      if (par && par->FirstLine)
        top = par->FirstLine->Top - e.GetOffsetToPageStart(par, par->FirstLine, true);
      FVertRuler->SetVPageStart(e.TwipToScreen(top - e.TopOffset),
                                TwipsToPixels(e, h.PageHeight() - h.TopMargin() - h.BottomMargin()));
    } else {
      // Outside the page views there is no page to mark, so both the start and the height are
      // reset.
      FVertRuler->SetVPageStart(0, 0);
    }
  }
  if (FGutter)
    FGutter->ChangeDisplay();
}

// ---------------------------------------------------------------------------------------------
// Scroll bars

bool TWPCustomRichText::DoSetHScrollRange()
{
  TWPRTFTextInput& e = *Memo();
  // False means that nothing has changed. Without a window, during printing or under an update
  // lock the sizes are not usable, so neither the base nor the extern bar is touched.
  if (!HandleAllocated() || e.IsPrinting() || e.UpdateLock)
    return false;
  const bool changed = TWPCustomRtfEdit::DoSetHScrollRange();
  if (TScrollBar* bar = FExternHorScrollBar) {
    try {
      if (e.FitToWindowHorz || HScrollRange() <= 0) {
        bar->SetVisible(false);
      } else {
        // At least 1, so that a window without a visible width does not produce an empty page.
        const int page = std::max(1, e.VisibleWidth);
        // The page size goes to 0 before the range changes and gets its value afterwards.
        // Otherwise the old page could be larger than the new maximum while the range is being
        // set.
        bar->SetPageSize(0);
        // The maximum includes the page because the thumb covers a page at the end of its way. A
        // range of 500 with a page of 300 gives 800, which keeps position 500 reachable.
        bar->SetParams(std::clamp(GetLeftOffset(), 0, HScrollRange()), 0, HScrollRange() + page);
        bar->SetPageSize(page);
        bar->SetVisible(true);
      }
    } catch (const Exception&) {
      // The bar keeps what it showed.
    }
  }
  return changed;
}

bool TWPCustomRichText::DoSetVScrollRange()
{
  TWPRTFTextInput& e = *Memo();
  if (!HandleAllocated() || e.IsPrinting() || e.UpdateLock)
    return false;
  const bool changed = TWPCustomRtfEdit::DoSetVScrollRange();
  if (TScrollBar* bar = FExternVerScrollBar) {
    try {
      if (VScrollRange() <= 0) {
        bar->SetVisible(false);
      } else {
        // Heights and offsets in twips are shifted right to give the units of the bar. The page
        // must use the same shift as the position and the range, or the thumb would have the wrong
        // proportion.
        const int page = std::max(1, e.ScreenToTwip(e.VisibleHeight) >> VScrollShift());
        bar->SetPageSize(0);
        bar->SetParams(std::clamp(e.TopOffset >> VScrollShift(), 0, VScrollRange()), 0, VScrollRange() + page);
        bar->SetPageSize(page);
        bar->SetVisible(true);
      }
    } catch (const Exception&) {
      // The bar keeps what it showed.
    }
  }
  return changed;
}

void TWPCustomRichText::ExternHorScroll(TObject* sender, TScrollCode code, int& position)
{
  TWPRTFTextInput& e = *Memo();
  // The extern bar counts screen pixels, as DoSetHScrollRange sets its position from the left
  // offset, while the engine scrolls in twips.
  e.HNowScroll(code, e.ScreenToTwip(position));
  XPosChanged(e.CaretX);
}

void TWPCustomRichText::ExternVerScroll(TObject* sender, TScrollCode code, int& position)
{
  TWPRTFTextInput& e = *Memo();
  // Reverses the shift of DoSetVScrollRange. With a shift of 4, an offset of 32005 appears as 2000
  // on the bar and comes back as 32000. Negative positions become 0, and the shift runs in 64 bits
  // so that the limit below can still see a value that is too large.
  const int64_t layout = static_cast<int64_t>(std::max(0, position)) << VScrollShift();
  e.VNowScroll(code, static_cast<int>(std::min<int64_t>(layout, INT_MAX)));
  YPosChanged(e.CaretY);
  UpdateVPosition();
}

// ---------------------------------------------------------------------------------------------
// Keys and words

void TWPCustomRichText::KeyDown(uint16_t& key, TShiftState shift)
{
  TWPRTFTextInput& e = *Memo();
  TParagraph* cell = e.CPPar;
  // Only Tab without modifiers in the last cell of the table qualifies: the cell has a left but no
  // right neighbour, and no table paragraph follows. Elsewhere the key goes unchanged to the base
  // class.
  if (key == VK_TAB && shift.Empty() && GetEditOptions().Contains(wpAutoInsertRow) && cell && WPIsCell(cell) &&
      HasLeftNeighbour(cell) && !HasRightNeighbour(cell) &&
      (!cell->Next || !cell->Next->Prop.Contains(paprIsTable))) {
    // The base class is still called at the end, and the cleared key keeps it from handling the
    // Tab a second time. This holds also if no row could be inserted.
    key = 0;
    // The table command adds the row (asking Changing, reporting Changed); with the bottom lines
    // below it is one undo step.
    TUndoLevel level(e);
    if (InsertRow()) {
      // The row that was the last one is no longer the table's bottom edge, also where the command
      // left a bottom line (a cell without BlEnabled).
      for (TParagraph* par = cell;; par = par->Prev) {
        if (par->Border.Lines.Contains(BLBottom)) {
          // The old border has to go into the undo buffer before the line is removed, or undoing
          // would restore the changed state.
          e.UndoBufferSaveTo(par, wpuSetParBorder, wputChangeBorder);
          par->Border.Lines.Exclude(BLBottom);
          par->Prop.Include(paprMustReformat);
        }
        // The walk starts at the row's last cell and ends after its first, the one without a left
        // neighbour, so rows further up keep their lines.
        if (!HasLeftNeighbour(par) || !par->Prev)
          break;
      }
      e.Repaint();
    }
  }
  TWPCustomRtfEdit::KeyDown(key, shift);
}

void TWPCustomRichText::DoAfterCompleteWordEvent(char lastchar)
{
  // The links are made before the base class reports the finished word, so its handlers find the
  // text with the link already in it.
  if (GetEditOptions().Contains(wpAutoDetectHyperlinks))
    CreateHyperlinkFromURLInPar(Memo()->CPPar, Memo()->CPLine);
  TWPCustomRtfEdit::DoAfterCompleteWordEvent(lastchar);
}

// ---------------------------------------------------------------------------------------------
// TWPRichText

namespace {
// The range is the full signed 32-bit one because system colours such as clHighlight have the top
// bit set and are negative as signed numbers.
const TTypeInfo* TypeInfoColor()
{
  static const TTypeInfo t = OrdinalTypeInfo("TColor", TOrdType::otSLong, INT32_MIN, INT32_MAX);
  return &t;
}
}  // namespace

TClass TWPRichText::StaticClass()
{
  using TRich = TWPRichText;
  // The class is registered below TWPCustomRtfEdit, so what TWPCustomRichText adds is published
  // here.
  return DefineClass<TRich, TWPCustomRtfEdit>("TWPRichText", [](TPropertyBuilder<TRich>& p) {
    p.Property(
        "CurrAttr", ClassTypeInfo<TPersistent>(), [](TRich& c) -> TPersistent* { return c.CurrAttr(); },
        [](TRich& c, TPersistent* v) { c.SetCurrAttr(dynamic_cast<TWPSetModeControl*>(v)); });
    p.Property(
        "ActionList", ClassTypeInfo<TComponent>(), [](TRich& c) -> TComponent* { return c.ActionList(); },
        [](TRich& c, TComponent* v) { c.SetActionList(dynamic_cast<TCustomActionList*>(v)); });
    p.Property(
        "WPToolBar", ClassTypeInfo<TComponent>(), [](TRich& c) -> TComponent* { return c.WPToolBar(); },
        [](TRich& c, TComponent* v) { c.SetToolBar(dynamic_cast<TWPCustomToolCtrl*>(v)); });
    p.Property(
        "WPRuler", ClassTypeInfo<TComponent>(), [](TRich& c) -> TComponent* { return c.WPRuler(); },
        [](TRich& c, TComponent* v) { c.SetRuler(dynamic_cast<TWPBasicRulerType*>(v)); });
    p.Property(
        "WPVertRuler", ClassTypeInfo<TComponent>(), [](TRich& c) -> TComponent* { return c.WPVertRuler(); },
        [](TRich& c, TComponent* v) { c.SetVRuler(dynamic_cast<TWPBasicRulerType*>(v)); });
    p.Property(
        "WPGutter", ClassTypeInfo<TComponent>(), [](TRich& c) -> TComponent* { return c.WPGutter(); },
        [](TRich& c, TComponent* v) { c.SetGutter(dynamic_cast<TWPCustomGutter*>(v)); });
    p.Property(
        "ExternVerScrollBar", ClassTypeInfo<TComponent>(),
        [](TRich& c) -> TComponent* { return c.ExternVerScrollBar(); },
        [](TRich& c, TComponent* v) { c.SetExternVerScrollBar(dynamic_cast<TScrollBar*>(v)); });
    p.Property(
        "ExternHorScrollBar", ClassTypeInfo<TComponent>(),
        [](TRich& c) -> TComponent* { return c.ExternHorScrollBar(); },
        [](TRich& c, TComponent* v) { c.SetExternHorScrollBar(dynamic_cast<TScrollBar*>(v)); });
    p.Property("InitialDir", TypeInfoAnsiString(), &TRich::InitialDir, &TRich::InitialDir);
    p.Property("HighLightColor", TypeInfoColor(), &TRich::GetHighLightColor, &TRich::SetHighLightColor)
        .Default(clHighlight);
    p.Property("HighLightTextColor", TypeInfoColor(), &TRich::GetHighLightTextColor, &TRich::SetHighLightTextColor)
        .Default(clHighlightText);
    p.Property("OnStartSpellCheck", TypeInfoMethod(), &TRich::OnStartSpellCheck, &TRich::OnStartSpellCheck);
    p.Property("OnParagraphAttrChange", TypeInfoMethod(), &TRich::OnParagraphAttrChange,
               &TRich::OnParagraphAttrChange);
    p.Property("OnCharacterAttrChange", TypeInfoMethod(), &TRich::OnCharacterAttrChange,
               &TRich::OnCharacterAttrChange);
    p.Property("OnChangeLastFilename", TypeInfoMethod(), &TRich::OnChangeLastFilename, &TRich::OnChangeLastFilename);
  });
}

}  // namespace ampwise
