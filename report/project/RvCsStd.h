// The standard components of a report page: texts, memos with mail merge, sections with their
// suspendable print event, images and the page-number initialiser.
#pragma once

#include <memory>
#include <vector>

#include "report/project/RvClass.h"

namespace ampwise {

class TBaseReport;
class TBitmap;
class TGraphic;
class TMemoBuf;
class TDedaBaseDataView;

// The published type of TPrintJustify (pjCenter, pjLeft, pjRight, pjBlock).
const TTypeInfo* PrintJustifyType();

// The print event of a section: its script prints into the section through `Report` and may
// suspend to continue on the next pass over the page.
class TDedaPrintEvent : public TDedaSimpleEvent {
  AMPWISE_CLASS(TDedaPrintEvent)
  TDedaPrintEvent() = default;

  // The report the section prints to; set by the section before every firing.
  TBaseReport* Report = nullptr;

  bool CanSuspend() const override { return true; }
  // Pushes `Report` after the sender.
  void PushParams() override;
  AnsiString GetParamDecl() const override { return "Report: TBaseReport"; }
};

// One font for any number of text controls that name it.
class TDedaFontMaster : public TDedaComponent {
  AMPWISE_CLASS(TDedaFontMaster)
  explicit TDedaFontMaster(TComponent* owner);
  TDedaFont* Font() { return &FFont; }
  // Copies the font.
  void SetFont(TDedaFont* value);

private:
  TDedaFont FFont;
};

// Font, justification and text of the text controls, and the optional font master.
class TDedaCustomText : public TDedaControl {
  AMPWISE_CLASS(TDedaCustomText)
  explicit TDedaCustomText(TComponent* owner);
  ~TDedaCustomText() override;

  TDedaFont* Font() { return &FFont; }
  void SetFont(TDedaFont* value);
  TDedaFontMaster* FontMirror() const { return FFontMirror; }
  void SetFontMirror(TDedaFontMaster* value);
  // The font measured and printed: the master's when there is one.
  TFont& PrintFont();
  TDedaStringEvent* OnGetText() const { return FOnGetText.get(); }

  void SetText(const AnsiString& value) override;
  AnsiString GetText() override { return FText; }
  void SetFontJustify(uint8_t value) override;
  uint8_t GetFontJustify() override { return FFontJustify; }
  void SetForeColor(TColor value) override;
  // 0x1FFFFFFF (no colour) with a font master.
  TColor GetForeColor() override;
  // 0 name, size and bold, italic, underline; 1 name; 2 size; 3 bold; 4 italic; 5 underline.
  void SetFontAttribute(int kind, TFont* font) override;
  // Nil with a font master.
  TFont* GetEditFont() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;

  // Fires OnGetText on `text` when it is set.
  AnsiString TextFromEvent(const AnsiString& text);
  // The text (GetText) in the print font and the font's colour on the box, placed by FontJustify,
  // cut at the box's edges.
  void PaintSelf(TCanvas* canvas) override;

protected:
  // The print font at the canvas's resolution, drawn over what is there.
  void SelectPaintFont(TCanvas* canvas);
  // One line of text with its top at `y`, placed across the box by FontJustify and cut at the box.
  void PaintLine(TCanvas* canvas, const TRect& box, int y, const AnsiString& line);

  TDedaFont FFont;
  uint8_t FFontJustify = 1;  // pjLeft
  AnsiString FText;
  TDedaFontMaster* FFontMirror = nullptr;
  std::unique_ptr<TDedaStringEvent> FOnGetText;
};

// One line of text; its height follows the font.
class TDedaText : public TDedaCustomText {
  AMPWISE_CLASS(TDedaText)
  explicit TDedaText(TComponent* owner);

  int Rotation = 0;
  bool Truncate = false;

  // The font size in points / 60.
  double GetHeight() const override;
  void PrintSelf(TBaseReport* report) override;
  // Only the left and right edges are dragged: the height follows the font.
  bool HasHandle(int handle) const override { return handle == 3 || handle == 4; }
};

class TDedaMailMergeItem : public TPersistent {
  AMPWISE_CLASS(TDedaMailMergeItem)
  TDedaMailMergeItem() = default;
  AnsiString SearchToken;
  AnsiString ReplaceString;
  bool CaseMatters = false;
};

// Makes mail-merge items for the entries of a stream.
class TDedaMailMergeList : public TDedaPersistentList {
  AMPWISE_CLASS(TDedaMailMergeList)
  TDedaMailMergeList() = default;
  TDedaMailMergeItem* MergeItem(int index) const { return static_cast<TDedaMailMergeItem*>(Item(index)); }
  TPersistent* CreateItem(const AnsiString& className, TComponent* owner) override;
};

// Word-wrapped plain or RTF text that grows its band and goes on over pages.
class TDedaMemo : public TDedaCustomText {
  AMPWISE_CLASS(TDedaMemo)
  explicit TDedaMemo(TComponent* owner);
  ~TDedaMemo() override;

  bool ExpandParent = true;
  bool Truncate = false;
  bool ContainsRTF = false;

  TDedaMailMergeList* MailMergeItems() const { return FMailMergeItems.get(); }
  // Replaces the items by copies of `value`'s.
  void SetMailMergeItems(TDedaMailMergeList* value);
  // The buffer while the memo is prepared.
  TMemoBuf* MemoBuf() const { return FMemoBuf.get(); }

