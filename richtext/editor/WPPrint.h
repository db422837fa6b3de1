// The print layer of the edit control: the control level that owns the text engine, the printer
// engine and the paper list, and the printer engine's published settings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/AnsiString.h"
#include "platform/core/Lists.h"
#include "platform/core/Sets.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Picture.h"
#include "richtext/editor/WPEditClass.h"
#include "richtext/engine/WpRtfInp.h"

namespace ampwise {

class TCanvas;
class TWPCustomRtfEditPrint;

// ---- Printing onto canvases (WPPrintCanvas.cpp) ----
// (end of section)

enum TWPPageRange : uint8_t { wprAllPages, wprPageList };
enum TWPPageSides : uint8_t { wpsAll, wpsEven, wpsOdd };
enum TWPPrintHeaderFooterOnLastPageItem : uint8_t { wprHeader, wprFooter };
using TWPPrintHeaderFooterOnLastPage = TSet<TWPPrintHeaderFooterOnLastPageItem, uint8_t>;
enum TWPPrint_XYWH_ModeItem : uint8_t { pmUsePaper, pmWhiteTransparent, pmAllTransparent, pmUseBKColor,
                                        pmIgnoreZooming, pmUsePageBreaks, pmUseParagraphNumbers,
                                        pmUseCharacterPosition, pmSkipBlankLines };
using TWPPrint_XYWH_Mode = TSet<TWPPrint_XYWH_ModeItem, uint16_t>;

// Paints a page's header or footer area: (sender = the owning control, canvas, x, y, w, h in device
// pixels, page number, line number).
using TWPPrintEvent = std::function<void(TObject* sender, TCanvas* prCanvas, int x, int y, int w, int h,
                                         int pageNumber, int lineNumber)>;

// ---- Print jobs and paper (WPPrintJob.cpp, WPPaper.cpp) ----
// (end of section)

// The settings and state of printing one control's text. PrintHeaderFooter and PrintOptions live in
// the text engine being printed; without one they read as their defaults and setting them does
// nothing.
class TWPPrinterEngine : public TPersistent {
  AMPWISE_CLASS(TWPPrinterEngine)

  explicit TWPPrinterEngine(TWPCustomRtfEditPrint* owner = nullptr) : FOwner(owner) {}

  // Copies the published settings of another printer engine; anything else goes to the inherited
  // Assign.
  void Assign(const TPersistent* source) override;

  // ---- Print jobs and paper (WPPrintJob.cpp, WPPaper.cpp) ----
  // (end of section)

  int NumberOfCopies = 1;
  AnsiString PrintTitle;
  bool PageMirror = false;
  TWPPageRange PageRange = wprAllPages;
  AnsiString PageList;
  TWPPageSides PageSides = wpsAll;
  TWPPrintHeaderFooterOnLastPage PrintHeaderFooterOnLastPage{wprHeader, wprFooter};
  bool RespectPhysicalMargins = true;
  TWPPrintHeaderFooter GetPrintHeaderFooter() const;
  void SetPrintHeaderFooter(TWPPrintHeaderFooter value);
  TWPPrintOptions GetPrintOptions() const;
  void SetPrintOptions(TWPPrintOptions value);

  // Plain fields the application and the printing code set.
  uint8_t DuplexMode = 0;  // 0 simplex, 1 horizontal, 2 vertical
  bool DuplexActive = false;
  bool DriverCopies = false;
  int SavedDriverCopies = 0;
  int PhysicalOffsetX = 0;  // twips
  int PhysicalOffsetY = 0;
  int CurrentY = 0;  // device Y below the last printed line
  uint16_t FirstPagePaperSource = 0;  // bin codes, 0 = none
  uint16_t OtherPagesPaperSource = 0;
  uint16_t LastPaperSource = 0;
  bool NoFirstPageHeader = false;
  bool AbortPrinting = false;
  bool ClipLines = false;
  bool DrawFrame = false;
  std::array<std::array<int, 2>, 20> PageFilter{};  // first and last page, 0 = empty
  bool PrintHF = false;  // header and footer texts are printed
  TWPPrintEvent PrintHeader;
  TWPPrintEvent PrintFooter;
  TWPRTFTextInput* Text = nullptr;  // the text engine being printed (not owned)
  AnsiString ControlName;
  bool KeepPaperSize = false;
  TWPCustomRtfEditPrint* Owner() const { return FOwner; }

