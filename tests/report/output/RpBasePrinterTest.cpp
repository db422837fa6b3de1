/*
 * Checks how a report's printer settings behave without a printer, with two recorded printers, and
 * for preview and snapshot output. The fixture installs a recording backend, and the global device
 * is freed whenever the set of printers changes, because a device made earlier would not show the
 * new ones. Tests therefore call AddPrinters before they create the report that is to see the
 * printers. Settings are then read back through the report's getters and, where a device exists,
 * from its DEVMODE.
 */
#include <gtest/gtest.h>

#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpBase.h"
#include "report/output/RpBaseTestReport.h"
#include "report/output/RpFiler.h"

namespace ampwise {
namespace {

using test::TTestReport;

class RpBasePrinter : public testing::Test {
protected:
  // FGuard is initialised before the body runs, so PrinterBackend() already answers with the
  // recording backend and the cast holds. FBackend does not own it.
  RpBasePrinter() : FGuard(std::make_unique<TRecordingPrinterBackend>())
  {
    FBackend = static_cast<TRecordingPrinterBackend*>(&PrinterBackend());
    FreeGlobalDevice();
  }
  // The body runs before the members are destroyed, so the device goes while its backend is still
  // installed.
  ~RpBasePrinter() override { FreeGlobalDevice(); }

  void AddPrinters()
  {
    // The order counts: Office gets index 0 and Label Writer index 1, which the tests rely on.
    TRecordedPrinter office;
    office.Name = "Office";
    office.Duplex = true;
    office.Collate = true;
    FBackend->AddPrinter(office);
    TRecordedPrinter label;
    label.Name = "Label Writer";
    FBackend->AddPrinter(label);
    FBackend->SetDefaultPrinter("Office");
    FreeGlobalDevice();
  }

  TPrinterBackendGuard FGuard;
  TRecordingPrinterBackend* FBackend;
};

TEST_F(RpBasePrinter, WithoutPrintersSettingsAreStoredOnly)
{
  TTestReport report;
  ASSERT_TRUE(report.NoPrinters());
  report.SetUnits(unMM);
  EXPECT_TRUE(report.SetPaperSize(9, 210, 297));
  EXPECT_DOUBLE_EQ(report.GetPageWidth(), 210);
  EXPECT_DOUBLE_EQ(report.GetPageHeight(), 297);
  // A zero width keeps the stored one, here 210.
  EXPECT_TRUE(report.SetPaperSize(9, 0, 297));
  EXPECT_DOUBLE_EQ(report.GetPageWidth(), 210);
  EXPECT_DOUBLE_EQ(report.GetPageHeight(), 297);

  EXPECT_EQ(report.GetPrinterIndex(), -1);
  // -2 is ignored, with printers as well as without.
  report.SetPrinterIndex(-2);
  EXPECT_EQ(report.GetPrinterIndex(), -1);
  report.SetCopies(0);
  EXPECT_EQ(report.Copies(), 0);
  // Unlike paper size and copies, the output name is not kept without a printer.
  report.SetOutputName("out.prn");
  EXPECT_EQ(report.OutputName(), "");
  EXPECT_EQ(report.GetDevMode(), nullptr);
  EXPECT_FALSE(report.SelectPrinter("Office"));
}

TEST_F(RpBasePrinter, WithPrintersSettingsReachTheDevice)
{
  AddPrinters();
  TTestReport report;
  ASSERT_FALSE(report.NoPrinters());
  EXPECT_EQ(report.GetPrinterIndex(), 0);

  // 8.5 x 11 inches become 2159 x 2794 tenths of a millimetre.
  EXPECT_TRUE(report.SetPaperSize(0, 8.5, 11.0));
  ASSERT_NE(report.GetDevMode(), nullptr);
  // Paper code 0 with explicit measures selects the user-defined size.
  EXPECT_EQ(report.GetDevMode()->dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(report.GetDevMode()->dmPaperWidth, 2159);
  EXPECT_EQ(report.GetDevMode()->dmPaperLength, 2794);

  int16_t copies = report.GetDevMode()->dmCopies;
  report.SetCopies(0);
  EXPECT_EQ(report.Copies(), 0);
  EXPECT_EQ(report.GetDevMode()->dmCopies, copies);  // the device is not told
  report.SetCopies(3);
  EXPECT_EQ(report.GetDevMode()->dmCopies, 3);

  report.SetDuplex(dupVertical);
  EXPECT_EQ(report.GetDuplex(), dupVertical);
  report.SetCollate(true);
  EXPECT_TRUE(report.GetCollate());

  EXPECT_TRUE(report.SelectPrinter("label writer"));  // the looser match
  EXPECT_EQ(report.GetPrinterIndex(), 1);
  EXPECT_EQ(report.GetDeviceName(), "Label Writer");
  report.SetPrinterIndex(-2);
  EXPECT_EQ(report.GetPrinterIndex(), 1);
  report.SetPrinterIndex(0);
  EXPECT_EQ(report.GetPrinterIndex(), 0);
  EXPECT_FALSE(report.SelectPrinter("Nothing like it"));

  report.SetOutputName("out.prn");
  EXPECT_EQ(report.OutputName(), "out.prn");

  // Printer changes are refused during a run.
  report.BeginReport();
  EXPECT_THROW(report.SetPrinterIndex(1), EReportPrinter);
  EXPECT_THROW(report.SetPaperSize(9, 0, 0), EReportPrinter);
  EXPECT_THROW(report.SetOutputName("x"), EReportPrinter);
  // Refused even though Office, at index 0, is the current printer already.
  EXPECT_THROW(report.SelectPrinter("Office"), EReportPrinter);
  report.EndReport();
}

TEST_F(RpBasePrinter, DeviceNamesByOutputKind)
{
  TTestReport preview;
  preview.Kind = 1;
  EXPECT_EQ(preview.GetDeviceName(), "Preview");
  EXPECT_EQ(preview.GetDriverName(), "Preview");
  EXPECT_EQ(preview.GetPort(), "Screen");
  // The snapshot writer answers with the printer device's names, also without a printer.
  TRvNDRWriter writer(nullptr);
  EXPECT_EQ(writer.GetDeviceName(), "");
  AddPrinters();
  // A new writer, since AddPrinters has freed the device that was in use before.
  TRvNDRWriter withPrinter(nullptr);
  EXPECT_EQ(withPrinter.GetDeviceName(), "Office");
}

}  // namespace
}  // namespace ampwise