  void SetText(const AnsiString& value) override;
  bool IsFinished() override;
  void BeforeReport() override;
  void AfterReport() override;
  void InitData() override;
  void PrintSelf(TBaseReport* report) override;
  // Without ExpandParent the adjusted height; with it the height of the text not yet printed.
  double ContentHeight() override;
  // The text broken into lines as a designer shows it: at its line breaks and, word by word, at the
  // box's width; lines below the box are left out.
  void PaintSelf(TCanvas* canvas) override;

private:
  // Builds the buffer from the text and the mail-merge items; nothing while prepared.
  void Prepare();
  // The buffer's remaining height, measured again only when lines were printed or its place moved.
  double RemainingHeight();

  std::unique_ptr<TDedaMailMergeList> FMailMergeItems;
  std::unique_ptr<TMemoBuf> FMemoBuf;
  uint8_t FSavedAnchor = 0;
  bool FRemainingKnown = false;
  double FRemaining = 0;
  int32_t FRemainingPosition = 0;
  double FRemainingStart = 0;
  double FRemainingEnd = 0;
};

// A container whose print event prints into its rectangle and may suspend.
// Breaks `text` into the lines a designer shows in a box `width` pixels wide with the canvas's
// font: at CR, LF and CR LF, and within a paragraph after the last blank that keeps the line inside
// the width; a word wider than the box stands on a line of its own. Blanks at a wrap are dropped.
// Stops after `maxLines` lines.
std::vector<AnsiString> WrapForPaint(TCanvas& canvas, const AnsiString& text, int width, size_t maxLines);

class TDedaSection : public TDedaContainerControl {
  AMPWISE_CLASS(TDedaSection)
  explicit TDedaSection(TComponent* owner);
  ~TDedaSection() override;

  bool WasteFit = false;
  TDedaPrintEvent* OnPrint() const { return FOnPrint.get(); }

  // False while the print event is suspended or a child is unfinished.
  bool IsFinished() override;
  // With WasteFit the section is clipped to the printable area first.
  void BeforePrint() override;
  void PrintSelf(TBaseReport* report) override;

protected:
  std::unique_ptr<TDedaPrintEvent> FOnPrint;
};

enum TMatchSide : uint8_t { msWidth, msHeight, msBoth, msInside };

// A picture from a file, a data field or the project, printed by MatchSide; a picture loaded for a
// print is unloaded afterwards.
class TDedaBaseImage : public TDedaControl {
  AMPWISE_CLASS(TDedaBaseImage)
  explicit TDedaBaseImage(TComponent* owner);
  ~TDedaBaseImage() override;

  TMatchSide MatchSide() const { return FMatchSide; }
  void SetMatchSide(TMatchSide value);
  const AnsiString& FileLink() const { return FFileLink; }
  // Stored trimmed.
  void SetFileLink(const AnsiString& value);
  const AnsiString& DataField() const { return FDataField; }
  void SetDataField(const AnsiString& value);
  TDedaBaseDataView* DataView() const { return FDataView; }
  void SetDataView(TDedaBaseDataView* value);

  // Loads a picture from the stream's position; bad data raises the graphic error.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual bool IsLoaded() = 0;
  virtual void Unload() = 0;
  virtual int ImageWidth() = 0;
  virtual int ImageHeight() = 0;
  virtual void PrintImage(TBaseReport* report, double left, double top, double right, double bottom) = 0;
  virtual AnsiString ImageName();
  virtual AnsiString ImageFilter();

  void PrintSelf(TBaseReport* report) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;

private:
  // Loads from the data field or the file link; false when the field is null (nothing prints).
  bool Load();
  void LoadFile(const std::string& path);

  TMatchSide FMatchSide = msWidth;
  AnsiString FFileLink;
  AnsiString FDataField;
  TDedaBaseDataView* FDataView = nullptr;
};

// An image whose picture is a graphic object; `Image` is the picture stored in the project.
class TDedaGraphicImage : public TDedaBaseImage {
  AMPWISE_CLASS(TDedaGraphicImage)
  explicit TDedaGraphicImage(TComponent* owner);
  ~TDedaGraphicImage() override;

  virtual std::unique_ptr<TGraphic> CreateGraphic() = 0;
  TGraphic* Image();
  // Replaces the stored picture by a copy of `value`.
  void SetImage(TGraphic* value);
  // The loaded picture, else the stored one.
  TGraphic* Current();

  void LoadFromStream(TStream& stream) override;
  void Unload() override;
  int ImageWidth() override;
  int ImageHeight() override;

private:
  std::unique_ptr<TGraphic> FStored;
  std::unique_ptr<TGraphic> FLoaded;
};

class TDedaBitmap : public TDedaGraphicImage {
  AMPWISE_CLASS(TDedaBitmap)
  explicit TDedaBitmap(TComponent* owner);
  std::unique_ptr<TGraphic> CreateGraphic() override;
  bool IsLoaded() override;
  void PrintImage(TBaseReport* report, double left, double top, double right, double bottom) override;
  AnsiString ImageName() override;
  AnsiString ImageFilter() override;
};

class TDedaMetaFile : public TDedaGraphicImage {
  AMPWISE_CLASS(TDedaMetaFile)
  explicit TDedaMetaFile(TComponent* owner);
  std::unique_ptr<TGraphic> CreateGraphic() override;
  bool IsLoaded() override;
  void PrintImage(TBaseReport* report, double left, double top, double right, double bottom) override;
  AnsiString ImageName() override;
  AnsiString ImageFilter() override;
};

// Restarts the page numbering the report shows at a value, from here on.
class TDedaPageNumInit : public TDedaComponent {
  AMPWISE_CLASS(TDedaPageNumInit)
  explicit TDedaPageNumInit(TComponent* owner);

  int32_t InitValue = 1;
  TDedaBaseDataView* InitDataView = nullptr;
  AnsiString InitDataField;

  void PrintSelf(TBaseReport* report) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
};

// Adds the "RVCL" procedure of this unit to the registration list (once).
void InitRvCsStdUnit();

}  // namespace ampwise
