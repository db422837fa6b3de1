// The report engine's definitions: its component base, exception and translation procedure, named
// kernel objects, the shading blend, default-charset resolution and the paper-size table.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/KernelObjects.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/PrinterBackend.h"

namespace ampwise {

// The engine's fixed version text: release number and build label.
constexpr const char* RpVersionText = "1.0 (Linux)";

// Page orientation; poDefault leaves the printer's own.
enum TOrientation : uint8_t { poPortrait, poLandScape, poDefault };
// Two-sided printing: simplex, turned on the long (vertical) or the short (horizontal) edge.
enum TDuplex : uint8_t { dupSimplex, dupVertical, dupHorizontal };

// Base of the engine's components. `Version` is published but never streamed, and assigning it
// keeps the fixed text.
class TRpComponent : public TComponent {
  AMPWISE_CLASS(TRpComponent)

  explicit TRpComponent(TComponent* owner);

  const AnsiString& Version() const { return FVersion; }
  void SetVersion(const AnsiString&) {}

private:
  AnsiString FVersion;
};

// The output side's errors; the message is already translated.
AMPWISE_EXCEPTION(EReportPrinter, Exception);

// Raises EReportPrinter with `message` as it stands (callers translate it first).
[[noreturn]] void RaiseReportError(const AnsiString& message);

// The translation procedure every user-visible text of the engine passes through before it is
// shown or raised. Assigned once at start-up, before any report runs; DefaultTranslate keeps texts.
using TTranslateProc = std::function<void(const AnsiString& text, AnsiString& result)>;
extern TTranslateProc TranslateProc;
void DefaultTranslate(const AnsiString& text, AnsiString& result);
// `text` through TranslateProc.
AnsiString Translate(const AnsiString& text);

// Carries a second string as the object of a string-list entry.
class TRPStringObject : public TObject {
public:
  explicit TRPStringObject(AnsiString value) : Value(std::move(value)) {}
  AnsiString ClassName() const override { return "TRPStringObject"; }
  AnsiString Value;
};

// Put in front of every kernel-object name below; nothing in the program assigns it.
extern AnsiString ObjectNamePrefix;

// Named objects of the data communication: each opens the object of ObjectNamePrefix + name or,
// failing that, creates it; 0 (or nullptr) is the only failure report. A new event is not
// signalled, a new mutex not owned, a new mapping zero-filled; an existing mapping keeps its size.
THandle CreateNamedEvent(const AnsiString& name);        // auto-reset when created
THandle CreateNamedManualEvent(const AnsiString& name);  // manual-reset when created
THandle CreateNamedMutex(const AnsiString& name);
// Size 0 only opens: there is no new mapping of size 0.
THandle CreateNamedFileMap(const AnsiString& name, uint32_t size);
// A read/write view of the whole mapping, or nullptr.
void* MapFileView(THandle mapping);
bool CloseNamedEvent(THandle event);
bool CloseNamedMutex(THandle mutex);
// Unmaps the view (when not nullptr), then closes the mapping.
void CloseFileMap(THandle mapping, void* view);

// `color` lightened towards white: `percent` (clamped to 100) of the colour, the rest white.
TColor ShadeToColor(TColor color, uint8_t percent);

// DEFAULT_CHARSET resolved through the locale object's LCID, then its ANSI code page; every other
// charset is returned as it is.
uint8_t ResolveDefaultCharset(uint8_t charset);
// The charset of the locale object's ANSI code page; DEFAULT_CHARSET for 1252 and unknown pages.
uint8_t CodePageCharset();

// The paper-size table of the devices and report pages.
using TPaperSizeNameRec = TPaperSizeEntry;
inline const TPaperSizeNameRec (&TPaperSizeName)[PaperSizeCount] = PaperSizeTable();

}  // namespace ampwise
