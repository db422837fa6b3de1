// The program the rich-text window check drives: a form "Rich text" with a button bar over a
// rich-text component. At start it writes the layout (the buttons' rectangles in the form's client
// area, and the table picker's grid origin and cell size) to FOLDER/layout.txt; Ctrl+Q writes the
// text (FOLDER/dump.rtf), the zoom (FOLDER/zoom.txt) and the selection (FOLDER/selection.txt:
// start and length) and ends the program with status 0.
#include <cstdio>
#include <fstream>
#include <string>

#include "ButtonBar.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WPPrTab1.h"
#include "richtext/editor/WPRich.h"

using namespace ampwise;

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  TApplication application(argc, argv);
  application.SetTitle("Rich text");

  auto* form = application.CreateForm<TForm>();
  form->SetCaption("Rich text");
  form->SetBounds(40, 40, 640, 420);
  form->SetKeyPreview(true);

  auto* bar = new TButtonBar(form);
  bar->SetParent(form);
  bar->SetAlign(alTop);
  bar->AddIcon("TableButton", "Table", 0x800, 1);
  bar->AddIcon("BoldButton", "Bold", 0x100, 2);
  bar->AddIcon("SelectAllButton", "All", 0x300, 4);
  bar->AddIcon("FindButton", "Find", 0x300, 6);
  bar->AddIcon("ReplaceButton", "Replace", 0x300, 7);
  bar->AddIcon("ZoomInButton", "Zoom+", 0x500, 5);

  auto* rich = new TWPRichText(form);
  rich->SetParent(form);
  rich->SetAlign(alClient);
  TWPEditOptions options = rich->GetEditOptions();
  options.Include(wpAutoDetectHyperlinks);
  options.Include(wpAutoInsertRow);
  rich->SetEditOptions(options);
  rich->GetHeader()->StoreOptions.Include(soWordHyperLinkFormat);
  rich->SetToolBar(bar);
  form->SetActiveControl(rich);

  {
    std::string layout;
    for (TSpeedButton* button : bar->Buttons())
      layout += "button " + button->Name() + " " + std::to_string(bar->Left() + button->Left()) + " " +
                std::to_string(bar->Top() + button->Top()) + " " + std::to_string(button->Width()) + " " +
                std::to_string(button->Height()) + "\n";
    TWPTableSelect* picker = CreateComponent<TWPTableSelect>(form);
    const TPoint grid{picker->Panel2->Left() + picker->PaintBox1->Left(),
                      picker->Panel2->Top() + picker->PaintBox1->Top()};
    layout += "grid " + std::to_string(grid.X) + " " + std::to_string(grid.Y) + " " +
              std::to_string(picker->CellSize()) + "\n";
    picker->Free();
    WriteFile(folder + "/layout.txt", layout);
  }

  form->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState shift) {
    if (key != 'Q' || !shift.Contains(ssCtrl))
      return;
    key = 0;
    WriteFile(folder + "/dump.rtf", rich->GetAsString());
    WriteFile(folder + "/zoom.txt", std::to_string(rich->GetZooming()) + "\n");
    WriteFile(folder + "/selection.txt",
              std::to_string(rich->GetSelStart()) + " " + std::to_string(rich->GetSelLength()) + "\n");
    application.Terminate();
  };

  application.Run();
  return 0;
}
