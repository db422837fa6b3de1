// The component tree of the report benchmarks: pages of text controls, each with a font, a string
// list and a reference to the control before it.
#pragma once

#include <memory>
#include <string>

#include "report/project/RvClass.h"
#include "report/project/RvProj.h"
#include "report/project/RvUnits.h"

namespace ampwise::bench {

// A text control as reports hold many of: geometry, a caption, a font, lines and a reference.
class TBenchText : public TDedaControl {
  AMPWISE_CLASS(TBenchText)
  explicit TBenchText(TComponent* owner) : TDedaControl(owner), Lines(std::make_unique<TStringList>()) {}
  AnsiString Caption;
  TDedaFont Font;
  std::unique_ptr<TStrings> Lines;
  TBenchText* Buddy = nullptr;
  TDedaFont* GetFont() { return &Font; }
  void SetFont(TDedaFont* value)
  {
    if (value)
      Font.Assign(value);
  }
  TStrings* GetLines() { return Lines.get(); }
  void SetLines(TStrings* value) { Lines->Assign(value); }
};

inline TClass TBenchText::StaticClass()
{
  return DefineDedaClass<TBenchText, TDedaControl>("TBenchText", [](TPropertyBuilder<TBenchText>& p) {
    p.Property("Buddy", ClassTypeInfo<TBenchText>(), &TBenchText::Buddy, &TBenchText::Buddy);
    p.Property("Caption", TypeInfoAnsiString(), &TBenchText::Caption, &TBenchText::Caption);
    p.Property("Font", ClassTypeInfo<TDedaFont>(), &TBenchText::GetFont, &TBenchText::SetFont);
    p.Property("Height", TypeInfoExtended(), &TBenchText::GetHeight, &TBenchText::SetHeight);
    p.Property("Left", TypeInfoExtended(), &TBenchText::GetLeft, &TBenchText::SetLeft);
    p.Property("Lines", ClassTypeInfo<TStrings>(), &TBenchText::GetLines, &TBenchText::SetLines);
    p.Property("Top", TypeInfoExtended(), &TBenchText::GetTop, &TBenchText::SetTop);
    p.Property("Width", TypeInfoExtended(), &TBenchText::GetWidth, &TBenchText::SetWidth);
  });
}

constexpr int PageCount = 20;
constexpr int ControlsPerPage = 250;
constexpr int ComponentCount = PageCount * ControlsPerPage;

inline void Prepare()
{
  static const bool done = [] {
    InitReportProjectUnits();
    RunRegistrationProcs("*");
    RegisterClass(TBenchText::StaticClass());
    return true;
  }();
  (void)done;
}

// Adds the pages to `owner` (a report or the project manager).
inline void AddPages(TDedaProjectItem* owner)
{
  for (int p = 0; p < PageCount; ++p) {
    auto* page = new TDedaPage(owner);
    page->SetName("Page" + std::to_string(p + 1));
    page->SetParent(owner);
    TBenchText* previous = nullptr;
    for (int i = 0; i < ControlsPerPage; ++i) {
      auto* text = new TBenchText(page);
      text->SetName("Text" + std::to_string(i + 1));
      text->SetParent(page);
      text->SetLeft(0.25 * (i % 20));
      text->SetTop(0.2 * i);
      text->SetWidth(1.5);
      text->SetHeight(0.2);
      text->Caption = "Amount " + std::to_string(i);
      text->Font.SetName("Helvetica");
      text->Font.SetSize(9 + i % 4);
      text->Lines->Add("first line of " + std::to_string(i));
      text->Lines->Add("second line");
      text->Buddy = previous;
      previous = text;
    }
  }
}

}  // namespace ampwise::bench
