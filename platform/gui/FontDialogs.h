// The font dialog: a service with a Qt dialog and a scripted double, asked for a font that it
// starts with and changes when confirmed.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/graphics/Graphics.h"

namespace ampwise {

// One run of the font dialog. `Font` (not owned) is the font shown at the start and, when the
// dialog is confirmed, the font chosen. A name of one blank or a size of 0 stands for no face (no
// size) chosen, going in and coming out.
struct TFontDialogRequest {
  TFont* Font = nullptr;
  // Offer the fonts the printer can print.
  bool PrinterFonts = false;
  // Start without a face (a size) chosen, as for a selection whose faces (sizes) vary.
  bool NoFaceSelection = false;
  bool NoSizeSelection = false;
};

class IFontDialogService {
public:
  virtual ~IFontDialogService() = default;
  // Shows the dialog; true with the request's font changed when confirmed, false (the font
  // unchanged) when cancelled or without a font.
  virtual bool Execute(TFontDialogRequest& request) = 0;
};

// The current service (a cancelling stand-in until the application object installs Qt's); the
// setter returns the previous one, nullptr reinstates the stand-in. Not owned.
IFontDialogService& FontDialogService();
IFontDialogService* SetFontDialogService(IFontDialogService* service);
IFontDialogService& QtFontDialogService();

// Installs itself while alive, records every request and answers from a queue (cancel when empty).
class TScriptedFontDialog : public IFontDialogService {
public:
  // What a dialog was shown with.
  struct Record {
    AnsiString Name;
    int Size = 0;
    TFontStyles Style = 0;
    TColor Color = 0;
    bool PrinterFonts = false;
    bool NoFaceSelection = false;
    bool NoSizeSelection = false;
  };

  TScriptedFontDialog();
  ~TScriptedFontDialog() override;
  TScriptedFontDialog(const TScriptedFontDialog&) = delete;
  TScriptedFontDialog& operator=(const TScriptedFontDialog&) = delete;

  // The next dialog hands its font to `choose` (to change it as a user would) and is confirmed.
  void Answer(std::function<void(TFont& font)> choose) { FReplies.push_back(std::move(choose)); }
  void Cancel() { FReplies.push_back(nullptr); }
  const std::vector<Record>& Shown() const { return FShown; }

  bool Execute(TFontDialogRequest& request) override;

private:
  IFontDialogService* FPrevious;
  std::deque<std::function<void(TFont&)>> FReplies;
  std::vector<Record> FShown;
};

}  // namespace ampwise