  // ---- Printing onto canvases (WPPrintCanvas.cpp) ----
  // (end of section)

private:
  TWPCustomRtfEditPrint* FOwner;
};

// One paper format in twips with the printer's paper code.
class TWPPaperDefinition : public TCollectionItem {
  AMPWISE_CLASS(TWPPaperDefinition)

  explicit TWPPaperDefinition(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  AnsiString Name;
  // The paper name shown to the user (the published DisplayName).
  const AnsiString& PaperDisplayName() const { return FDisplayName; }
  void SetPaperDisplayName(const AnsiString& value) { FDisplayName = value; }
  int Width = 0;
  int Height = 0;
  bool Locked = false;  // the item survives refilling the list
  int DEFCode = 0;      // the printer's paper code; 256 = user-defined
  // The caption "Name=DisplayName: Width X Height".
  AnsiString DisplayName() const override;
  // Copies all six values from another paper definition.
  void Assign(const TPersistent* source) override;

private:
  AnsiString FDisplayName;
};

// The paper formats of one control (owner = the control).
class TWPPaperDefinitionCollection : public TCollection {
  AMPWISE_CLASS(TWPPaperDefinitionCollection)

  explicit TWPPaperDefinitionCollection(TWPCustomRtfEditPrint* owner = nullptr);
  TPersistent* GetOwner() const override;
  TWPPaperDefinition* GetItem(int index) const { return static_cast<TWPPaperDefinition*>(Items(index)); }
  // Assigns `value` to the item at `index`.
  void SetItem(int index, const TWPPaperDefinition* value) { GetItem(index)->Assign(value); }

private:
  TWPCustomRtfEditPrint* FOwner;
};

// The control level between the editor base and the edit control: it creates and frees the text
// engine (owned by the control, so the engine finds the control as its owner), the background
// picture, the printer engine and the paper list.
class TWPCustomRtfEditPrint : public TWPCustomRtfEditClass {
public:
  AnsiString ClassName() const override { return "TWPCustomRtfEditPrint"; }
  ~TWPCustomRtfEditPrint() override;

  virtual void SetFitToWindowHorz(bool value) = 0;
  // The background picture changed.
  virtual void BackgroundChange(TObject* sender) = 0;

  // ---- Printing onto canvases (WPPrintCanvas.cpp) ----
  // (end of section)

  TWPRTFTextInput* Engine() const { return FEngine.get(); }
  TWPPrinterEngine* PrintEngine() const { return FPrintEngine.get(); }
  TWPPaperDefinitionCollection* PaperDefs() const { return FPaperDefs.get(); }
  TPicture* BackgroundPicture() const { return FBackground.get(); }
  TWPPrint_XYWH_Mode Print_xywh_Mode;

  // ---- Print jobs and paper (WPPrintJob.cpp, WPPaper.cpp) ----
  // (end of section)

protected:
  explicit TWPCustomRtfEditPrint(TComponent* owner);

  // ---- Print jobs and paper (WPPrintJob.cpp, WPPaper.cpp) ----
  // (end of section)

  std::unique_ptr<TPicture> FBackground;
  std::unique_ptr<TWPRTFTextInput> FEngine;
  std::unique_ptr<TWPPrinterEngine> FPrintEngine;
  std::unique_ptr<TWPPaperDefinitionCollection> FPaperDefs;

  // ---- Printing onto canvases (WPPrintCanvas.cpp) ----
  // (end of section)
};

}  // namespace ampwise
