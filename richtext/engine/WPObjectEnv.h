// TWPObjectEnv, the per-editor manager of text objects: embedded objects, pictures handed in as
// bitmaps or metafiles, and reference codes; inserting, finding, moving, resizing and deleting
// them, and the sizing frame around the selected one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/graphics/Graphics.h"
#include "richtext/engine/WPFrame.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

class TList;

// The environment is also the site its sizing frame calls back.
class TWPObjectEnv : public TPersistent, public TWPFrameSite {
public:
  AnsiString ClassName() const override { return "TWPObjectEnv"; }

  // Registers itself as the engine's object environment; `owner` is the edit control (nil
  // without one) that the frame is parented to; `frameFactory` makes the frame (nil: the installed
  // factory, else the recording stand-in, WPCreateFrame).
  explicit TWPObjectEnv(TWPRTFTextInput* engine, TComponent* owner = nullptr, TWPFrameFactory frameFactory = nullptr);
  ~TWPObjectEnv() override;

  TWPRTFTextInput* Engine() const { return FEngine; }
  TComponent* Owner() const { return FOwner; }

  // Kept for the application; the environment never fires it.
  void SetLoadedEvent(TNotifyEvent event) { FLoadedEvent = std::move(event); }
  TNotifyEvent GetLoadedEvent() const { return FLoadedEvent; }

  // The control's Changing (whether the text may change; allowed when empty) and Refresh.
  std::function<bool()> OnChanging;
  std::function<void()> OnRefresh;
  // The control's MoveObjectToXY (pixels at 100 % from the text's left edge and top) and
  // MoveObjectTo (a character offset into the paragraph); empty without a control.
  std::function<void(TTextObj* object, int x, int y)> OnMoveObjectToXY;
  std::function<void(TTextObj* object, TParagraph* par, int offset)> OnMoveObjectTo;
  // The control's text-object-edit event (after a double-click on the frame).
  std::function<void(TTextObj* object, bool editing, TWPObject* component)> OnTextObjectEdit;

  // What newly inserted objects get (SetObject reads them): type, wrap and the position in twips
  // of objects inserted at a point.
  TTextObjType DefaultType = wpotChar;
  TTextObjWrap DefaultWrap = wpwrAutomatic;
  int DefaultPositionX = 0;
  int DefaultPositionY = 0;

  // ---- Insertion ----
  // Every object handed in belongs to the object reference list afterwards; an object that is not
  // inserted (refused, replaced or taken over by an existing entry) is freed. A bitmap, metafile,
  // picture or picture holder is copied into a new picture object and then freed. Each returns the
  // number of the new entry, 0 when nothing was inserted.
  int Insert(std::unique_ptr<TObject> obj);
  // At (x, y) in screen pixels, anchored to the paragraph (wpotPar).
  int InsertAtXY(std::unique_ptr<TObject> obj, int x, int y);
  int InsertName(std::unique_ptr<TObject> obj, const AnsiString& name, int tag);
  // Width and height in twips; -1 for one of them keeps the contents' aspect ratio.
  int InsertNameLinkWH(std::unique_ptr<TObject> obj, const AnsiString& name, const AnsiString& link, int tag,
                       int width, int height);
  int InsertNameLink(std::unique_ptr<TObject> obj, const AnsiString& name, const AnsiString& link, int tag);
  // An object of a registered class; a width or height of 0 or less comes from the contents. The
  // object (owned by the reference list) gets the entry's number as its Tag; nil when not inserted.
  TWPObject* InsertClass(const AnsiString& className, int width, int height);
  // A bitmap becomes the object registered for ".BMP", a metafile the one for ".WMF" (the picture
  // copied in, the graphic freed); a TWPObject stays. Raises EWPIOClassError "Graphic support was
  // not linked. ..." when no class is registered, and "Cannot use other objects than of type
  // TWPObject." for anything else.
  void MakeEmbeddableObject(std::unique_ptr<TObject>& obj);
  // A new reference entry of that type, code and tag with `text` as its extra text, its single code
  // inserted at the cursor.
  TTextObj* ReferenceInsert(TTextObjType type, TTextObjCodes code, int tag, const AnsiString& text);
  // The code entry of that kind and name (reused when it exists); its opening, closing or single
  // code inserted at the cursor.
  TTextObj* ReferenceInsertUnique(TTextObjCodes code, int tag, const AnsiString& name, bool paired, bool closing);
  // Assigns `source` to the embedded object of that name; the entry's number, or 0.
  int AssignToClone(const TPersistent* source, const AnsiString& name);
  // New objects by the registries (nil when no class is registered); the caller owns them.
  std::unique_ptr<TWPObject> LoadObjectFromFile(const AnsiString& fileName, bool linkOnly);
  std::unique_ptr<TWPObject> CreateObjectForExtension(const AnsiString& extension);

  // ---- Finding and reading ----
  TWPObject* Get(int number);
  TTextObj* TextObjectGet(int number);
  TTextObj* TextObjectForObj(const TWPObject* obj);
  // The entry of the object code (1, 2 or 3) under the cursor, else nil.
  TTextObj* TextObjectAtCP();
  TWPObject* GetAtCP();
  // The painted object whose screen rectangle holds the point.
  TTextObj* TextObjectAtXY(int x, int y);
  TWPObject* FindName(const AnsiString& name);
  TWPObject* GetSelected();
  // Refills the list of entries and counts them.
  int Count();
  // Entry `index` (0 .. Count() - 1) of the list Count filled; nil outside.
  TWPObject* GetTextObject(int index);
  TWPObjReferenceList& RefList();
  // The partner of an opening code (the one under the cursor for nil); with `select` the selection
  // ends just after it. Nil at the end of the text.
  TTextObj* TextObjectFindClosing(TTextObj* opening, bool select);

