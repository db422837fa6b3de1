/*
 * Shows a report snapshot stream in a window with page, zoom, save and print commands. A file or
 * the caller's stream goes through PlayStream to the preview renderer, whose page and zoom events
 * write the numbers back into the edit boxes, label and status bar. Menus and tool buttons share
 * actions, while keys and edit boxes call the renderer directly, so those paths refresh the
 * enabled states themselves. Saving and printing read the same stream that the preview renders
 * from, so it must outlive the renderers and have its position managed with care.
 */
#include "report/output/RpFormPreview.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "platform/core/SysUtils.h"
#include "platform/gui/Application.h"
#include "platform/gui/InputQuery.h"
#include "report/output/RpDefine.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFormSetup.h"
#include "report/output/RpSystem.h"
#include "report/render/RpRender.h"

namespace ampwise {

namespace {

// The zoom box's numbers have a point in every locale.
const TFormatSettings& PointSettings()
{
  // Copied from the global settings once, at the first call; later changes to those settings do
  // not reach the zoom box.
  static const TFormatSettings settings = [] {
    TFormatSettings s = FormatSettings();
    s.DecimalSeparator = '.';
    return s;
  }();
  return settings;
}

// The bar moves by this many pixels per arrow key.
constexpr int ScrollIncrement = 8;

// The action belongs to the list's owner, here the form. A null `run` leaves OnExecute unset, and
// the constructor's wrapping loop then skips the action.
TAction* MakeAction(TActionList* list, const char* name, const char* caption, const char* hint, TShortCut shortCut,
                    std::function<void()> run)
{
  auto* action = new TAction(list->Owner());
  action->SetName(name);
  action->SetActionList(list);
  action->SetCaption(caption);
  action->SetHint(hint);
  action->SetShortCut(shortCut);
  if (run)
    action->OnExecute = [run = std::move(run)](TObject*) { run(); };
  return action;
}

TMenuItem* MenuItem(TComponent* owner, TMenuItem* parent, TAction* action, const char* caption = nullptr)
{
  auto* item = new TMenuItem(owner);
  if (action)
    item->SetAction(action);
  // Set after the action, so that a given caption replaces the one taken from it. With no action
  // the caption alone makes a submenu title or, as "-", a separator.
  if (caption)
    item->SetCaption(caption);
  parent->Add(item);
  return item;
}

TPanel* LabelPanel(TForm* form, const char* name, const AnsiString& caption, int width)
{
  auto* panel = new TPanel(form);
  panel->SetName(name);
  panel->SetBevelOuter(bvNone);
  panel->SetBounds(0, 0, width, 22);
  panel->SetCaption(caption);
  return panel;
}

AnsiString FileNameOnly(const AnsiString& path)
{
  const size_t slash = path.find_last_of('/');
  return slash == AnsiString::npos ? path : path.substr(slash + 1);
}

// The hourglass while the scope lasts.
struct BusyCursor {
  // Qt keeps override cursors on a stack, so each one set needs exactly one restore. Doing that in
  // the destructor keeps them paired when saving throws.
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Builds the window in order of dependency: the actions first, because menus and tool bar refer to
// them, then the controls, and the renderers last, because their event handlers write into the
// edit boxes, label and status bar.
TDedaPreviewForm::TDedaPreviewForm(TComponent* owner) : TForm(owner)
{
  SetName("DedaPreviewForm");
  SetCaption("Report Preview");
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  SetClientWidth(607);
  SetClientHeight(423);

  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  actnFile_Open = MakeAction(ActionList1, "actnFile_Open", "&Open", "Open another report", ShortCut('O', ssCtrl),
                             [this] { FileOpen(); });
  actnFile_Save = MakeAction(ActionList1, "actnFile_Save", "&Save As", "Save report", ShortCut('S', ssCtrl),
                             [this] { FileSave(); });
  actnFile_Print = MakeAction(ActionList1, "actnFile_Print", "&Print", "Print report", ShortCut('P', ssCtrl),
                              [this] { FilePrint(); });
  actnFile_Exit = MakeAction(ActionList1, "actnFile_Exit", "E&xit", "Exit viewer", scNone, [this] { Close(); });
  actnPage_First = MakeAction(ActionList1, "actnPage_First", "&First", "Move to first page", ShortCut(VK_HOME, ssCtrl),
                              [this] { ShowPage(1); });
  actnPage_Previous = MakeAction(ActionList1, "actnPage_Previous", "&Previous", "Move to previous page",
                                 ShortCut(VK_PRIOR, ssCtrl), [this] { FRvRenderPreview->PrevPage(); });
  actnPage_Next = MakeAction(ActionList1, "actnPage_Next", "&Next", "Move to next page", ShortCut(VK_NEXT, ssCtrl),
                             [this] { FRvRenderPreview->NextPage(); });
  actnPage_Last = MakeAction(ActionList1, "actnPage_Last", "&Last", "Move to last page", ShortCut(VK_END, ssCtrl),
                             [this] { ShowPage(FRvRenderPreview->GetPages()); });
  actnZoom_In = MakeAction(ActionList1, "actnZoom_In", "Zoom &In", "Zoom In (+)", scNone,
                           [this] { FRvRenderPreview->ZoomIn(); });
  actnZoom_Out = MakeAction(ActionList1, "actnZoom_Out", "Zoom &Out", "Zoom Out (-)", scNone,
                            [this] { FRvRenderPreview->ZoomOut(); });
  actnZoom_PageWidth = MakeAction(ActionList1, "actnZoom_PageWidth", "Fit to Page &Width", "Zoom to fit page width",
                                  ShortCut('W', ssCtrl),
                                  [this] { FRvRenderPreview->SetZoomFactor(FRvRenderPreview->ZoomPageWidthFactor()); });
  actnZoom_Page = MakeAction(ActionList1, "actnZoom_Page", "Fit to &Page", "Zoom to fit page", ShortCut('F', ssCtrl),
                             [this] { FRvRenderPreview->SetZoomFactor(FRvRenderPreview->ZoomPageFactor()); });
  actnHelp_About = MakeAction(ActionList1, "actnHelp_About", "&About", "Displays about box", scNone, nullptr);
  // Every command refreshes the enabled states after it ran.
  for (int i = 0; i < ActionList1->ActionCount(); ++i) {
    TAction* action = ActionList1->Actions(i);
    // `run` is a copy of the handler. The new lambda must capture that copy, since reading
    // action->OnExecute inside it would make it call itself.
    if (TNotifyEvent run = action->OnExecute)
      action->OnExecute = [this, run](TObject* sender) {
        run(sender);
        UpdateActions();
      };
  }

  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  TMenuItem* file = MenuItem(this, MainMenu1->Items(), nullptr, "&File");
  MenuItem(this, file, actnFile_Open);
  MenuItem(this, file, actnFile_Save);
  MenuItem(this, file, actnFile_Print);
  MenuItem(this, file, nullptr, "-");
  MenuItem(this, file, actnFile_Exit);
  TMenuItem* page = MenuItem(this, MainMenu1->Items(), nullptr, "&Page");
  MenuItem(this, page, actnPage_First);
  MenuItem(this, page, actnPage_Previous);
  MenuItem(this, page, actnPage_Next);
  MenuItem(this, page, actnPage_Last);
  MenuItem(this, page, nullptr, "-");
  // This item has no action, so the loop above did not wrap it and its click handler refreshes the
  // states itself.
  mnuGoToPage = MenuItem(this, page, nullptr, "&Go to Page #");
  mnuGoToPage->SetName("mnuGoToPage");
  mnuGoToPage->SetShortCut(ShortCut('G', ssCtrl));
  mnuGoToPage->OnClick = [this](TObject*) {
    GoToPage();
    UpdateActions();
  };
  TMenuItem* zoom = MenuItem(this, MainMenu1->Items(), nullptr, "&Zoom");
  MenuItem(this, zoom, actnZoom_In);
  MenuItem(this, zoom, actnZoom_Out);
  MenuItem(this, zoom, nullptr, "-");
  MenuItem(this, zoom, actnZoom_Page);
  MenuItem(this, zoom, actnZoom_PageWidth);
  SetMenu(MainMenu1);

  ToolBar1 = new TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetShowHint(true);
  ToolBar1->AddButton(actnFile_Open);
  ToolBar1->AddButton(actnFile_Save);
  ToolBar1->AddButton(actnFile_Print);
  ToolBar1->AddSeparator();
  ToolBar1->AddButton(actnPage_First);
  ToolBar1->AddButton(actnPage_Previous);
  ToolBar1->AddButton(actnPage_Next);
  ToolBar1->AddButton(actnPage_Last);
  ToolBar1->AddSeparator();
  PagePanel = LabelPanel(this, "PagePanel", "Page", 36);
  ToolBar1->AddControl(PagePanel);
  PageEdit = new TCustomEdit(this);
  PageEdit->SetName("PageEdit");
  PageEdit->SetBounds(0, 0, 40, 21);
  ToolBar1->AddControl(PageEdit);
  // A placeholder text; PageChange replaces it with the real page count and fits the width.
  PageLabel = LabelPanel(this, "PageLabel", "of 3000", 50);
  ToolBar1->AddControl(PageLabel);
  ToolBar1->AddSeparator();
  ToolBar1->AddButton(actnZoom_In);
  ToolBar1->AddButton(actnZoom_Out);
  ToolBar1->AddButton(actnZoom_PageWidth);
  ToolBar1->AddButton(actnZoom_Page);
  ToolBar1->AddSeparator();
  ZoomPanel = LabelPanel(this, "ZoomPanel", "Zoom", 40);
  ToolBar1->AddControl(ZoomPanel);
  ZoomEdit = new TCustomEdit(this);
  ZoomEdit->SetName("ZoomEdit");
  ZoomEdit->SetBounds(0, 0, 45, 21);
  ZoomEdit->SetText("100.0");
  ToolBar1->AddControl(ZoomEdit);
  PercentPanel = LabelPanel(this, "PercentPanel", "%", 16);
  ToolBar1->AddControl(PercentPanel);
  ToolBar1->AddSeparator();
  ToolBar1->AddButton(actnFile_Exit);
  ToolBar1->SetAlign(alTop);

  sbarMain = new TStatusBar(this);
  sbarMain->SetName("sbarMain");
  sbarMain->SetParent(this);
  sbarMain->SetSimplePanel(true);

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  MenuItem(this, PopupMenu1->Items(), actnZoom_In);
  MenuItem(this, PopupMenu1->Items(), actnZoom_Out);

  ScrollBox1 = new TScrollBox(this);
  ScrollBox1->SetName("ScrollBox1");
  ScrollBox1->SetParent(this);
  ScrollBox1->SetAlign(alClient);
  ScrollBox1->SetPopupMenu(PopupMenu1);

  dlogOpen = new TOpenDialog(this);
  dlogOpen->SetName("dlogOpen");
  dlogOpen->SetDefaultExt("ndr");
  dlogOpen->SetFilter(Translate("Deda Snapshot Files (*.ndr)") + "|*.ndr|" + Translate("All Files") + "|*.*");
  dlogOpen->SetTitle(Translate("Open File"));
  dlogOpen->SetOptions(dlogOpen->Options() | ofPathMustExist | ofFileMustExist);
  dlogSave = new TSaveDialog(this);
  dlogSave->SetName("dlogSave");
  dlogSave->SetDefaultExt("ndr");
  dlogSave->SetTitle(Translate("Save File"));
  dlogSave->SetOptions(dlogSave->Options() | ofOverwritePrompt);

  PageEdit->OnKeyPress = [this](TObject*, char& key) { PageEditKeyPress(key); };
  PageEdit->OnExit = [this](TObject*) { ApplyPageEdit(); };
  ZoomEdit->OnKeyPress = [this](TObject*, char& key) { ZoomEditKeyPress(key); };
  ZoomEdit->OnExit = [this](TObject*) { ApplyZoomEdit(); };

  // The renderers; the system's preview settings are applied over these.
  FRvRenderPreview = new TRvRenderPreview(this);
  // Attached before the zoom is set below, at a time when FView has not been assigned yet.
  // ZoomChange therefore tests FView before it redraws.
  FRvRenderPreview->OnZoomChange = [this](TObject* sender) { ZoomChange(sender); };
  FRvRenderPreview->OnPageChange = [this](TObject* sender) { PageChange(sender); };
  FRvRenderPreview->SetShadowDepth(2);
  FRvRenderPreview->MarginPercent = 5;
  FRvRenderPreview->SetZoomFactor(100);
  FView = SetPreviewScrollBox(*FRvRenderPreview, ScrollBox1);
  FRvRenderPrinter = new TRvRenderPrinter(this);
}

TDedaPreviewForm::~TDedaPreviewForm()
{
  // The renderers go before the stream they may still point at.
  delete FRvRenderPreview;
  // UpdateActions tests this pointer and returns when it is null, so a late refresh does not reach
  // the deleted renderer.
  FRvRenderPreview = nullptr;
  delete FRvRenderPrinter;
  FRvRenderPrinter = nullptr;
  FOwnStream.reset();
}

// Makes `stream` the one that is shown, saved and printed. `own` is the same stream when the
// window has to free it, or null when the caller keeps ownership.
void TDedaPreviewForm::PlayStream(TStream* stream, std::unique_ptr<TStream> own)
{
  stream->SetPosition(0);
  // The old file stream is held until this method returns, because the renderer may still point at
  // it until RenderStream has switched it to the new one.
  std::unique_ptr<TStream> previous = std::move(FOwnStream);
  FOwnStream = std::move(own);
  FStream = stream;
  FRvRenderPreview->RenderStream(stream);
}

void TDedaPreviewForm::InitPreview()
{
  // A file name takes precedence over InputStream. Other programs may still read the file while it
  // is shown, but not write to it.
  if (!InputFileName.empty()) {
    auto file = std::make_unique<TFileStream>(InputFileName, fmOpenRead | fmShareDenyWrite);
    // The raw pointer is taken before the move, since the order in which call arguments are
    // evaluated is not fixed.
    TStream* stream = file.get();
    PlayStream(stream, std::move(file));
  } else if (InputStream) {
    PlayStream(InputStream, nullptr);
  }
  // Called after the stream has been handed to the renderer, so the handler's settings come on top
  // of both the constructor's defaults and the first rendering.
  if (ReportSystem && ReportSystem->OnPreviewShow)
    ReportSystem->OnPreviewShow(FRvRenderPreview);
  UpdateActions();
}

void TDedaPreviewForm::ReleaseStream()
{
  // Only the window's own file stream goes; the renderer, freed with the window, reads no more.
  if (FStream == FOwnStream.get())
    FStream = nullptr;
  FOwnStream.reset();
}

void TDedaPreviewForm::DoShow()
{
  TForm::DoShow();
  UpdateActions();
}

void TDedaPreviewForm::ShowPage(int page)
{
  FRvRenderPreview->RenderPage(page);
}

void TDedaPreviewForm::PageChange(TObject*)
{
  const int32_t current = FRvRenderPreview->CurrentPage();
  const int32_t pages = FRvRenderPreview->GetPages();
  PageEdit->SetText(IntToStr(current));
  const AnsiString ofText = Translate("of");
  PageLabel->SetCaption(ofText + " " + IntToStr(pages));
  const QFontMetrics metrics(PageLabel->Widget()->font());
  // The caption's width changes with the number of digits and the translation, so it is measured
  // in the label's own font, with 8 pixels to spare. Arrange then moves the controls that follow
  // it.
  PageLabel->SetWidth(metrics.horizontalAdvance(QString::fromLatin1(PageLabel->Caption().c_str())) + 8);
  ToolBar1->Arrange();
  sbarMain->SetSimpleText(Translate("Page") + " " + IntToStr(current) + " " + ofText + " " + IntToStr(pages));
}

void TDedaPreviewForm::ZoomChange(TObject*)
{
  ZoomEdit->SetText(FormatFloat("0.0", FRvRenderPreview->ZoomFactor(), PointSettings()));
  // Without a view or a page image there is nothing to redraw yet; the number in the box is still
  // updated.
  if (FView && FView->Image())
    FRvRenderPreview->RedrawPage();
}

void TDedaPreviewForm::UpdateActions()
{
  if (!FRvRenderPreview)
    return;
  const int32_t current = FRvRenderPreview->CurrentPage();
  const int32_t pages = FRvRenderPreview->GetPages();
  // On page 1 of 3 only the forward commands are enabled, on page 3 only the backward ones. With a
  // single page all four are disabled.
  actnPage_First->SetEnabled(current > 1);
  actnPage_Previous->SetEnabled(current > 1);
  actnPage_Next->SetEnabled(current < pages);
  actnPage_Last->SetEnabled(current < pages);
  TForm::UpdateActions();
}

void TDedaPreviewForm::SelectEdits()
{
  PageEdit->SelectAll();
  ZoomEdit->SelectAll();
}

void TDedaPreviewForm::GoToPage()
{
  AnsiString value = IntToStr(FRvRenderPreview->CurrentPage());
  if (!InputQueryService().InputQuery(Translate("Go to Page"), Translate("Enter page to move to:"), value))
    return;
  int page = 0;
  // Text that is not a number, a negative number and the page already shown are ignored without a
  // message.
  if (TryStrToInt(Trim(value), page) && page >= 0 && page != FRvRenderPreview->CurrentPage())
    ShowPage(page);
}

void TDedaPreviewForm::ZoomEditKeyPress(char& key)
{
  if (key >= '0' && key <= '9') {
    // One decimal place at most: with nothing selected, a point before the last character ends it.
    const AnsiString& text = ZoomEdit->Text();
    const size_t point = text.find('.');
    // In "12.5" the point is at 2 and 3 < 4, so a further digit is refused; in "12." 3 < 3 fails
    // and the first decimal is accepted. With a selection the digit replaces text, so it is let
    // through.
    if (ZoomEdit->SelLength() == 0 && point != AnsiString::npos && point + 1 < text.size())
      key = 0;
  } else if (key == 13) {
    ApplyZoomEdit();
    ZoomEdit->SelectAll();
    // A zero key marks the character as handled, so the edit box does not process Enter as well.
    key = 0;
  }
}

void TDedaPreviewForm::PageEditKeyPress(char& key)
{
  if (key == '.') {
    key = 0;
  } else if (key == 13) {
    ApplyPageEdit();
    PageEdit->SelectAll();
    key = 0;
  }
}

void TDedaPreviewForm::ApplyZoomEdit()
{
  double value = 0;
  // The text is read with the same decimal point that ZoomChange writes, whatever the locale.
  // Unreadable text is ignored, and an unchanged value does not set the zoom again.
  if (TryStrToFloat(Trim(ZoomEdit->Text()), value, PointSettings()) && value != FRvRenderPreview->ZoomFactor())
    FRvRenderPreview->SetZoomFactor(value);
}

void TDedaPreviewForm::ApplyPageEdit()
{
  int page = 0;
  if (TryStrToInt(Trim(PageEdit->Text()), page) && page != FRvRenderPreview->CurrentPage()) {
    ShowPage(page);
    // Needed here because typing a page number does not run through one of the wrapped actions.
    UpdateActions();
  }
}

// Scrolls within the page and turns it at the edges: backward lands at the bottom of the previous
// page, forward at the top of the next. Without a page to turn to, moving forward stops at the end
// of the range.
void TDedaPreviewForm::VerticalKey(uint16_t key)
{
  const TPoint position = FView->ScrollPosition();
  const int range = ScrollBox1->ScrollRange(sbVertical);
  const int height = ScrollBox1->ClientHeight();
  const int current = FRvRenderPreview->CurrentPage();
  const int pages = FRvRenderPreview->GetPages();
  // The horizontal position is read at each move, so vertical keys keep the current sideways
  // scroll even after a page turn.
  auto moveTo = [&](int y) { FView->SetScrollPosition({FView->ScrollPosition().X, y}); };
  switch (key) {
  case VK_PRIOR:
    // From 300 with a height of 400 the view first goes to 0, as max(0, -100); only a further key
    // press from 0 turns back a page.
    if (position.Y > 0) {
      moveTo(std::max(0, position.Y - height));
    } else if (current > 1) {
      ShowPage(current - 1);
      // The range is read again, because `range` was taken before the page changed and the new
      // page may have another height.
      moveTo(ScrollBox1->ScrollRange(sbVertical));
    }
    break;
  case VK_NEXT:
    // With a height of 400 and a range of 1000, position 500 moves to 900. From there 1300 exceeds
    // the range, so the next key press shows the following page.
    if (position.Y + height <= range) {
      moveTo(position.Y + height);
    } else if (current < pages) {
      ShowPage(current + 1);
      moveTo(0);
    } else {
      moveTo(range);
    }
    break;
  case VK_HOME:
    moveTo(0);
    break;
  case VK_END:
    moveTo(range);
    break;
  case VK_UP:
    // In effect this tests for a position above 0: from 5 a full step of 8 does not fit, but the
    // view still moves to 0 before a page is turned.
    if (position.Y - ScrollIncrement >= 0 || position.Y > 0) {
      moveTo(std::max(0, position.Y - ScrollIncrement));
    } else if (current > 1) {
      ShowPage(current - 1);
      moveTo(ScrollBox1->ScrollRange(sbVertical));
    }
    break;
  case VK_DOWN: {
    const int wanted = std::min(range, position.Y + ScrollIncrement);
    if (position.Y + ScrollIncrement <= range) {
      moveTo(wanted);
    } else if (current < pages) {
      ShowPage(current + 1);
      moveTo(0);
    } else {
      moveTo(range);
    }
    break;
  }
  }
}

void TDedaPreviewForm::HorizontalKey(uint16_t key, TShiftState shift)
{
  const TPoint position = FView->ScrollPosition();
  const int range = ScrollBox1->ScrollRange(sbHorizontal);
  // Shift widens the step from a few pixels to the visible width of the box.
  const int step = shift.Contains(ssShift) ? ScrollBox1->ClientWidth() : ScrollIncrement;
  const int x = key == VK_LEFT ? position.X - step : position.X + step;
  // The inner max keeps the upper bound from dropping below 0, since std::clamp is undefined when
  // its bounds are reversed.
  FView->SetScrollPosition({std::clamp(x, 0, std::max(0, range)), position.Y});
}

void TDedaPreviewForm::KeyDown(uint16_t& key, TShiftState shift)
{
  TForm::KeyDown(key, shift);
  // The inherited call comes first and may use up the key by setting it to 0.
  if (key == 0 || !FView)
    return;
  // Only Shift, Alt and Ctrl decide below; other bits of the shift state are masked out.
  const int mods = shift.Bits() & (ssShift + ssAlt + ssCtrl);
  switch (key) {
  case VK_PRIOR:
  case VK_NEXT:
  case VK_HOME:
  case VK_END:
  case VK_UP:
  case VK_DOWN:
    if (mods != 0 && mods != ssCtrl)
      return;
    VerticalKey(key);
    break;
  case VK_LEFT:
  case VK_RIGHT:
    // Plain left and right arrows are left alone, so they still move the caret in the edit boxes;
    // sideways scrolling needs Ctrl.
    if (mods != ssCtrl && mods != (ssCtrl + ssShift))
      return;
    HorizontalKey(key, shift);
    break;
  default:
    return;
  }
  key = 0;
  UpdateActions();
}

// With key preview on, the form gets characters before the focused edit box. Command letters are
// carried out and used up here, characters for typing numbers pass on, and the rest are dropped.
void TDedaPreviewForm::KeyPress(char& key)
{
  TForm::KeyPress(key);
  if (key == 0)
    return;
  if (key == 27 || key == 'x') {
    key = 0;
    actnFile_Exit->Execute();
    return;
  }
  // strchr also finds the terminating zero of its string, so a zero key would count as a match;
  // the return above has already excluded it.
  const bool passes = std::strchr("eEbBwWfFnNpP+-.", key) != nullptr || (key >= '0' && key <= '9') || key == 13 || key == 8;
  if (!passes) {
    key = 0;
    return;
  }
  const int current = FRvRenderPreview->CurrentPage();
  const int pages = FRvRenderPreview->GetPages();
  switch (key) {
  case '+': FRvRenderPreview->ZoomIn(); break;
  case '-': FRvRenderPreview->ZoomOut(); break;
  case 'b': case 'B': ShowPage(1); break;
  case 'e': case 'E': ShowPage(pages); break;
  case 'f': case 'F': FRvRenderPreview->SetZoomFactor(FRvRenderPreview->ZoomPageFactor()); break;
  case 'w': case 'W': FRvRenderPreview->SetZoomFactor(FRvRenderPreview->ZoomPageWidthFactor()); break;
  case 'n': case 'N':
    // The letter calls the renderer directly, past the enabled state of the action, so the page
    // limit is tested here.
    if (current < pages)
      FRvRenderPreview->NextPage();
    break;
  case 'p': case 'P':
    if (current > 1)
      FRvRenderPreview->PrevPage();
    break;
  default:
    return;  // for the focused edit box
  }
  key = 0;
  // Selects both numbers, so that digits typed next replace the old value instead of extending it.
  SelectEdits();
  UpdateActions();
}

void TDedaPreviewForm::FileOpen()
{
  if (!dlogOpen->Execute())
    return;
  // Opened before anything is changed: if this raises, the report shown so far stays in place with
  // its stream.
  auto file = std::make_unique<TFileStream>(dlogOpen->FileName(), fmOpenRead | fmShareDenyWrite);
  TStream* stream = file.get();
  PlayStream(stream, std::move(file));
  const AnsiString title = Application ? Application->Title() : AnsiString();
  SetCaption(title + " - [ " + FileNameOnly(dlogOpen->FileName()) + " ]");
}

void TDedaPreviewForm::FileSave()
{
  AnsiString filter = Translate("Deda Snapshot Files (*.ndr)") + "|*.ndr";
  const AnsiString renderFilter = BuildRenderFilter();
  if (!renderFilter.empty())
    filter += "|" + renderFilter;
  // The snapshot format comes first in the filter and the active renderers follow it; the index
  // arithmetic below depends on this order.
  dlogSave->SetFilter(filter);
  if (!dlogSave->Execute() || !FStream)
    return;
  // Created after the dialog has closed, so the hourglass covers only the writing.
  BusyCursor busy;
  TStream& stream = *FStream;
  const int64_t position = stream.Position();
  // The preview renderer works on the same stream, so its position is put back on every way out,
  // exceptions included.
  struct RestorePosition {
    TStream& Stream;
    int64_t Position;
    ~RestorePosition() { Stream.SetPosition(Position); }
  } restore{stream, position};
  stream.SetPosition(0);
  const int index = dlogSave->FilterIndex();
  if (index <= 1) {
    TFileStream out(dlogSave->FileName(), fmCreate);
    // A count of 0 copies the whole source stream, so this is a plain byte copy of the snapshot.
    out.CopyFrom(stream, 0);
  } else {
    TStringList renderers;
    ListActiveRenderers(renderers);
    // Filter indexes count from 1 and the first is the snapshot format, so index 3 gives entry 1,
    // the second renderer. This needs BuildRenderFilter and ListActiveRenderers to use the same
    // order.
    const int entry = index - 2;
    if (entry >= renderers.Count())
      return;
    auto* render = static_cast<TRPRender*>(renderers.Objects(entry));
    render->OutputFileName = dlogSave->FileName();
    render->RenderToFile(&stream, dlogSave->FileName());
  }
}

void TDedaPreviewForm::FilePrint()
{
  // Printing has to be allowed by the report system's options; otherwise the command ends without
  // a message.
  if (!ReportSystem || !(ReportSystem->SystemOptions & soAllowPrintFromPreview) || !FStream)
    return;
  if (NoPrinters()) {
    MessageBox(Translate("No printers installed!"), "", TMsgDlgType::mtError, mbOK);
    return;
  }
  TRvRenderPrinter& printer = *FRvRenderPrinter;
  printer.PageCount = FRvRenderPreview->GetPages();
  if (ReportSystem->SystemSetups & ssAllowPreviewSetup) {
    TRPSetupForm setup(this);
    // An empty title keeps the setup form's own caption.
    setup.SetCaption(ReportSystem->TitleSetup.empty() ? setup.Caption() : ReportSystem->TitleSetup);
    setup.ReportSystem = ReportSystem;
    setup.FromPreview = true;
    setup.PrinterRender = &printer;
    const TModalResult result = setup.ShowModal();
    printer.UseOwnSettings = true;
    if (result != mrOk)
      return;
  }
  int passes = 1;
  // A printer that cannot make copies itself gets the report several times: with Copies at 3 there
  // are three passes of one copy each. Otherwise one pass is sent and Copies stays as it is.
  if (printer.UseOwnSettings && printer.GetMaxCopies() <= 1 && printer.Copies >= 2) {
    passes = printer.Copies;
    printer.Copies = 1;
  }
  // Puts the chosen number back even when a pass throws, so the next print does not start with the
  // 1 set above.
  struct RestoreCopies {
    TRvRenderPrinter& Printer;
    int Passes;
    ~RestoreCopies()
    {
      if (Passes > 1)
        Printer.Copies = Passes;
    }
  } restoreCopies{printer, passes};
  // The renderer must not keep the window's stream: Open frees it.
  struct ClearStream {
    TRvRenderPrinter& Printer;
    ~ClearStream() { Printer.ClearInputStream(); }
  } clearStream{printer};
  for (int pass = 0; pass < passes; ++pass) {
    // Each pass reads the stream from its start, wherever the preview or the pass before left it.
    FStream->SetPosition(0);
    printer.RenderStream(FStream);
  }
  // Runs before the guards above are destroyed, so the handler still sees the printer with its
  // input stream and, after several passes, with Copies at 1.
  if (AfterPreviewPrintEvent)
    AfterPreviewPrintEvent(&printer);
}

}  // namespace ampwise
