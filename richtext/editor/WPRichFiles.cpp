// TWPCustomRichText: files and streams. The file dialogs, the question on close, loading and
// inserting files, explicit readers and writers, graphic insertion, the template, the plain-text
// rendering that keeps the layout with blanks, and the routine that joins paragraphs.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/gui/Services.h"
#include "richtext/editor/WPRich.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPRtfIOFormat.h"
#include "richtext/model/WPwrtRTF.h"

namespace ampwise {

namespace {

// The picture dialog's filter: the kinds of picture file that have an object class, under the
// description of the message table's graphic filter ("Graphic Files").
AnsiString GraphicFilter()
{
  const AnsiString message = WPLoadStr(meObjGraphicFilter);
  AnsiString description = message.substr(0, message.find('|'));
  if (const size_t open = description.find(" ("); open != AnsiString::npos)
    description.resize(open);
  AnsiString shown, patterns;
  for (const char* ext : {".BMP", ".WMF", ".EMF", ".PNG", ".JPG", ".JPEG", ".DIB", ".GIF", ".TIF"}) {
    if (WPOFindClass(ext).empty())
      continue;
    shown += (shown.empty() ? "*" : ",*") + AnsiString(ext);
    patterns += (patterns.empty() ? "*" : ";*") + AnsiString(ext);
  }
  if (patterns.empty())
    return message;
  return description + " (" + shown + ")|" + patterns;
}

// The document formats of the file dialogs, in the order of their filter.
enum class TDialogFormat { RTF, HTML, Text, All };

class TDialogFormats {
public:
  // The formats whose reader (open) or writer (save) class is registered, then "All files": a
  // format the dialog offers is one the load or save can handle.
  explicit TDialogFormats(bool save)
  {
    WPRegisterReadersAndWriters();
    const TClass base = save ? TWPCustomTextWriter::StaticClass() : TWPCustomTextReader::StaticClass();
    auto registered = [&](const AnsiString& name) {
      const TClass cls = GetClass(name);
      return cls && cls->InheritsFrom(base);
    };
    const TDefaultReaderWriter& names = DefaultReaderWriter;
    Add(TDialogFormat::RTF, registered(save ? names.RTFWriter : names.RTFReader), meFilterRTF);
    Add(TDialogFormat::HTML, registered(save ? names.HTMLWriter : names.HTMLReader), meFilterHTML);
    Add(TDialogFormat::Text, registered(save ? names.TextWriter : names.TextReader), meFilterTXT);
    Add(TDialogFormat::All, true, meFilterALL);
  }

  const AnsiString& Filter() const { return FFilter; }
  // The 1-based filter index of a load or save format name ("HTML", "ANSI", else RTF); 1 when the
  // dialog does not offer it.
  int IndexOf(const AnsiString& formatName) const
  {
    const AnsiString upper = UpperCase(formatName);
    const TDialogFormat format =
        upper == "HTML" ? TDialogFormat::HTML : upper == "ANSI" ? TDialogFormat::Text : TDialogFormat::RTF;
    const auto found = std::find(FFormats.begin(), FFormats.end(), format);
    return found == FFormats.end() ? 1 : static_cast<int>(found - FFormats.begin()) + 1;
  }
  // The format of a 1-based filter index ("All files" outside the list).
  TDialogFormat At(int index) const
  {
    return index >= 1 && index <= static_cast<int>(FFormats.size()) ? FFormats[static_cast<size_t>(index - 1)]
                                                                     : TDialogFormat::All;
  }

private:
  void Add(TDialogFormat format, bool offered, TWPVCLString filter)
  {
    if (!offered)
      return;
    FFormats.push_back(format);
    FFilter += (FFilter.empty() ? "" : "|") + WPLoadStr(filter);
  }

