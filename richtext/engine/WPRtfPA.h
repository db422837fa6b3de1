// TWPRTFTextPaint, the third level of the engine chain: device resolution and zoom, the font
// metrics cache, measuring characters, breaking paragraphs into lines and keeping the layout
// current after edits. Painting itself fills the empty operations later.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// The paint modes the editor, the print engine and drawing onto a foreign canvas use.
constexpr WPPaintMode WPPaintModeWait{prWait};  // 1024
constexpr WPPaintMode WPPaintModePrinting{prOnlyPaintLine, prIgnoreFitToWindow, prIgnoreZooming, prNoCursor,
                                          prNoScrolling, prIgnoreSelections, prIgnoreHeight, prIgnoreDefaultBKColor,
                                          prUsePaper};  // 0x100D03E
constexpr WPPaintMode WPPaintModeDraw{prOnlyPaintLine, prHideAutoNewPage, prHideManualPage, prIgnoreLeftOffset,
                                      prIgnoreSelections, prWhiteIsTransparent, prUsePaper};  // 0x1011982

// The style bits that change a font's metrics (the key of a metrics cache entry).
constexpr uint32_t WPMetricStyleMask = 0xCFF081FF;

// One measured font: the widths of the 256 character codes and the line metrics, in layout units.
struct TWPFontMetrics {
  int Font = -1, Size = 0, ResX = 0;
  uint32_t Style = 0;
  std::array<int, 256> Widths{};
  int Height = 0, Base = 0, Charset = 0;
  uint32_t Stamp = 0;
  bool Modified = false;  // OnMeasureChar changed it: never found again as a match
};

class TWPRTFTextPaint : public TWPRTFTextIo {
public:
  explicit TWPRTFTextPaint(TComponent* owner);
  ~TWPRTFTextPaint() override;

  // ---- Device resolution, viewports and zoom ----
  TCanvas* Canvas() const { return FCanvas; }
  // An unchanged canvas does nothing; none sets the paint modes to exactly {prWait}.
  void SetCanvas(TCanvas* canvas);
  void CanvasInit();
  void UpdateResolution();
  void SetXYPixelsPerInch(int x, int y);
  void SetNormalViewPort(TCanvas* canvas);
  void SetThisViewPort(bool force) override;
  void SetCompatibleViewport(TCanvas* canvas);
  void UpdatePageInfo(bool repaint) override;
  void UpdateClipRect();
  void Clear() override;
  TColor Color() const { return PaintMode.Contains(prOnlyPaintLine) ? clWhite : ControlColor; }
  // The mode, zoom and layout mode as the edit control's setters will drive them.
  void SetScreenResMode(TWPScreenResMode mode);
  TWPScreenResMode ScreenResMode() const { return Rm1440 ? rm1440 : rmNormal; }
  void SetLayoutMode(TWPLayoutMode mode);

  TCanvas* ReferenceCanvas = nullptr;  // set by the print engine
  double ReferenceScaleX = 1, ReferenceScaleY = 1;
  int DeviceTechnology = DT_RASDISPLAY;
  int PixelUnit = 1;        // layout units per screen pixel
  int ZoomedScreenRes = 96;
  int ThirdResolution = 96;
  TRect ClipRect, ClipRectLayout;
  bool ClipActive = false;
  bool ExplicitScale = false;
  double ScaleX = 1, ScaleY = 1;
  bool DrawOnForeignDC = false;
  TCanvas* ForeignCanvas = nullptr;
  bool KeepMapping = false;       // the viewport of the canvas is left alone
  bool RenderIntoObject = false;  // an engine that renders rich text into an object
  bool DrawingThroughBitmap = false;
  bool WYSIWYG = false;
  bool PartialMode = false;
  TColor ControlColor = clWindow;

