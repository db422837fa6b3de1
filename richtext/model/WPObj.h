// Embedded objects: TWPObject and its descendants (picture, horizontal rule, OLE placeholder,
// computed field, tag field), the object stream that keeps an object inside a document, and the
// registries that map a file extension or an HTML tag to an object class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/Classes.h"
#include "platform/core/Sets.h"
#include "platform/graphics/Graphics.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

class TCanvas;
class TStream;
class TReader;
class TStringList;
class TPicture;
class TGraphic;

enum TWPObjectWriteRTFMode : uint8_t { wobOnlyStandard, wobOnlyRTF, wobBoth };
enum TWPOCurrState : uint8_t { wobLoading, wobPainting, wobClicking, wobDblClicking };
enum TWPOCustomOleObjectType : uint8_t { wpoleUnknown, wpoleRTF, wpoleTXT, wpoleWMF, wpoleBMP };
enum TWPObjectFieldFrameOptItem : uint8_t { wpfoBox, wpfoCornersLeft, wpfoCornersRight, wpfoBackColor, wpfoFrameColor };
using TWPObjectFieldFrameOpt = TSet<TWPObjectFieldFrameOptItem, uint8_t>;
enum TWPTextFieldType : uint8_t { wpoPageNumber, wpoNextPage, wpoPriorPage, wpNumPages, wpoDate, wpoTime };

// (sender, stream name, state, var done)
using TWPTextObjectLoadStreamEvent =
    std::function<void(TObject* sender, const AnsiString& streamName, TWPOCurrState state, bool& done)>;

// Magic of the object stream header.
constexpr uint16_t WPObjectStreamMagic = 3601;

class TWPObject : public TWPObjectBase {
  AMPWISE_CLASS(TWPObject)

  explicit TWPObject(TComponent* owner);
  ~TWPObject() override;

  void Loaded() override {}
  void Paint() override {}
  void Show() override {}
  void Hide() override { FEditing = false; }
  void Select(bool on) override;

  virtual void OnExit() { Hide(); }
  virtual void DoChange();
  virtual void OnReaderError(TReader& reader, const AnsiString& message, bool& handled) { handled = true; }
  virtual void BeginLoading() {}
  virtual void BeginWriting() {}
  virtual void Written() {}
  virtual AnsiString GetText() { return FCaption; }
  virtual void SetText(const AnsiString& value) { FCaption = value; }
  // A copy made through the object stream; nil on any failure.
  virtual TWPObject* CreateCopy(TComponent* owner);
  virtual bool CopyDataToClipboard(int& format, intptr_t& handle);
  virtual bool CopyToClipboard();
  virtual void PropertyDialog();
  virtual void Inserted(TComponent* parent) {}
  virtual void WriteRTFCode(TStream* stream) {}
  virtual void PrepareHTMLCode(const AnsiString& directory) {}
  virtual void WriteHTMLCode(TStream* stream) {}
  virtual void WriteFileCode(TStream* stream) {}
  virtual void ReadRTFCode(TStream* stream) {}
  virtual void ReadFileCode(TStream* stream) {}
  virtual int ReadHTMLCodeStart(const AnsiString& tag) { return 0; }
  virtual void ReadHTMLCodeChar(char c) {}
  virtual int ReadHTMLCodeProp(const AnsiString& name, const AnsiString& value) { return 0; }
  virtual void SetControl(TComponent* control) {}
  // No widget is wrapped in the model.
  virtual TComponent* GetControl() { return nullptr; }
  virtual intptr_t GetHandle(void*& data, int& size);
  virtual void PaintTo(TCanvas* canvas, const TRect& rect);
  virtual void Refresh() {}
  virtual void SaveData(TStream* stream);
  virtual void LoadData(TStream* stream);
  virtual void SetCaptionAndValue(const AnsiString& caption, const AnsiString& value) { SetText(caption); }
  virtual void LoadFromStream(TStream* stream) {}
  virtual void SaveToStream(TStream* stream) {}
  virtual int GetClipboardFormat() { return 1; }
  virtual AnsiString GetFilter() { return AnsiString(); }
  virtual AnsiString CurrentExt() { return "???"; }
  virtual void SaveToFile(const AnsiString& fileName);
  virtual void LoadFromFile(const AnsiString& fileName);
  virtual void DblClick();
  virtual void Click();