  std::vector<TDialogFormat> FFormats;
  AnsiString FFilter;
};

AnsiString BareFileName(const AnsiString& path)
{
  const size_t slash = path.rfind('/');
  return slash == AnsiString::npos ? path : path.substr(slash + 1);
}

// Holds the engine's screen output and layout off (prWait) for the duration of a load; the mode it
// had before is put back.
class TEngineQuietScope {
public:
  explicit TEngineQuietScope(TWPRTFTextInput& engine) : FEngine(engine), FHadWait(engine.PaintMode.Contains(prWait))
  {
    engine.PaintMode.Include(prWait);
  }
  ~TEngineQuietScope()
  {
    if (!FHadWait)
      FEngine.PaintMode.Exclude(prWait);
  }
  TEngineQuietScope(const TEngineQuietScope&) = delete;
  TEngineQuietScope& operator=(const TEngineQuietScope&) = delete;

private:
  TWPRTFTextInput& FEngine;
  bool FHadWait;
};

// Ends a dialog that loads or inserts a file, however it ends: the text laid out and painted with
// its cursor shown, and the editor enabled as it was before the dialog. With `changed` the editor
// first reports a change.
class TAfterFileDialog {
public:
  TAfterFileDialog(TWPCustomRichText& editor, bool changed)
      : FEditor(editor), FChanged(changed), FEnabled(editor.Enabled())
  {
  }
  ~TAfterFileDialog()
  {
    if (FChanged)
      FEditor.Changed();
    FEditor.ReformatAll();
    FEditor.Repaint();
    FEditor.ShowCursor();
    FEditor.SetEnabled(FEnabled);
  }
  TAfterFileDialog(const TAfterFileDialog&) = delete;
  TAfterFileDialog& operator=(const TAfterFileDialog&) = delete;

private:
  TWPCustomRichText& FEditor;
  bool FChanged;
  bool FEnabled;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Dialogs and the question on close.

AnsiString TWPCustomRichText::SaveAs()
{
  SetWorkOnText(wpBody);
  if (TZOZerizEnviroment* environment = ZOZerizEnviroment(); environment && environment->OnSaveAs) {
    bool abort = false;
    environment->OnSaveAs(environment, this, abort);
    if (abort)
      return AnsiString();
  }
  const TDialogFormats formats(true);
  TFileDialogRequest request;
  request.Kind = TFileDialogRequest::fdSave;
  request.Filter = formats.Filter();
  request.FilterIndex = formats.IndexOf(GetSaveFormat());
  request.InitialDir = InitialDir;
  const AnsiString last = GetLastFilename();
  request.FileName = InitialDir.empty() ? last : BareFileName(last);
  SetLastError(ecOK);
  try {
    if (!FileDialogService().Execute(request)) {
      SetLastError(ecUserBreak);
      return AnsiString();
    }
    AnsiString fileName = request.FileName;
    if (ExtractFileExt(BareFileName(fileName)).empty())
      switch (formats.At(request.FilterIndex)) {
      case TDialogFormat::HTML: fileName += ".HTM"; break;
      case TDialogFormat::Text: fileName += ".TXT"; break;
      default: fileName += ".RTF"; break;
      }
    SaveToFile(fileName);
    if (GetLastError() != ecOK)
      return AnsiString();
    SetModified(false);
    return fileName;
  } catch (const Exception&) {
    SetLastError(ecEndOfFile);
    // Passed on as well: a caller that only looked at the result would take the text as saved.
    throw;
  }
}

void TWPCustomRichText::Save()
{
  SetWorkOnText(wpBody);
  if (TZOZerizEnviroment* environment = ZOZerizEnviroment(); environment && environment->OnSave) {
    bool abort = false;
    environment->OnSave(environment, this, abort);
    if (abort)
      return;
  }
  const AnsiString last = GetLastFilename();
  if (last.empty()) {
    // SaveAs names the file only when the save succeeded.
    SaveAs();
    return;
  }
  SaveToFile(last);
  if (GetLastError() == ecOK)
    SetModified(false);
}

bool TWPCustomRichText::CanClose()
{
  SetLastError(ecOK);
  if (!GetModified())
    return true;
  SetWorkOnText(wpBody);
  TMessageBoxRequest question;
  question.Text = WPLoadStr(meSaveChangedText);
  question.Type = TMsgDlgType::mtConfirmation;
  question.Buttons = mbYes | mbNo | mbCancel;
  switch (MessageBox(question)) {
  case mrYes:
    try {
      Save();
    } catch (const Exception& error) {
      // The form stays open; the user learns why.
      SetLastError(ecEndOfFile);
      TMessageBoxRequest failure;
      failure.TextUtf8 = error.Message();
      failure.Type = TMsgDlgType::mtError;
      MessageBox(failure);
    }
    // A save that did not happen (dialog cancelled, environment abort) keeps the form open too.
    if (GetLastError() == ecOK && GetModified())
      SetLastError(ecUserBreak);
    break;
  case mrNo:
    SetModified(false);
    break;
  default:
    SetLastError(ecUserBreak);
    break;
  }
  return GetLastError() == ecOK;
}

bool TWPCustomRichText::ExecuteOpenDialog(AnsiString& fileName)
{
  const TDialogFormats formats(false);
  TFileDialogRequest request;
  request.Kind = TFileDialogRequest::fdOpen;
  request.Filter = formats.Filter();
  request.FilterIndex = formats.IndexOf(GetLoadFormat());
  request.InitialDir = InitialDir;
  request.Options = ofHideReadOnly | ofNoChangeDir | ofNoReadOnlyReturn;
  TRestoreOnExit<bool> open(FLoadDialogOpen, true);
  if (!FileDialogService().Execute(request))
    return false;
  fileName = request.FileName;
  return true;
}

bool TWPCustomRichText::Load()
{
  SetWorkOnText(wpBody);
  if (TZOZerizEnviroment* environment = ZOZerizEnviroment(); environment && environment->OnLoad) {
    bool abort = false;
    environment->OnLoad(environment, this, abort);
    if (abort)
      return false;
  }
  if (GetReadOnly() || FLoadDialogOpen)
    return false;
  SetLastError(ecNoChangeAllowed);
  if (!Changing())
    return false;
  if (WPLoadWithConverter)
    return WPLoadWithConverter(this, false, true, InitialDir);

  TWPRTFTextInput& engine = *Memo();
  TAfterFileDialog after(*this, false);
  AnsiString fileName;
  if (!ExecuteOpenDialog(fileName)) {
    SetLastError(ecUserBreak);
    return false;
  }
  ProcessMessages();

  // The text as it was, to come back when the file cannot be read: a failed load must neither
  // leave an empty or partial text that looks saved nor lose the name it would be saved under.
  const AnsiString lastName = GetLastFilename();
  const bool wasModified = GetModified();
  const int cursor = GetCPPosition();
  TWPRTFTextIo scratch(nullptr);
  scratch.Assign(&engine);

  ecErrCode result = ecOK;
  try {
    LoadFromFileWithClear(fileName);
    result = GetLastError();
  } catch (const Exception&) {
    result = ecInvalidFile;
  }
  if (result == ecOK) {
    SetModified(false);
    SetLastFilename(fileName);
    return true;
  }
  {
    TRestoreOnExit<bool> keepUndo(engine.KeepUndo, true);
    TEngineQuietScope quiet(engine);
    engine.Assign(&scratch);
  }
  SetCPPosition(cursor);
  if (GetLastFilename() != lastName)
    SetLastFilename(lastName);
  SetModified(wasModified);
  SetLastError(result);
  return false;
}

int TWPCustomRichText::Insert()
{
  if (GetReadOnly())
    return 0;
  if (!Changing()) {
    SetLastError(ecNoChangeAllowed);
    return 0;
  }
  SetLastError(ecOK);
  SetWorkOnText(wpBody);
  if (WPLoadWithConverter)
    return WPLoadWithConverter(this, true, true, InitialDir) ? 1 : 0;

  TWPRTFTextInput& engine = *Memo();
  TAfterFileDialog after(*this, true);
  AnsiString fileName;
  if (!ExecuteOpenDialog(fileName)) {
    SetLastError(ecUserBreak);
    return 1;
  }
  ProcessMessages();
  TEngineQuietScope quiet(engine);
  TRestoreOnExit<TWPUndoKind> undoKind(engine.UndoKind, wputPaste);
  InsertFile(fileName);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Graphics.

TWPObject* TWPCustomRichText::InsertLoadedObject(std::unique_ptr<TWPObject> object)
{
  // An object that writes itself as RTF alone (a picture with its bytes) keeps that: beside its
  // picture group the object stream would store the same bytes twice more.
  if (object->WriteRTFMode != wobOnlyRTF)
    object->WriteRTFMode = wobBoth;
  object->Font().SetStyle(TFontStyles());
  object->SetParentColor(false);
  object->SetParentFont(false);
  TWPObject* inserted = object.get();
  if (TextObjects()->Insert(std::unique_ptr<TObject>(object.release())) == 0)
    return nullptr;
  Changed();
  return inserted;
}

TWPObject* TWPCustomRichText::InsertGraphicDialog(const AnsiString& filter)
{
  const bool asLink = InsertGraphicAsLink;
  InsertGraphicAsLink = false;
  if (GetReadOnly() || !Changing()) {
    SetLastError(ecNoChangeAllowed);
    return nullptr;
  }
  TFileDialogRequest request;
  request.Kind = TFileDialogRequest::fdOpen;
  request.Filter = filter.empty() ? GraphicFilter() : filter;
  request.InitialDir = InitialDir;
  request.Options = ofNoChangeDir;
  if (!FileDialogService().Execute(request)) {
    SetLastError(ecUserBreak);
    return nullptr;
  }
  const AnsiString fileName = request.FileName;
  std::unique_ptr<TWPObject> object(WPLoadObjectFromFile(nullptr, fileName, asLink));
  InitialDir = ExtractFilePath(fileName);
  if (!object)
    return nullptr;
  return InsertLoadedObject(std::move(object));
}

TWPObject* TWPCustomRichText::InsertGraphicAsLinkDialog(const AnsiString& filter)
{
  InsertGraphicAsLink = true;
  return InsertGraphicDialog(filter);
}

TWPObject* TWPCustomRichText::InsertGraphicObject(const AnsiString& fileName, int width, int height)
{
  if (GetReadOnly() || !Changing()) {
    SetLastError(ecNoChangeAllowed);
    return nullptr;
  }
  const AnsiString className = WPOFindClass(ExtractFileExt(fileName));
  if (className.empty()) {
    SetLastError(ecInvalidFile);
    return nullptr;
  }
  std::unique_ptr<TWPObject> object;
  try {
    object.reset(CreateTWPTOClass(nullptr, className));
    object->LoadFromFile(fileName);
  } catch (const Exception&) {
    // A missing or unreadable file, or bytes that are no picture.
    SetLastError(ecInvalidFile);
    return nullptr;
  }
  SetLastError(ecOK);
  object->SetWidthTW(width > 0 ? width : object->ContentsWidth());
  object->SetHeightTW(height > 0 ? height : object->ContentsHeight());
  return InsertLoadedObject(std::move(object));
}

// ---------------------------------------------------------------------------------------------
// Files.

void TWPCustomRichText::SaveToFile(const AnsiString& fileName)
{
  TWPRTFTextInput& engine = *Memo();
  try {
    engine.SaveToFile(fileName);
  } catch (...) {
    SetLastError(ecEndOfFile);
    throw;
  }
  SetLastError(engine.LastResult);
  if (engine.LastResult == ecOK)
    SetLastFilename(fileName);
}

void TWPCustomRichText::LoadFromFile(const AnsiString& fileName)
{
  TWPRTFTextInput& engine = *Memo();
  TextObjects()->ShowFrame(nullptr);
  // An inserted file does not become the document's file: a later Save would overwrite it with
  // the whole text.
  const bool inserting = engine.IOSwitches.InsertMode;
  try {
    engine.LoadFromFile(fileName);
  } catch (...) {
    // Not opened, or no reader takes it: the text is as it was.
    SetLastError(ecInvalidFile);
    throw;
  }
  SetLastError(engine.LastResult);
  if (engine.LastResult == ecOK && !inserting)
    SetLastFilename(fileName);
  engine.GetCharAttr();
  ShowCursor();
  ReformatAll();
  if (GetFocused())
    SetFocusValues(false);
  Changed();
}

void TWPCustomRichText::InsertFile(const AnsiString& fileName)
{
  TRestoreOnExit<bool> insert(Memo()->IOSwitches.InsertMode, true);
  LoadFromFile(fileName);
}

void TWPCustomRichText::LoadFromFileWithClear(const AnsiString& fileName)
{
  TWPRTFTextInput& engine = *Memo();
  TextObjects()->ShowFrame(nullptr);
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
    // Data no reader takes is refused before the text is cleared.
    WPCheckLoadable(engine, *file);
    if (!WPHasReaderFor(engine, *file, fileName)) {
      engine.LastResult = ecInvalidFile;
      throw EWPIOClassError(WPLoadStr(meWrongFormat));
    }
  } catch (...) {
    SetLastError(ecInvalidFile);
    throw;
  }
  TFileStream& stream = *file;
  {
    TEngineQuietScope quiet(engine);
    engine.Clear();
    engine.LoadFromFileStream(&stream, fileName);
    SetLastError(engine.LastResult);
    if (engine.LastResult == ecOK)
      SetLastFilename(fileName);
    engine.GetCharAttr();
  }
  ShowCursor();
  ReformatAll();
  SetCPPosition(0);
  SetTopOffset(0);
  SetLeftOffset(0);
  if (GetFocused())
    SetFocusValues(false);
  Changed();
  Repaint();
}

void TWPCustomRichText::LoadFromStream(TStream* stream)
{
  TextObjects()->ShowFrame(nullptr);
  TWPCustomRtfEdit::LoadFromStream(stream);
  if (GetFocused())
    SetFocusValues(false);
  if (!FLoadingValue)
    Changed();
  DoSetVScrollRange();
}

int TWPCustomRichText::LoadFlowTextFromStream(TStream* stream)
{
  TWPRTFTextInput& engine = *Memo();
  TextObjects()->ShowFrame(nullptr);
  if (TWPRTFTextIo* snapshot = engine.EditBoxSnapshot())
    snapshot->Assign(&engine);
  LoadFromStream(stream);
  engine.SizeCheckPending = true;
  return engine.TestNowTextSize() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Streams with an explicit writer or reader.

void TWPCustomRichText::SaveToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer)
{
  SetLastError(Memo()->SaveToStreamWithWriter(stream, writer));
}

void TWPCustomRichText::SaveSelectionToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer)
{
  if (!Memo()->Selected())
    return;
  SetLastError(Memo()->SaveSelectionToStreamWithWriter(stream, writer));
}

void TWPCustomRichText::SaveSelectionToStream(TStream* stream)
{
  if (!Memo()->Selected())
    return;
  Memo()->SaveSelectionToStream(*stream);
  SetLastError(Memo()->LastResult);
}

void TWPCustomRichText::LoadFromStreamWithReader(TStream* stream, TWPCustomTextReader* reader)
{
  TWPRTFTextInput& engine = *Memo();
  TextObjects()->ShowFrame(nullptr);
  engine.LoadFromStreamWithReader(stream, reader);
  SetLastError(engine.LastResult);
  engine.GetCharAttr();
  Changed();
  if (GetFocused())
    SetFocusValues(false);
}

// ---------------------------------------------------------------------------------------------
// Clearing and the template.

void TWPCustomRichText::Clear()
{
  SetCPPosition(0);
  TWPCustomRtfEdit::Clear();
  Memo()->UpdatePageInfo(false);
  SetLastFilename(AnsiString());
  // A value loaded through AsString or SetText replaces the text: no template in front of it (a
  // record written back would grow by one copy per load), and no change of its own.
  if (!FLoadingValue) {
    LoadTemplate();
    if (TZOZerizEnviroment* environment = ZOZerizEnviroment(); environment && environment->OnClear)
      environment->OnClear(environment, this);
  }
  ShowCursor();
  UpdateGUI(255);
  if (GetFocused())
    SetFocusValues(false);
  if (!FLoadingValue)
    Changed();
  SetModified(false);
}

void TWPCustomRichText::LoadTemplate()
{
  if (TemplateFileName.empty() || !FileExists(TemplateFileName))
    return;
  TWPRTFTextInput& engine = *Memo();
  TFileStream stream(TemplateFileName, fmOpenRead | fmShareDenyWrite);
  engine.LoadFromFileStream(&stream, TemplateFileName);
  engine.GetCharAttr();
}

bool TWPCustomRichText::Eof() const { return Memo()->Eof(); }

bool TWPCustomRichText::Bof() const { return Memo()->Bof(); }

// ---------------------------------------------------------------------------------------------
// The text as lines of characters, blanks standing for horizontal distances.

namespace {

// A rendered line never holds more blanks than this, whatever page width, indent or tab a text
// claims; the characters themselves are always written.
constexpr int MaxBlanksPerLine = 1000;

class TPlainLayoutWriter {
public:
  TPlainLayoutWriter(TWPRTFTextInput& engine, int charsPerInch) : FEngine(engine), FCharsPerInch(charsPerInch) {}

