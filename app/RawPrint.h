// TRawPrint: text sent to a printer as it is, as a raw print job (label and receipt printers that
// take their own control codes). Failures are reported through OnError, never raised.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Classes.h"
#include "platform/graphics/PrinterBackend.h"

namespace ampwise {

// Called with the failure's text; a handler may change the text.
using TError = std::function<void(TObject* sender, AnsiString& errorMessage)>;

class TRawPrint : public TComponent {
  AMPWISE_CLASS(TRawPrint)

  // DeviceName starts as the printer backend's default printer ("" when there is none).
  explicit TRawPrint(TComponent* owner);
  ~TRawPrint() override;

  AnsiString DeviceName;
  AnsiString JobName = "RawPrint";
  TError OnError;

  // Opens DeviceName and starts a document named JobName with its first page. False when a
  // document is open already (the open one is left as it is) or the printer refuses.
  bool OpenDevice();
  // Ends the open page and starts the next; true and nothing happens while no document is open.
  bool NewPage();
  // Passes the text's bytes; false (without an event) while no document is open, and false when the
  // printer takes fewer bytes than given.
  bool WriteString(const AnsiString& text);
  // Ends the page and the document and closes the printer; true while no document is open.
  bool CloseDevice();
  // The print dialog (print-to-file offered); a confirmed choice becomes DeviceName.
  bool SelectPrinter();

  bool DeviceOpen() const { return FDeviceOpen; }
  bool PageOpen() const { return FPageOpen; }

private:
  void ReportError(AnsiString message);
  void ReportBackendError();

  std::unique_ptr<TRawPrinter> FPrinter;
  bool FDeviceOpen = false;
  bool FPageOpen = false;
};

}  // namespace ampwise