  // The object stream (see WPObj.cpp).
  void Save(TStream* stream);
  void Load(TStream* stream);

  // Paints the object at its place in the text; the text answers printing and selection.
  void PaintObject(TCanvas* canvas, const TRect& rect);

  // The canvas Paint draws on (within Bounds): set by PaintTo for the call, nil otherwise.
  TCanvas* Canvas = nullptr;

  // Size in twips and in screen pixels.
  int GetWidthTW();
  void SetWidthTW(int value);
  int GetHeightTW() const { return FHeightTW; }
  void SetHeightTW(int value);
  int GetWidth();
  int GetHeight();
  bool SizeSet() const { return FSizeSet; }
  void ClearSizeSet() { FSizeSet = false; }

  AnsiString ObjName;
  int ObjTag = 0;
  TWPObjectWriteRTFMode WriteRTFMode = wobOnlyStandard;
  AnsiString StreamName;
  AnsiString Extra;
  bool UsePageWidth = false;
  bool AutoFreeObject = false;
  bool ClipboardBlob = false;
  AnsiString HTMLFileName;
  int16_t Cursor = 0;
  bool GetEditing() const { return FEditing; }
  bool DataLoaded() const { return FDataLoaded; }
  AnsiString CurrentExtension() const { return FCurrentExt; }
  TFont& Font() const { return *FFont; }
  void SetFont(const TFont& font);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);
  void SetCursor(int16_t value) { Cursor = value; }

  TWPTextObjectLoadStreamEvent OnLoadStream;
  std::function<void(TObject* sender)> OnChange;

protected:
  // Asks the load-stream event (once at a time) for data that lives outside the document.
  void AskLoadStream(TWPOCurrState state);
  // Shows an object that wraps a control for editing, when its place on the screen is known.
  void ShowObject();

  bool FEditing = false;
  bool FPainting = false;
  bool FDataLoaded = false;
  bool FEventRunning = false;
  bool FSizeSet = false;
  int FWidthTW = 0;
  int FHeightTW = 0;
  AnsiString FCaption;
  AnsiString FCurrentExt;
  std::unique_ptr<TFont> FFont;
  TColor FColor = static_cast<TColor>(0x80000005);
  bool FParentFont = false;
  bool FParentColor = false;
};

class TWPOImageObject : public TWPObject {
  AMPWISE_CLASS(TWPOImageObject)

  explicit TWPOImageObject(TComponent* owner) : TWPObject(owner) {}
  virtual TGraphic* GetPicture() { return nullptr; }
  virtual void SetPicture(TGraphic* picture) {}
  virtual AnsiString PreferredFormat() { return FPreferredFormat; }
  // A bitmap or metafile goes to SetPicture; anything else to the inherited Assign.
  void Assign(const TPersistent* source) override;
  int ContentsWidth() override;
  int ContentsHeight() override;
  void PrepareHTMLCode(const AnsiString& directory) override;

  AnsiString FPreferredFormat;
};

class TWPOHorzLine : public TWPObject {
  AMPWISE_CLASS(TWPOHorzLine)

  explicit TWPOHorzLine(TComponent* owner);
  ~TWPOHorzLine() override;
  int ContentsHeight() override { return 10; }
  void Paint() override {}
  void WriteHTMLCode(TStream* stream) override;
  void PaintTo(TCanvas* canvas, const TRect& rect) override;
};

class TWPOCustomOleObject : public TWPObject {
  AMPWISE_CLASS(TWPOCustomOleObject)

  explicit TWPOCustomOleObject(TComponent* owner) : TWPObject(owner) {}
  virtual TObject* GetWPObject() { return nullptr; }
  virtual void SetWPObject(TObject* object) {}
  virtual AnsiString GetOleProp() { return AnsiString(); }
  virtual void SetOleProp(const AnsiString& value) {}
};