  void Paragraph(TParagraph* par)
  {
    const int textWidth =
        FEngine.Header().GetLogPageWidth() - FEngine.Header().LeftMargin() - FEngine.Header().RightMargin();
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      const int indent = par->IndentLeft + (line == par->FirstLine ? par->IndentFirst : 0);
      PadTo(Blanks(StartTwips(par, line, indent, textWidth)));
      Characters(par, line);
      EndLine();
    }
  }

  // Writes the row starting at `first` line by line; returns the row's last cell.
  TParagraph* Row(TParagraph* first)
  {
    std::vector<TParagraph*> cells;
    TParagraph* cell = first;
    cells.push_back(cell);
    while (cell->Prop.Contains(paprIsLeftPar) && cell->Next && cell->Next->Prop.Contains(paprIsTable)) {
      cell = cell->Next;
      cells.push_back(cell);
    }
    std::vector<TLine*> lines;
    for (TParagraph* c : cells)
      lines.push_back(c->FirstLine);
    const int rowStart = CellStartTwips(first);
    for (bool first_line = true;; first_line = false) {
      bool any = false;
      for (size_t i = 0; i < cells.size(); ++i) {
        if (!lines[i])
          continue;
        any = true;
        TParagraph* c = cells[i];
        TLine* line = lines[i];
        const int indent = c->IndentLeft + (line == c->FirstLine ? c->IndentFirst : 0);
        int border = 0;
        if (c->Border.Lines.Contains(BlLeft))
          border = c->Border.Width * 1440 / std::max(1, FEngine.ScreenPixelsPerInch);
        const int column = CellStartTwips(c) - rowStart + border + StartTwips(c, line, indent, CellWidthTwips(c));
        PadTo(Blanks(column));
        Characters(c, line);
        lines[i] = line->Next;
      }
      if (!any && !first_line)
        break;
      EndLine();
      if (!any)
        break;
    }
    return cell;
  }