  // ---- Measuring ----
  // Makes the attribute's font current: canvas font and metrics entry.
  void SetGlobalVar(TAttr* attr) override;
  void SetCanvasAttr(const TAttr& attr, TParagraph* par, int pos, TLine* line);
  int GetNumberExtra(TParagraph* par, TLine* line) override;
  // Sum of the cached widths of the text's characters in the attribute's font (the cursor's, or
  // the current attribute, when none).
  int TextWidth(const TAttr* attr, std::string_view text);
  bool DBCSIsDBCSLeadByte(bool& flag, unsigned char ch, const TAttr& attr, int charset);
  void ClearMetricsCache();
  const TWPFontMetrics* CurrentMetrics() const { return FCurrent >= 0 ? &FMetrics[static_cast<size_t>(FCurrent)] : nullptr; }
  bool DBCSTestMode = false;
  std::function<bool(unsigned char ch, const TAttr& attr, int charset)> OnIsLeadByte;

  // ---- Reformatting and line breaking ----
  void ReformatText(bool remeasure) override;
  void ReformatAll() override;
  void Reformat(bool remeasure);
  void ReformatVisible();
  int ReformatAllPar(TParagraph* first);
  void ReformatSpecial();
  TDoRefresh ReformatPar(TParagraph* par);
  void reformat_par(TParagraph* par, bool computeRefresh, TDoRefresh& refresh);
  void InitializePar(TParagraph* par);
  void ReInitializePar(TParagraph* par, TLine* line);
  void SetStringAt(TParagraph* par, TLine* line, int pos, int count, const AnsiString& text) override;
  void LoadCallback(TObject* sender) override;
  int ReapplyBookAttr(TParagraph* first, int open);
  void UpdateParRects(TParagraph* par);
  void UpdateAllParRects();
  int ReformatParagraphsWithGraphics(TParagraph* par) { return 0; }
  virtual void GetParText(TParagraph* par, AnsiString& text);
  virtual void GetParDescription(TParagraph* par, AnsiString& text);
  virtual void Paint() {}
  virtual void c_pos() {}
  virtual void ScrollFrame() {}
  int Set_TopOffset(TParagraph* first) override;
  void SetTopOffset() override;
  void InitHiddenTextAttrStyle();
  bool spellcheck_par(TParagraph* par) { return new_spellcheck_par(par, false); }
  // After a cursor move: the characters up to the cursor are checked again in its paragraph.
  void ReSpellCheckPar(bool cursorMoved);
  std::function<void(TObject* sender)> OnPaintStart;
  bool new_spellcheck_par(TParagraph* par, bool asYouType);

  // Filled by the painting work later.
  void Repaint() override {}
  void ShowCursor() override {}
  void UpdateGUI(int what) {}
  void TestNowTextSize() {}
  void MoveObjects() {}

  WrtStyle HiddenStyles;
  int MaxCharsPerLine = 0, MaxCharsPerPar = 0, MaxCharsPerText = 0;
  bool SpellAsYouTypeOff = false;
  bool KeepObjectUsedFlags = false;

  // (sender, var ignore, var width factor, var height factor, attribute)
  std::function<void(TObject* sender, bool& ignore, double& widthMul, double& heightMul, const TAttr& attr)> OnMeasureChar;
  // (sender, word, charset, positions, capacity, var count): hyphen positions inside the word.
  std::function<void(TObject* sender, const AnsiString& word, int charset, int* positions, int capacity, int& count)>
      OnHyphenate;
  // (sender, word, var result, hyphen positions, capacity (8), var count)
  std::function<void(TObject* sender, const AnsiString& word, TSpellCheckResult& result, int* hyphens, int capacity,
                     int& count)>
      OnSpellCheckWord;
  // Vertical range (text height in screen units); true asks for a second pass.
  std::function<bool(TObject* sender, int height)> OnVertRange;
  std::function<void(TObject* sender, int width)> OnHorzRange;
  std::function<void(TObject* sender)> OnCursorMoved;

  // Work counters for tests and benchmarks.
  int FontMeasureCount = 0;
  int ParsMeasured = 0;
  int ParsBroken = 0;

private:
  void MeasureEntry(TWPFontMetrics& entry, const TAttr& attr);
  // Every kept place in `par` becomes an offset before the lines are rebuilt and a place again after.
  struct TKeptPlace;
  TCanvas* FCanvas = nullptr;
  std::vector<TWPFontMetrics> FMetrics;
  int FCurrent = -1;
  uint32_t FStamp = 0;
  bool FNumberedSeen = true;  // the last Reformat walked past a numbered paragraph
};

}  // namespace ampwise