class TWPObjectField : public TWPObject {
  AMPWISE_CLASS(TWPObjectField)

  explicit TWPObjectField(TComponent* owner);
  // The text: the owner's field-text event, else WPFieldGetText; empty gives "<FieldName>".
  virtual void GetFieldText(bool measuring, AnsiString& text);
  AnsiString GetText() override;
  int ContentsWidth() override;
  int ContentsHeight() override;

  AnsiString FieldName;
  AnsiString FieldMask;
  // Set by writers before asking the text.
  TTextObj* ListItem = nullptr;
  TParagraph* Par = nullptr;
  TLine* Line = nullptr;
  int CharCounter = 0;
  bool IsPageField = false;
};

class TWPTagField : public TWPObjectField {
  AMPWISE_CLASS(TWPTagField)

  explicit TWPTagField(TComponent* owner);
  virtual void SetCode(const AnsiString& value) { FCode = value; }
  virtual void SetTag(const AnsiString& value) { FTag = value; }
  virtual AnsiString GetCode() { return FCode; }
  virtual AnsiString GetTag() { return FTag; }
  void GetFieldText(bool measuring, AnsiString& text) override;
  void WriteHTMLCode(TStream* stream) override;

  TWPObjectFieldFrameOpt BoxOpt;
  TColor BackColor = static_cast<TColor>(0x8000000F);
  TColor FrameColor = 0;

private:
  AnsiString FCode;
  AnsiString FTag;
};

// What the owner control answers for fields; the edit control sets these.
// (field, measuring, var text) -> done
extern std::function<bool(TWPObjectField* field, bool measuring, AnsiString& text)> WPFieldTextEvent;
// (field, var width, var height, var base) -> handled
extern std::function<bool(TWPObjectField* field, int& width, int& height, int& base)> WPFieldBoundsEvent;

// The default field-text procedure (replaceable).
extern std::function<void(TWPObjectField* field, bool measuring, AnsiString& text)> WPFieldGetText;
// Converts a picture for HTML export; empty unless an application sets it.
extern std::function<bool(TWPOImageObject* object, TGraphic* graphic, const AnsiString& ext, AnsiString& fileName)>
    WPGLHTMLCreateImageEvent;
extern bool FWPIgnoreObjStreamNames;
extern const char* const WPTextFieldNames[6];

void WPORegisterFileExt(const AnsiString& className, const AnsiString& extension);
void WPORegisterHTMLObject(const AnsiString& className, const AnsiString& tag);
// Class names registered for an extension or a tag; the later registration wins; "" when none.
AnsiString WPOFindClass(const AnsiString& extension);
AnsiString WPOFindClassHTML(const AnsiString& tag);
// Clears both registries (tests).
void WPOClearClassLists();
// An object of a class registered by name; raises EClassNotFound for an unknown name. A class that
// does not descend from TWPObject counts as not registered.
TWPObject* CreateTWPTOClass(TComponent* owner, const AnsiString& className);
TWPObject* WPCreateObjectForExtension(TComponent* owner, const AnsiString& extension);
TWPObject* WPCreateObjectForHTMLTag(TComponent* owner, const AnsiString& tag);
// Nil when no class is registered for the extension or the class cannot read the file.
TWPObject* WPLoadObjectFromFile(TComponent* owner, const AnsiString& fileName, bool linkOnly);
// Reads the header and the properties; the stream stays after them. Nil for a bad header, a class
// that is not a registered TWPObject, or any failure.
TWPObject* ReadWPObject(TWPRTFText* engine, TComponent* owner, TStream* stream, int& tag, AnsiString& name,
                        int& width, int& height);
// A free name "PIC....<ext>" in the directory, created exclusively (the file exists afterwards).
bool CreateImageFileName(const AnsiString& directory, const AnsiString& extension, AnsiString& name);

AnsiString WPPathRelative(const AnsiString& base, const AnsiString& path);
AnsiString WPGetString(const char* text);
int WPGetInt(const char* text);

// Registers the object classes by name (idempotent).
void InitWPObjUnit();

}  // namespace ampwise