  AnsiString Text() const { return FOut; }

private:
  // Where the line's text starts, twips from the area's left edge.
  int StartTwips(TParagraph* par, TLine* line, int indent, int width) const
  {
    if ((par->Align == paralCenter || par->Align == paralRight) && line->Length > 0) {
      int length = line->Length;
      while (length > 0 && static_cast<unsigned char>(line->Chars[length - 1]) <= 32)
        --length;
      const int64_t twips = static_cast<int64_t>(width) - static_cast<int64_t>(length) * 1440 / FCharsPerInch;
      return static_cast<int>(std::clamp<int64_t>(par->Align == paralCenter ? twips / 2 : twips, INT32_MIN, INT32_MAX));
    }
    return indent;
  }

  int Blanks(int twips) const
  {
    return twips <= 0 ? 0 : static_cast<int>(std::min<int64_t>(static_cast<int64_t>(twips) * FCharsPerInch / 1440, MaxBlanksPerLine));
  }

  // The cell's left edge and width inside the table's text area, twips.
  int64_t CellInner(TParagraph* cell) const
  {
    int left = 0, right = 0;
    FEngine.TableList.GetLeftRight(static_cast<int>(cell->Cell->TableNr), left, right);
    const int width = FEngine.Header().GetLogPageWidth() - FEngine.Header().LeftMargin() - FEngine.Header().RightMargin();
    return std::max<int64_t>(0, static_cast<int64_t>(width) - left - right);
  }
  int CellStartTwips(TParagraph* cell) const
  {
    return cell->Cell ? static_cast<int>(cell->Cell->Start * CellInner(cell) / 255) : 0;
  }
  int CellWidthTwips(TParagraph* cell) const
  {
    return cell->Cell ? static_cast<int>(cell->Cell->Width * CellInner(cell) / 255) : 0;
  }

