// Report pages: paper, orientation and size, and the print of a page's children.
#include <algorithm>
#include <cmath>

#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"

namespace ampwise {

namespace {

// Keeps a page's size in step with its paper and orientation, and prints its children. The size
// setters note the old size, store the new one and hand both to the page's direct child controls,
// whose anchors do the rest. Print starts from the designed geometry, optionally cuts controls to
// the printable area, saves the result as the adjusted geometry and only then prints the children.
// That order keeps one print's fitting out of the next.
bool Differs(double a, double b) { return std::fabs(a - b) > DedaTolerance; }

const TTypeInfo* GotoModeType()
{
  static const TTypeInfo t = EnumTypeInfo("TGotoMode", {"gmGotoDone", "gmGotoNotDone", "gmCallEach"});
  return &t;
}

const TTypeInfo* PageOrientationType()
{
  static const TTypeInfo t = EnumTypeInfo("TOrientation", {"poPortrait", "poLandScape", "poDefault"});
  return &t;
}

}  // namespace

TClass TDedaPage::StaticClass()
{
  return DefineDedaClass<TDedaPage, TDedaProjectItem>("TDedaPage", [](TPropertyBuilder<TDedaPage>& p) {
    p.Property("Bin", TypeInfoInteger(), &TDedaPage::Bin, &TDedaPage::Bin);
    p.Property("BinCustom", TypeInfoAnsiString(), &TDedaPage::BinCustom, &TDedaPage::BinCustom);
    p.Property("GotoMode", GotoModeType(), &TDedaPage::GotoMode, &TDedaPage::GotoMode).Default(gmGotoDone);
    p.Property("GotoPage", ClassTypeInfo<TDedaPage>(), &TDedaPage::GotoPage, &TDedaPage::SetGotoPage).Default(0);
    p.Property("GridLines", TypeInfoInteger(), &TDedaPage::GridLines, &TDedaPage::SetGridLines);
    p.Property("GridSpacing", TypeInfoDouble(), &TDedaPage::GridSpacing, &TDedaPage::SetGridSpacing);
    p.Property("Orientation", PageOrientationType(), &TDedaPage::Orientation, &TDedaPage::SetOrientation);
    p.Property("PageHeight", TypeInfoDouble(), &TDedaPage::PageHeight, &TDedaPage::SetPageHeight)
        .Stored([](TDedaPage& page) { return page.IsPageHeightStored(); });
    // Width shares the stored test of the height, so the two are written or left out together.
    p.Property("PageWidth", TypeInfoDouble(), &TDedaPage::PageWidth, &TDedaPage::SetPageWidth)
        .Stored([](TDedaPage& page) { return page.IsPageHeightStored(); });
    p.Property("PaperSize", TypeInfoInteger(), &TDedaPage::PaperSize, &TDedaPage::SetPaperSize);
    p.Property("Parameters", ClassTypeInfo<TStrings>(), &TDedaPage::Parameters, &TDedaPage::SetParameters);
    p.Property("PIVars", ClassTypeInfo<TStrings>(), &TDedaPage::PIVars, &TDedaPage::SetPIVars);
    p.Property("WasteFit", TypeInfoBoolean(), &TDedaPage::WasteFit, &TDedaPage::WasteFit).Default(false);
  });
}

TDedaPage::TDedaPage(TComponent* owner) : TDedaProjectItem(owner)
{
  // A page is its own page.
  FPage = this;
  // A page owned directly by the project manager is global, which LoadFromHelper later uses to
  // have its components announced.
  FIsGlobal = Is<TDedaProjectManager>(owner);
  // The spacing is 0.1 divided by the units factor, so a factor of 2 gives 0.05. Without a project
  // or a positive factor the default stays, which also avoids a division by zero.
  if (FProject && FProject->UnitsFactor() > 0)
    FGridSpacing = 0.1 / FProject->UnitsFactor();
}

void TDedaPage::ResizeChildren(bool horizontal, bool vertical, double oldWidth, double newWidth, double oldHeight,
                               double newHeight)
{
  // Only direct children are adjusted here; deeper ones follow when a child's own size changes.
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* control = dynamic_cast<TDedaControl*>(GetChild(i)))
      control->AnchorAdjust(horizontal, vertical, oldWidth, newWidth, oldHeight, newHeight);
}

void TDedaPage::ResizedFrom(double oldWidth, double oldHeight)
{
  // Call this after the new size is stored, since the fields are read as the new values. An axis
  // that did not change is not adjusted.
  ResizeChildren(Differs(oldWidth, FPageWidth), Differs(oldHeight, FPageHeight), oldWidth, FPageWidth, oldHeight,
                 FPageHeight);
  Invalidate();
}

void TDedaPage::SetPaperSize(int value)
{
  if (value == FPaperSize)
    return;
  const double oldWidth = FPageWidth;
  const double oldHeight = FPageHeight;
  // The table is read as upright paper, so in landscape its width becomes the page height: an
  // entry of 8.5 by 11 gives a page 11 wide and 8.5 high.
  const bool landscape = FOrientation == poLandScape;
  for (const TPaperSizeNameRec& paper : TPaperSizeName) {
    if (paper.Number != value)
      continue;
    // A zero in the table leaves that dimension as it was. The fields are set directly because
    // SetPageWidth and SetPageHeight would mark the paper as custom.
    if (paper.Width != 0)
      (landscape ? FPageHeight : FPageWidth) = paper.Width;
    if (paper.Height != 0)
      (landscape ? FPageWidth : FPageHeight) = paper.Height;
    break;
  }
  // A number not found in the table is still stored, with the page size unchanged.
  FPaperSize = value;
  ResizedFrom(oldWidth, oldHeight);
}