  // ---- Setting ----
  void SetExtra(int number, const AnsiString& text);
  // Every entry holding obj (and, for a tag other than 0, that tag) gets the extra text.
  void SetObjectExtra(const TObject* obj, int tag, const AnsiString& text);
  void SetSelected(TWPObject* obj);
  void SetAtCP(TWPObject* obj) { MoveToObject(obj); }

  // ---- Object codes in a paragraph (positions count from the paragraph's start) ----
  // The position of the first object code of that entry, or -1 (also for plain-text memory).
  int ReferenceCheckInPar(TParagraph* par, int number);
  // Removes that code (recorded for undo); its former position, or -1.
  int ReferenceDeleteInPar(TParagraph* par, int number);
  // Puts the code 1 (single), 2 (opening) or 3 (closing) of the entry at pos (recorded for undo).
  void ReferenceSetInPar(TParagraph* par, int number, int pos, bool paired, bool closing);
  // Lays out and repaints the paragraph holding the entry's code; false when none holds it.
  bool UpdateParWithObject(int number);

  // ---- Layout of objects (sizes and positions in twips) ----
  void TextObjectBounds(TTextObj* obj, int width, int height);
  // Every entry holding the object (all embedded objects for nil) takes its size.
  void UpdateBounds(TWPObject* obj);
  void MoveTo(TWPObject* obj, int x, int y);
  void MoveTextObjectTo(TTextObj* obj, int x, int y);
  void ConvertType(TTextObj* obj, TTextObjType type);
  void ChangePositionMode(TTextObj* obj, TTextObjType type, TTextObjWrap wrap);
  void Update(TWPObject* obj);
  // The named object (all for an empty name) refreshed and updated; false when none has the name.
  bool UpdateName(const AnsiString& name);

  // ---- Cursor moves by tag ----
  // `tags` holds entry numbers (as pointers); a tag of 0 stands for any entry without a list.
  bool GotoWithTag(int tag, bool closing, const TList* tags);
  bool GotoNext();
  bool GotoNextWithTag(int tag, bool closing, const TList* tags);
  bool GotoPrior();
  void MoveToObject(TWPObject* obj);
  bool GotoObject(TWPObject* obj);

  // ---- Deleting ----
  void DeleteSelected();
  void DeleteAllInPar();
  void Delete(TWPObject* obj);
  // Removes every code of the entry (single, opening and closing) and the entry, as one undo level.
  void DeleteObject(TTextObj* obj);
  void CheckAllObjects();
  void HideAll();

  // ---- Frame ----
  void SetWindowsActive(bool active);
  bool GetWindowsActive() const;
  void ShowFrame(TTextObj* obj);
  void HideFrame();
  void UpdateFrame();
  void DrawFrame();
  // Moves a shown frame with the text before the view scrolls by dx, dy pixels.
  void ScrollFrame(int dx, int dy);
  // While set, DrawFrame does nothing (the frame sets it during a size drag).
  bool FrameSuspended = false;
  bool FrameShown() const { return FFrameShown; }
  TWPFrame& Frame() const { return *FFrame; }

  // ---- What the frame asks (TWPFrameSite) ----
  TWPRTFTextInput* FrameEngine() const override { return FEngine; }
  TComponent* FrameParent() const override { return FOwner; }
  void SetFrameSuspended(bool value) override { FrameSuspended = value; }
  void UpdateObjectBounds(TWPObject* object) override { UpdateBounds(object); }
  bool FrameChanging() override { return MayChange(); }
  void MoveObjectToXY(TTextObj* textObject, int x, int y) override;
  void MoveObjectTo(TTextObj* textObject, TParagraph* par, int offset) override;
  void TextObjectEdit(TTextObj* textObject, bool editing, TWPObject* object) override;

private:
  bool MayChange() const { return !OnChanging || OnChanging(); }
  // Whether the entry is one a deletion left in the list only for the undo records that refer to
  // it: no code of the text names it (yet; Undo may put one back).
  bool Withdrawn(int number);
  // The entry whose embedded object has that name (its ObjName, else its component name), 0 when none.
  int FindNamed(const AnsiString& name);
  // The first object code at or after (forward) or before (backward) the place that `match` accepts;
  // the place is moved onto it. False when the text ends first.
  template <class Match>
  bool ScanCodes(TParagraph*& par, TLine*& line, int& pos, bool forward, Match match);
  bool GotoCode(TParagraph* par, TLine* line, int pos, bool forward, int tag, bool closing, const TList* tags,
                bool takeAttr);

  TWPRTFTextInput* FEngine;
  TComponent* FOwner;
  TNotifyEvent FLoadedEvent;
  bool FUpdatingBounds = false;
  bool FFrameShown = false;
  std::unique_ptr<TList> FObjects;
  // Entries kept for undo after a deletion (number -> the text they were deleted from).
  std::map<int, int> FWithdrawn;
  std::unique_ptr<TWPFrame> FFrame;
  // Size preset by InsertNameLinkWH (twips; -1 keeps the aspect ratio), used by the next insertion.
  bool FPresetSize = false;
  int FPresetWidth = 0;
  int FPresetHeight = 0;
};

}  // namespace ampwise