  void Characters(TParagraph* par, TLine* line)
  {
    const bool aligned = par->Align == paralCenter || par->Align == paralRight;
    const int resolution = std::max(1, FEngine.Header().LayoutResX);
    for (int i = 0; i < line->Length; ++i) {
      const auto ch = static_cast<unsigned char>(line->Chars[i]);
      const int width = line->Attrs ? line->Attrs[i].Width : 1;
      if (width == 0)
        continue;
      if (ch == ' ' || ch == '\t') {
        const int64_t blanks = aligned ? 1 : std::max<int64_t>(1, static_cast<int64_t>(width) * FCharsPerInch / resolution);
        AddBlanks(static_cast<int>(std::min<int64_t>(blanks, MaxBlanksPerLine)));
      } else if (ch >= 33) {
        FOut += static_cast<char>(ch);
        ++FColumn;
      }
    }
  }

  void PadTo(int column)
  {
    if (column > FColumn)
      AddBlanks(column - FColumn);
  }

  void AddBlanks(int count)
  {
    count = std::min(count, MaxBlanksPerLine - FBlanks);
    if (count <= 0)
      return;
    FOut.append(static_cast<size_t>(count), ' ');
    FColumn += count;
    FBlanks += count;
  }

  void EndLine()
  {
    FOut += "\r\n";
    FColumn = 0;
    FBlanks = 0;
  }