void TDedaPage::SetOrientation(uint8_t value)
{
  if (value == FOrientation)
    return;
  // Only entering or leaving landscape swaps the sides, turning 8.5 by 11 into 11 by 8.5. A change
  // between portrait and default keeps the size. The test needs the old orientation, so the new
  // one is stored last.
  if (value == poLandScape || FOrientation == poLandScape) {
    const double oldWidth = FPageWidth;
    const double oldHeight = FPageHeight;
    std::swap(FPageWidth, FPageHeight);
    ResizedFrom(oldWidth, oldHeight);
  }
  FOrientation = value;
}

void TDedaPage::SetPageWidth(double value)
{
  // Zero, negative and tiny widths are ignored, and the page keeps its size.
  if (value < DedaTolerance)
    return;
  const double old = FPageWidth;
  FPageWidth = value;
  // Setting a width explicitly makes the paper custom, even if the number equals the current one.
  FPaperSize = CustomPaper;
  Invalidate();
  ResizeChildren(Differs(old, value), false, old, value, FPageHeight, FPageHeight);
}

void TDedaPage::SetPageHeight(double value)
{
  if (value < DedaTolerance)
    return;
  const double old = FPageHeight;
  FPageHeight = value;
  FPaperSize = CustomPaper;
  Invalidate();
  // The width is passed as both old and new, since only the vertical anchors take part.
  ResizeChildren(false, Differs(old, value), FPageWidth, FPageWidth, old, value);
}

void TDedaPage::SetPageSize(double width, double height)
{
  if (!Differs(width, FPageWidth) && !Differs(height, FPageHeight))
    return;
  // Anchors must work from the designed geometry, not from what a print run left behind, so this
  // comes before the old size is read.
  RestoreDesigned();
  const double oldWidth = FPageWidth;
  const double oldHeight = FPageHeight;
  FPageWidth = width;
  FPageHeight = height;
  FPaperSize = CustomPaper;
  ResizedFrom(oldWidth, oldHeight);
  // Makes the new size the designed one; otherwise the RestoreDesigned in the next Print would
  // bring back the old geometry.
  SaveDesigned();
}

void TDedaPage::SetGridLines(int value)
{
  if (value != FGridLines) {
    FGridLines = value;
    Invalidate();
  }
}

void TDedaPage::SetGridSpacing(double value)
{
  if (value != FGridSpacing) {
    FGridSpacing = value;
    Invalidate();
  }
}

void TDedaPage::LoadFromHelper(TStreamHelper* helper)
{
  TDedaReader reader(helper);
  // The reader works without a master project when the page has no project.
  reader.MasterProject = FProject ? FProject->MasterProject : nullptr;
  reader.AnnounceComponents = FIsGlobal;
  reader.ReadProjectItem(this);
}

void TDedaPage::InitModuleData() { InitScriptModuleData(this); }

void TDedaPage::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  TDedaProjectItem::ReplaceReference(oldComponent, newComponent);
  // If the replacement is null or not a page, the jump target is cleared.
  if (oldComponent && oldComponent == FGotoPage)
    FGotoPage = dynamic_cast<TDedaPage*>(newComponent);
}

void TDedaPage::AssignTo(TPersistent* dest) const
{
  auto* page = dynamic_cast<TDedaPage*>(dest);
  if (!page) {
    TDedaProjectItem::AssignTo(dest);
    return;
  }
  auto& self = const_cast<TDedaPage&>(*this);
  // The name moves rather than being copied: it is read first, cleared on the source and then
  // given to the target, so the two never hold it at once. The source is left unnamed despite the
  // const signature.
  const AnsiString name = Name();
  self.SetName("");
  page->SetName(name);
  page->SetTag(Tag());
  // Written directly, so the target's children are not adjusted and its paper size is not set to
  // custom.
  page->FPageWidth = FPageWidth;
  page->FPageHeight = FPageHeight;
}

void TDedaPage::Print(TBaseReport* report)
{
  BeforePrint();
  if (!IsVisible())
    return;
  // Undoes the fitting of an earlier print, so cuts do not add up from one print to the next.
  RestoreDesigned();
  if (WasteFit && report) {
    // The margins are widened by 0.01: a left waste of 0.25 puts the limit at 0.26, and on a page
    // 8.5 wide a right waste of 0.25 puts it at 8.24.
    const double left = report->LeftWaste() + 0.01;
    const double top = report->TopWaste() + 0.01;
    const double right = report->GetPageWidth() - (report->RightWaste() + 0.01);
    const double bottom = report->GetPageHeight() - (report->BottomWaste() + 0.01);
    for (int i = 0; i < ChildCount(); ++i) {
      auto* control = dynamic_cast<TDedaControl*>(GetChild(i));
      if (!control)
        continue;
      const double cl = control->GetLeft(), ct = control->GetTop();
      const double cr = control->GetRight(), cb = control->GetBottom();
      // Controls inside the area are not touched. For others only the offending edges are
      // replaced, so the control is cut rather than moved: edges 0 and 8.5 are passed on as 0.26
      // and 8.24.
      if (left - cl >= DedaTolerance || top - ct >= DedaTolerance || cr - right >= DedaTolerance ||
          cb - bottom >= DedaTolerance)
        control->SetBoundsRect(std::max(left, cl), std::max(top, ct), std::min(right, cr), std::min(bottom, cb));
    }
  }
  // Has to follow the fitting, so that RestoreAdjusted and ContentHeight work from the fitted
  // sizes.
  SaveAdjusted();
  for (int i = 0; i < ChildCount(); ++i) {
    // A child's Print may leave the report limited to preview or printer, so the filter is opened
    // again before the next child.
    if (report)
      report->AllowAll();
    GetChild(i)->Print(report);
  }
  AfterPrint();
}

}  // namespace ampwise
