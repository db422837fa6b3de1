// TWPCustomRtfEdit: cut, copy and paste through the clipboard service (RTF and plain text at once,
// HTML on request, pictures and components as embedded objects), and the edit state the edit
// commands are enabled by.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Picture.h"
#include "platform/gui/Services.h"
#include "richtext/editor/WpWinCtr.h"
#include "richtext/model/WPDefs.h"
#include "richtext/model/Wpwrite2.h"

namespace ampwise {

namespace {

// Registering a format name that is already registered returns the existing id, so calling this
// each time is cheap in effect and agrees with the id other programs get for the same name.
unsigned RtfFormat() { return RegisterClipboardFormat("Rich Text Format"); }
unsigned HtmlFormat() { return RegisterClipboardFormat("HTML Format"); }

// Tab, LF, CR, blank and no-break space separate pasted text from what follows it.
bool IsPasteWhitespace(char c)
{
  // Where char is signed, the no-break space arrives as -96 and would never equal 160, hence the
  // conversion before comparing.
  const auto u = static_cast<unsigned char>(c);
  return u == 9 || u == 10 || u == 13 || u == 32 || u == 160;
}

// The memory stream's bytes as a block: nothing when the writer wrote nothing; an allocation that
// fails leaves the format off the clipboard.
bool MakeBlock(const TMemoryStream& stream, std::string& block)
{
  if (stream.Size() == 0)
    return false;
  try {
    block = MakeClipboardBlock(stream.Bytes());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Copying and cutting.

void TWPCustomRtfEdit::CopyToClipboard() { CopyTextToClipboard(false); }

// With wholeText the whole document is written and a selected object is ignored. Otherwise a
// selected object goes first, then the selected text. With neither, the clipboard is left alone
// and only the edit state is reported.
void TWPCustomRtfEdit::CopyTextToClipboard(bool wholeText)
{
  // CutToClipboard reads this field after the copy to decide whether it may delete. It starts as
  // true so that a missing handler means consent and an earlier refusal does not linger.
  FClipboardProceed = true;
  // A cut asks the before-cut handler alone if there is one; without it, the cut falls through to
  // the before-copy handler.
  if (FCutting && OnBeforeCutEvent)
    OnBeforeCutEvent(this, FClipboardProceed);
  else if (OnBeforeCopyEvent)
    OnBeforeCopyEvent(this, FClipboardProceed);
  if (!FClipboardProceed)
    return;

  TWPRTFTextInput& engine = *Memo();
  TTextHeader& header = engine.Header();
  const bool ignoreAssigned = engine.IOSwitches.IgnoreAssignedReaderWriter;
  const bool dontMarkProtected = engine.WriteOptDontMarkProtected;
  const bool noParBorders = engine.WriteOptNoParBorders;
  // The switches below are put back however the copy ends. Object data goes out as hexadecimal
  // while the clipboard copy runs.
  TRestoreOnExit<AnsiString> saveFormat(engine.TextSaveFormat, engine.TextSaveFormat);
  TRestoreOnExit<bool> ignoreAssignedGuard(engine.IOSwitches.IgnoreAssignedReaderWriter, ignoreAssigned);
  TRestoreOnExit<bool> dontMarkProtectedGuard(engine.WriteOptDontMarkProtected, dontMarkProtected);
  TRestoreOnExit<bool> noParBordersGuard(engine.WriteOptNoParBorders, noParBorders);
  TRestoreOnExit<TStoreOptions> storeOptions(header.StoreOptions,
                                             header.StoreOptions - TStoreOptions{soWriteObjectsAsRTFBinary});
  TWPObject* selectedObject = wholeText ? nullptr : TextObjects()->GetSelected();
  if (selectedObject) {
    // A cut deletes the object afterwards, when the control may change (CutToClipboard).
    selectedObject->CopyToClipboard();
  } else if (wholeText || engine.Selected()) {
    // The bounds of the block are noted before the writers run and put back once the clipboard is
    // filled, because a cut afterwards deletes whatever these fields describe.
    TParagraph* startPar = engine.BlockStartPar;
    TParagraph* endPar = engine.BlockEndPar;
    TLine* startLine = engine.BlockStartLine;
    TLine* endLine = engine.BlockEndLine;
    const int startPos = engine.BlockStartPos;
    const int endPos = engine.BlockEndPos;

    TMemoryStream stream;
    // Both formats share one stream, cleared on each call. With selectionOff nothing is written,
    // so the stream stays empty, MakeBlock returns false and the format is not offered. The flag
    // counts for a selection only; a whole-text copy writes both formats whatever the options say.
    auto write = [&](const AnsiString& format, bool selectionOff) {
      stream.Clear();
      engine.TextSaveFormat = format;
      engine.IOSwitches.IgnoreAssignedReaderWriter = true;
      if (wholeText)
        SaveToStream(&stream);
      else if (!selectionOff)
        engine.SaveSelectionToStream(stream);
      engine.IOSwitches.IgnoreAssignedReaderWriter = ignoreAssigned;
    };

    std::string rtfBlock, textBlock;
    engine.WriteOptDontMarkProtected = engine.ProtectedProp.Contains(ppDontCopyProtectedAttribute);
    // Paragraph borders are left out when the selection lies within one paragraph and the cursor's
    // paragraph belongs to a table. A selection across paragraphs, or the whole text, keeps the
    // writer's usual setting.
    engine.WriteOptNoParBorders = !wholeText && engine.CPPar && engine.CPPar->Prop.Contains(paprIsTable) &&
                                  startPar == endPar;
    write("RTF", ClipboardOptions.Contains(wpcoDontCopyRTF));
    // These two switches are meant for the RTF pass alone, so they go back before the plain text
    // is written instead of waiting for the guards.
    engine.WriteOptDontMarkProtected = dontMarkProtected;
    engine.WriteOptNoParBorders = noParBorders;
    const bool haveRtf = MakeBlock(stream, rtfBlock);
    // CF_TEXT holds text in the ANSI code page, whichever writer the program chose for text files.
    write(TWPTextWriter::StaticClass()->ClassName(), ClipboardOptions.Contains(wpcoDontCopyANSI));
    const bool haveText = MakeBlock(stream, textBlock);

    // Both blocks are complete before the clipboard is cleared, so an exception from a writer
    // leaves the former clipboard contents in place.
    IClipboardService& clipboard = ClipboardService();
    clipboard.Clear();
    if (haveRtf)
      clipboard.SetBlock(RtfFormat(), std::move(rtfBlock));
    if (haveText)
      clipboard.SetBlock(CF_TEXT, std::move(textBlock));

    engine.BlockStartPar = startPar;
    engine.BlockEndPar = endPar;
    engine.BlockStartLine = startLine;
    engine.BlockEndLine = endLine;
    engine.BlockStartPos = startPos;
    engine.BlockEndPos = endPos;
  }
  DoEditState();
}

// Copies first and deletes second, so the data is on the clipboard before the document changes.
// FCutting is set only for the duration of this call and tells the copy which handler to ask.
void TWPCustomRtfEdit::CutToClipboard()
{
  TRestoreOnExit<bool> cutting(FCutting, true);
  TWPRTFTextInput& engine = *Memo();
  // Tested only after the copy, so a read-only control still delivers the data but keeps its
  // content. Changing() stands last and is not called when one of the other conditions already
  // forbids the deletion.
  auto mayDelete = [&] {
    const bool cellOk = !engine.EditOptions.Contains(wpNoEditOutsideTable) ||
                        (engine.CPPar && engine.CPPar->Prop.Contains(paprIsTable));
    return cellOk && !GetReadOnly() && Changing();
  };
  if (TextObjects()->GetSelected()) {
    // A selected object is deleted under the same rules as a selected text: a cut the handler
    // refused, or one on a control that may not change, keeps it.
    CopyToClipboard();
    if (FClipboardProceed && mayDelete()) {
      TextObjects()->DeleteSelected();
      Changed();
    }
    return;
  }
  // Leaving here, before the copy, means that a cut with nothing selected calls no handler and
  // does not touch the clipboard.
  if (!engine.Selected())
    return;
  CopyToClipboard();
  if (!FClipboardProceed)
    return;
  if (mayDelete())
    engine.DeleteSelection(true);
  engine.ShowCursor();
  Repaint();
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Pasting.

void TWPCustomRtfEdit::PasteFromClipboard()
{
  TWPRTFTextInput& engine = *Memo();
  if (GetReadOnly())
    return;
  if (engine.EditOptions.Contains(wpNoEditOutsideTable) && !(engine.CPPar && engine.CPPar->Prop.Contains(paprIsTable)))
    return;
  Changing();

  IClipboardService& clipboard = ClipboardService();
  // The progress handler is parked here for the whole paste, and cleanUp moves it back. Moving
  // from it does not guarantee that it is empty, hence the explicit nullptr.
  auto gauge = std::move(engine.OnSetGaugeValue);
  engine.OnSetGaugeValue = nullptr;
  const bool lockBefore = engine.UpdateLock;
  engine.UpdateLock = true;
  engine.StartUndolevel();
  bool textPasted = false;

  // Must run exactly once on either way out, since it closes the undo level opened above and moves
  // the gauge handler back. The former lock value is restored, not simply false, so a paste
  // started under a lock leaves that lock standing; this happens before the repaint.
  auto cleanUp = [&] {
    engine.EndUndolevel();
    engine.OnSetGaugeValue = std::move(gauge);
    engine.UpdateLock = lockBefore;
    engine.Set_TopOffset(nullptr);
    Repaint();
    engine.TestNowTextSize();
    engine.ShowCursor();
    DoSetVScrollRange();
    Changed();
  };

  try {
    // Choosing the data and the reader.
    std::string block;
    bool haveData = false;
    bool htmlMode = false;
    AnsiString readerClass;
    const TDefaultReaderWriter& names = DefaultReaderWriter;
    // The order of preference is HTML, RTF, plain text. HTML needs the option, a reader name and a
    // registered class, and GetBlock comes last so that the block is fetched only if it can be
    // used.
    if (ClipboardOptions.Contains(wpcoPasteHTMLWhenAvailable) && !names.HTMLReader.empty() &&
        GetClass(names.HTMLReader) && clipboard.GetBlock(HtmlFormat(), block)) {
      haveData = true;
      htmlMode = true;
      readerClass = names.HTMLReader;
    }
    if (!haveData && !ClipboardOptions.Contains(wpcoDontPasteRTF) && clipboard.GetBlock(RtfFormat(), block)) {
      haveData = true;
      readerClass = names.RTFReader;
    }
    if (!haveData) {
      // The reader name is set even if there is no text to paste, so the class check below also
      // runs when the clipboard holds just a picture.
      readerClass = names.TextReader;
      haveData = !ClipboardOptions.Contains(wpcoDontPasteANSI) && clipboard.GetBlock(CF_TEXT, block);
    }

    WPRegisterReadersAndWriters();
    TClass cls = GetClass(readerClass);
    if (!cls || !cls->InheritsFrom(TWPCustomTextReader::StaticClass()))
      throw Exception(WPLoadStr(meReaderClassNotFound) + readerClass);
    // An abstract class yields no object; reader is then null, the text part is skipped and the
    // paste goes on to components and pictures. The object belongs to created, and reader merely
    // points to it.
    std::unique_ptr<TObject> created(cls->Abstract() ? nullptr : cls->Create(nullptr));
    auto* reader = dynamic_cast<TWPCustomTextReader*>(created.get());

    if (haveData && reader) {
      // The data up to its first zero byte, 20 zero bytes behind it.
      const std::string_view text = ClipboardBlockText(block);
      TMemoryStream stream;
      stream.WriteString(text);
      stream.SetSize(static_cast<int64_t>(text.size()) + 20);
      stream.SetPosition(0);
      if (htmlMode) {
        // HTML clipboard data begins with a descriptive header, which starting at the opening tag
        // skips. Only this upper-case spelling is found; if a tag is missing, that end of the data
        // stays as it is.
        const size_t start = text.find("<HTML>");
        const size_t end = text.find("</HTML>");
        // The closing tag has 7 characters, so the zero lands right behind it. In 50 bytes that
        // end with the tag, it is found at 43 and the zero goes to 50, the first byte of the
        // padding.
        if (end != std::string_view::npos)
          stream.Memory()[end + 7] = 0;  // within the 20 bytes behind the data at the latest
        if (start != std::string_view::npos)
          stream.SetPosition(static_cast<int64_t>(start));
      }

      // The selection is replaced only at this point, once there is data and a reader for it. A
      // paste without usable text does not delete it here.
      SaveForUNDO();
      engine.DeleteSelection(true);

      // The load's switches, each put back afterwards.
      const TWPIOSwitches ioSwitches = engine.IOSwitches;
      const TWPUndoKind undoKind = engine.UndoKind;
      auto insertedText = std::move(engine.OnInsertedText);
      const bool takesIndents = engine.InsertTakesIndents;
      const bool takesBorders = engine.InsertTakesBorders;
      const bool takesShading = engine.InsertTakesShading;
      engine.IOSwitches.IgnoreAssignedReaderWriter = true;
      engine.IOSwitches.InsertMode = true;
      engine.UndoKind = wputPaste;
      engine.OnInsertedText = nullptr;
      if (OnBeforePasteEvent)
        engine.OnInsertedText = [this](TObject* sender, bool& accept, TParagraph*& first) {
          // The handler is tested again because it may have been removed between the start of the
          // load and this call. accept and first are passed by reference, so its changes reach the
          // engine.
          if (OnBeforePasteEvent)
            OnBeforePasteEvent(sender, accept, first);
        };
      engine.InsertTakesIndents = ClipboardOptions.Contains(wpcoPreserveIndents);
      engine.InsertTakesBorders = ClipboardOptions.Contains(wpcoPreserveBorders);
      engine.InsertTakesShading = ClipboardOptions.Contains(wpcoPreserveShading);
      // Called once, after success or failure, because it moves the saved handler back. Of the
      // IOSwitches only the two fields changed here are restored; the others keep whatever the
      // load left in them.
      auto resetSwitches = [&] {
        engine.IOSwitches.IgnoreAssignedReaderWriter = ioSwitches.IgnoreAssignedReaderWriter;
        engine.IOSwitches.InsertMode = ioSwitches.InsertMode;
        engine.UndoKind = undoKind;
        engine.OnInsertedText = std::move(insertedText);
        engine.InsertTakesIndents = takesIndents;
        engine.InsertTakesBorders = takesBorders;
        engine.InsertTakesShading = takesShading;
      };
      try {
        // This has to be read before the load, while the cursor still stands on the character that
        // will follow the pasted text.
        const bool blankWanted = !ClipboardOptions.Contains(wpcoDontAutoAppendSpace) && !IsPasteWhitespace(*CPChar());
        engine.LoadFromStreamWithReader(&stream, reader);
        // Steps back to look at the last pasted character, then forward again so that the blank
        // goes behind it. Pasting "cat" before "dog" gives "cat dog", while "cat " already ends in
        // a blank and gets no second one.
        if (blankWanted && CPMoveBack()) {
          const char last = *CPChar();
          CPMoveNext();
          if (!IsPasteWhitespace(last))
            InputString(" ");
        }
      } catch (...) {
        // The switches are reset here, and the outer handler then runs cleanUp before the
        // exception reaches the caller.
        resetSwitches();
        throw;
      }
      resetSwitches();
      engine.ShowCursor();
      // Programs often offer a picture of the same content next to the text; this flag keeps it
      // from being pasted as well.
      textPasted = true;
    }
    created.reset();

    // Components and pictures.
    if (clipboard.HasFormat(ComponentClipboardFormat())) {
      // Only a TWPObject is inserted, and ownership passes to Insert. Any other component is
      // destroyed with its pointer, and no picture is tried in its place.
      std::unique_ptr<TComponent> component = ReadComponentFromClipboard();
      if (dynamic_cast<TWPObject*>(component.get()))
        TextObjects()->Insert(std::unique_ptr<TObject>(component.release()));
    } else if (!ClipboardOptions.Contains(wpcoDontPasteGraphics) && !textPasted &&
               (clipboard.HasFormat(CF_METAFILEPICT) || clipboard.HasFormat(CF_ENHMETAFILE) ||
                clipboard.HasFormat(CF_BITMAP) || clipboard.HasFormat(PictureClipboardFormat()))) {
      PastePicture();
    }
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

// Inserts the picture at its natural size if it fits between the page margins, otherwise scaled
// down in proportion. An unreadable or empty picture ends the call without an error.
void TWPCustomRtfEdit::PastePicture()
{
  try {
    auto picture = std::make_unique<TPicture>();
    if (!ReadPictureFromClipboard(*picture) || !picture->Graphic() || picture->Graphic()->Empty())
      return;
    TWPRTFTextInput& engine = *Memo();
    // Pixels become units of 1440 to the inch: 192 pixels at 96 per inch give 2880, or two inches.
    // The lower bound of 1 prevents a division by zero.
    const int ppi = std::max(1, engine.ScreenPixelsPerInch);
    const double w = static_cast<double>(picture->Width()) * 1440 / ppi;
    const double h = static_cast<double>(picture->Height()) * 1440 / ppi;
    const TTextHeader& header = engine.Header();
    const double availableWidth = header.GetLogPageWidth() - header.LeftMargin() - header.RightMargin();
    const double availableHeight = header.GetLogPageHeight() - header.TopMargin() - header.BottomMargin();
    if (w <= availableWidth && h <= availableHeight) {
      TextObjects()->Insert(std::move(picture));
    } else {
      // The tighter ratio decides, which keeps the proportions. A picture of 12000 by 6000 in a
      // space of 9000 by 12000 has the ratios 0.75 and 2, so it becomes 9000 by 4500. Margins
      // wider than the page would make the ratio negative; it is then held at 0.
      const double f = std::max(0.0, std::min(availableWidth / w, availableHeight / h));
      TextObjects()->InsertNameLinkWH(std::move(picture), AnsiString(), AnsiString(), 0,
                                      static_cast<int>(Round(w * f)), static_cast<int>(Round(h * f)));
    }
  } catch (const Exception&) {
    // A picture that cannot be read or inserted is left out.
  } catch (const std::bad_alloc&) {
  }
}

// ---------------------------------------------------------------------------------------------
// Window messages and the edit state.

void TWPCustomRtfEdit::WMCut()
{
  // If the change is refused, nothing is copied either, unlike a direct call of CutToClipboard,
  // which copies before it asks.
  if (Changing())
    CutToClipboard();
}

void TWPCustomRtfEdit::WMCopy() { CopyToClipboard(); }

void TWPCustomRtfEdit::WMPaste()
{
  if (Changing())
    PasteFromClipboard();
}

// Asks first, as WM_CUT and WM_PASTE do, and reports the change: SetSelText with no text.
void TWPCustomRtfEdit::WMClear() { SetSelText(AnsiString()); }

void TWPCustomRtfEdit::DoEditState()
{
  // A control that is being destroyed or has no parent reports no state, so the handler is not
  // called during teardown or before the control is placed.
  if (Destroying() || !Parent())
    return;
  IClipboardService& clipboard = ClipboardService();
  const bool notEmpty = clipboard.HasFormat(CF_METAFILEPICT) || clipboard.HasFormat(CF_BITMAP) ||
                        clipboard.HasFormat(PictureClipboardFormat()) || clipboard.HasFormat(CF_TEXT) ||
                        clipboard.HasFormat(ComponentClipboardFormat()) || clipboard.HasFormat(RtfFormat());
  // A selected object counts as marked just like selected text, since cut and copy accept either.
  const bool marked = Memo()->Selected() || TextObjects()->GetSelected() != nullptr;
  DoEditStateEvent(this, marked, notEmpty);
}

void TWPCustomRtfEdit::DoEditStateEvent(TObject* sender, bool marked, bool notEmpty)
{
  if (EditStateEvent)
    EditStateEvent(sender, marked, notEmpty);
}

}  // namespace ampwise
