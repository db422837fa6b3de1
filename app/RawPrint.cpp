/*
 * Sends text unchanged to a printer as one document at a time. OpenDevice starts the document and
 * its first page, WriteString and NewPage fill it, and CloseDevice ends it. FDeviceOpen and
 * FPageOpen record how far that sequence has come, and the methods check them before they touch
 * FPrinter.
 */
#include "app/RawPrint.h"

#include "platform/core/ComponentStream.h"
#include "platform/core/Hooks.h"
#include "platform/core/PrintDialogRequests.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

TClass TRawPrint::StaticClass()
{
  return DefineClass<TRawPrint, TComponent>("TRawPrint", [](TPropertyBuilder<TRawPrint>& p) {
    p.Property("DeviceName", TypeInfoAnsiString(), &TRawPrint::DeviceName, &TRawPrint::DeviceName);
    StoreEmptyText(p.Property("JobName", TypeInfoAnsiString(), &TRawPrint::JobName, &TRawPrint::JobName).Info());
    p.Property("OnError", TypeInfoMethod(), &TRawPrint::OnError, &TRawPrint::OnError);
  });
}

TRawPrint::TRawPrint(TComponent* owner) : TComponent(owner), DeviceName(PrinterBackend().DefaultPrinter()) {}

TRawPrint::~TRawPrint()
{
  // Ending the document here can still call OnError, so the handler must be usable while this
  // object is being destroyed.
  if (FDeviceOpen)
    CloseDevice();
}

void TRawPrint::ReportError(AnsiString message)
{
  if (OnError)
    OnError(this, message);
}

void TRawPrint::ReportBackendError() { ReportError(PrinterBackend().LastError()); }

bool TRawPrint::OpenDevice()
{
  // A second document would lose the first one's handle and its data; the open one is kept.
  if (FDeviceOpen) {
    ReportError("The printer device is already open.");
    return false;
  }
  std::unique_ptr<TRawPrinter> printer = PrinterBackend().OpenRawPrinter(DeviceName);
  if (!printer) {
    ReportBackendError();
    return false;
  }
  if (!printer->StartDoc(JobName)) {
    // Reported before Close, so that the text is the one StartDoc left.
    ReportBackendError();
    printer->Close();
    return false;
  }
  FPrinter = std::move(printer);
  FDeviceOpen = true;
  // If the first page fails, the result is false but the document stays open and still needs
  // CloseDevice.
  return NewPage();
}

bool TRawPrint::NewPage()
{
  if (!FDeviceOpen)
    return true;
  // A page that fails to end is reported, yet the next one is started all the same.
  if (FPageOpen && !FPrinter->EndPage())
    ReportBackendError();
  FPageOpen = FPrinter->StartPage();
  if (!FPageOpen)
    ReportBackendError();
  return FPageOpen;
}

bool TRawPrint::WriteString(const AnsiString& text)
{
  if (!FDeviceOpen)
    return false;
  size_t written = 0;
  if (!FPrinter->Write(text, written)) {
    ReportBackendError();
    return false;
  }
  // A short write counts as a failure: 60 bytes taken of 100 gives "Only 60 of 100 bytes...".
  if (written < text.size()) {
    ReportError(Format("Only %d of %d bytes were written to the printer.",
                       {static_cast<int64_t>(written), static_cast<int64_t>(text.size())}));
    return false;
  }
  return true;
}

bool TRawPrint::CloseDevice()
{
  if (!FDeviceOpen)
    return true;
  if (FPageOpen && !FPrinter->EndPage())
    ReportBackendError();
  // Cleared before EndDoc, so that a repeated call does not end the page twice.
  FPageOpen = false;
  if (!FPrinter->EndDoc()) {
    ReportBackendError();
    return false;
  }
  if (!FPrinter->Close()) {
    ReportBackendError();
    return false;
  }
  FPrinter.reset();
  FDeviceOpen = false;
  return true;
}

bool TRawPrint::SelectPrinter()
{
  TPrintDialogRequest request;
  request.PrinterName = DeviceName;
  request.PrintToFileEnabled = true;
  if (!ExecutePrintDialog(request))
    return false;
  // Takes effect at the next OpenDevice; a document already open stays on its printer.
  DeviceName = request.PrinterName;
  return true;
}

}  // namespace ampwise