  TWPRTFTextInput& FEngine;
  int FCharsPerInch;
  AnsiString FOut;
  int FColumn = 0;  // characters in the current line
  int FBlanks = 0;  // blanks in the current line
};

}  // namespace

AnsiString TWPCustomRichText::AsAnsiString(int charsPerInch)
{
  TWPRTFTextInput& engine = *Memo();
  if (charsPerInch < 1) {
    TMeasureCanvas canvas(std::max(1, engine.ScreenPixelsPerInch));
    canvas.Font().SetName("Courier New");
    canvas.Font().SetSize(engine.ActAttr.Size > 0 ? engine.ActAttr.Size : 10);
    const int width = canvas.TextWidth("Abcde");
    charsPerInch = width > 0 ? canvas.GetDeviceCaps(LOGPIXELSX) * 5 / width : 10;
    if (charsPerInch < 1)
      charsPerInch = 1;
  }
  TPlainLayoutWriter writer(engine, charsPerInch);
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next) {
    if (par->Prop.Contains(paprIsTable) && par->Cell)
      par = writer.Row(par);
    else
      writer.Paragraph(par);
  }
  return writer.Text();
}

// ---------------------------------------------------------------------------------------------
// Joining paragraphs.

namespace {

bool IsBlank(char ch) { return ch == ' ' || static_cast<unsigned char>(ch) == 160; }

bool ParIsEmpty(const TParagraph* par)
{
  for (const TLine* line = par->FirstLine; line; line = line->Next)
    if (line->Length > 0)
      return false;
  return true;
}

// A paragraph whose first line is longer than 3 characters and starts with three blanks.
bool ParStartsWithThreeBlanks(const TParagraph* par)
{
  const TLine* line = par ? par->FirstLine : nullptr;
  return line && line->Length > 3 && IsBlank(line->Chars[0]) && IsBlank(line->Chars[1]) && IsBlank(line->Chars[2]);
}

}  // namespace

void WPCompressRTFText(TWPCustomRichText* Source, TWPCustomRichText* Dest, int, bool, int Options, int)
{
  struct TResetHook {
    ~TResetHook() { WPWriterCheckEndOfPar = nullptr; }
  } resetHook;
  if (!Source || !Dest)
    return;
  TWPRTFTextInput& source = *Source->Memo();

  // 1. The paragraphs whose end stays.
  std::set<const TParagraph*> keep;
  for (const TParagraph* par = source.FirstPar(); par; par = par->Next) {
    if (Options & 1) {
      if (par->Prop.Contains(paprNoRTF))
        keep.insert(par);
    } else if (par->Next) {
      const bool empty = ParIsEmpty(par);
      if ((empty && ParStartsWithThreeBlanks(par->Next)) ||
          (ParIsEmpty(par->Next) && ParStartsWithThreeBlanks(par->Next->Next)))
        keep.insert(par);
    }
  }

  // 2. Written as RTF with the other paragraph ends dropped, and read into Dest.
  TMemoryStream stream;
  WPWriterCheckEndOfPar = [&keep](TObject*, TWPCustomTextWriter*, TParagraph* par) {
    return !keep.count(par) && !(par->Next && par->Next->Prop.Contains(paprNoRTF));
  };
  {
    TRestoreOnExit<AnsiString> format(source.TextSaveFormat, "RTF");
    source.SaveToStream(stream);
  }
  WPWriterCheckEndOfPar = nullptr;

  TWPRTFTextInput& dest = *Dest->Memo();
  Dest->BeginUpdate();
  struct TEndUpdate {
    TWPCustomRichText* Editor;
    ~TEndUpdate() { Editor->EndUpdate(); }
  } endUpdate{Dest};
  Dest->Clear();
  stream.Seek(0, TSeekOrigin::soBeginning);
  {
    TRestoreOnExit<AnsiString> format(dest.TextLoadFormat, "RTF");
    Dest->LoadFromStream(&stream);
  }

  // 3. Leading and repeated blanks go; the indent of a three-blank paragraph after an empty one
  // stays.
  bool previousBlank = true;  // blanks at the text's start go
  bool previousEmpty = false;
  for (TParagraph* par = dest.FirstPar(); par; par = par->Next) {
    int skip = previousEmpty && ParStartsWithThreeBlanks(par) ? 4 : 0;
    bool marked = false;
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      for (int i = 0; i < line->Length; ++i) {
        const bool blank = line->Chars[i] == ' ';
        if (skip > 0) {
          --skip;
        } else if (blank && previousBlank && line->Attrs) {
          line->Attrs[i].Style.Include(afsDelete);
          marked = true;
        }
        previousBlank = blank;
      }
    }
    if (marked)
      dest.DeleteMarkedChar(par);
    previousEmpty = ParIsEmpty(par);
    previousBlank = false;
  }
  dest.ReformatAll();
}

}  // namespace ampwise
