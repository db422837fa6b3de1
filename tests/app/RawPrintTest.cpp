/*
 * Checks TRawPrint, a component that sends bytes to a printer unaltered, against two substitute
 * printing systems. A guard installs the back end first, because the default printer gives a new
 * component its DeviceName. Open, write, page and close calls then run through that back end,
 * while failures come back as false plus a text through OnError, which the fixtures gather in
 * FErrors. The recording back end shows bytes, page counts and injected faults; the CUPS one shows
 * the order of the API calls.
 */
#include "app/RawPrint.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/TypInfo.h"
#include "platform/graphics/PrinterBackendCups.h"
#include "platform/graphics/PrinterBackendFakeCups.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "platform/gui/ScriptedServices.h"

namespace ampwise {
namespace {

class RawPrint : public testing::Test {
protected:
  RawPrint() : FGuard(std::make_unique<TRecordingPrinterBackend>())
  {
    // The cast holds because FGuard, set up in the initialiser list, has already put the recording
    // back end where PrinterBackend() finds it.
    FBackend = static_cast<TRecordingPrinterBackend*>(&PrinterBackend());
    TRecordedPrinter label;
    label.Name = "Label";
    FBackend->AddPrinter(label);
    FBackend->SetDefaultPrinter("Label");
  }

  // A component whose errors are collected in FErrors.
  std::unique_ptr<TRawPrint> Make()
  {
    auto raw = std::make_unique<TRawPrint>(nullptr);
    // The handler captures the fixture, so a component must not outlive it; in these tests the
    // component is a local of the test body and goes first.
    raw->OnError = [this](TObject*, AnsiString& message) { FErrors.push_back(message); };
    return raw;
  }

  TPrinterBackendGuard FGuard;
  TRecordingPrinterBackend* FBackend;
  std::vector<AnsiString> FErrors;
};

TEST_F(RawPrint, PropertiesAndDefaults)
{
  auto raw = Make();
  EXPECT_EQ(raw->DeviceName, "Label");
  EXPECT_EQ(raw->JobName, "RawPrint");
  EXPECT_NE(GetPropInfo(raw.get(), "OnError"), nullptr);
  SetStrProp(raw.get(), GetPropInfo(raw.get(), "JobName"), "Labels");
  EXPECT_EQ(raw->JobName, "Labels");
  // With no default printer a newly made component starts with an empty DeviceName.
  FBackend->SetDefaultPrinter("");
  EXPECT_EQ(TRawPrint(nullptr).DeviceName, "");
}

TEST_F(RawPrint, JobBytesArePassedExactly)
{
  auto raw = Make();
  // On a closed device writing returns false but reports nothing, while NewPage and CloseDevice
  // count as done; no job comes of these calls.
  EXPECT_FALSE(raw->WriteString("early"));
  EXPECT_TRUE(raw->NewPage());
  EXPECT_TRUE(raw->CloseDevice());
  EXPECT_TRUE(FErrors.empty());
  EXPECT_TRUE(FBackend->RawJobs().empty());

  // The length is given because the bytes hold a NUL, at which a plain literal would end: ESC, @,
  // NUL, N, CR, LF and two high bytes make 8.
  const std::string bytes("\x1b@\x00N\r\n\xff\x80", 8);
  ASSERT_TRUE(raw->OpenDevice());
  EXPECT_TRUE(raw->PageOpen());
  EXPECT_TRUE(raw->WriteString(bytes));
  EXPECT_TRUE(raw->NewPage());
  EXPECT_TRUE(raw->WriteString("second"));
  EXPECT_TRUE(raw->CloseDevice());
  EXPECT_FALSE(raw->DeviceOpen());
  ASSERT_TRUE(raw->OpenDevice());  // again, after a close: no error
  raw.reset();                     // destruction closes the open document
  EXPECT_TRUE(FErrors.empty());
  ASSERT_EQ(FBackend->RawJobs().size(), 2u);
  const TRecordedRawJob& job = FBackend->RawJobs()[0];
  EXPECT_EQ(job.Printer, "Label");
  EXPECT_EQ(job.DocumentName, "RawPrint");
  EXPECT_EQ(job.Bytes, bytes + "second");
  // OpenDevice starts page 1, NewPage ends it and starts page 2, CloseDevice ends page 2: two
  // starts, two ends.
  EXPECT_EQ(job.PagesStarted, 2);
  EXPECT_EQ(job.PagesEnded, 2);
  EXPECT_TRUE(job.Ended);
  EXPECT_TRUE(FBackend->RawJobs()[1].Ended);
}

TEST_F(RawPrint, FailuresReachOnError)
{
  auto raw = Make();
  raw->DeviceName = "Nowhere";
  EXPECT_FALSE(raw->OpenDevice());
  EXPECT_EQ(FErrors, std::vector<AnsiString>{InvalidPrinterNameText});

  FErrors.clear();
  raw->DeviceName = "Label";
  // FailNext hits one call of the named step, so the same OpenDevice succeeds when tried again.
  FBackend->FailNext(TPrinterStep::StartDoc, "spooler busy");
  EXPECT_FALSE(raw->OpenDevice());
  EXPECT_FALSE(raw->DeviceOpen());
  ASSERT_TRUE(raw->OpenDevice());
  FBackend->FailNext(TPrinterStep::EndPage, "page jam");  // reported; the new page still starts
  EXPECT_TRUE(raw->NewPage());
  FBackend->FailNext(TPrinterStep::Write, "offline");
  EXPECT_FALSE(raw->WriteString("x"));
  FBackend->FailNext(TPrinterStep::EndDoc, "cannot finish");
  // A failed end of document leaves the device open, so the caller can close again; the second try
  // works.
  EXPECT_FALSE(raw->CloseDevice());
  EXPECT_TRUE(raw->DeviceOpen());
  EXPECT_TRUE(raw->CloseDevice());
  EXPECT_EQ(FErrors, (std::vector<AnsiString>{"spooler busy", "page jam", "offline", "cannot finish"}));

  // Without a handler failures pass silently.
  raw->OnError = nullptr;
  raw->DeviceName = "Nowhere";
  EXPECT_FALSE(raw->OpenDevice());
}

TEST_F(RawPrint, SecondOpenKeepsTheFirstDocument)
{
  auto raw = Make();
  ASSERT_TRUE(raw->OpenDevice());
  EXPECT_TRUE(raw->WriteString("first "));
  EXPECT_FALSE(raw->OpenDevice());
  EXPECT_EQ(FErrors, std::vector<AnsiString>{"The printer device is already open."});
  EXPECT_TRUE(raw->WriteString("still first"));
  EXPECT_TRUE(raw->CloseDevice());
  ASSERT_EQ(FBackend->RawJobs().size(), 1u);
  EXPECT_EQ(FBackend->RawJobs()[0].Bytes, "first still first");
  EXPECT_TRUE(FBackend->RawJobs()[0].Ended);
}

TEST_F(RawPrint, ShortWriteIsAFailure)
{
  auto raw = Make();
  ASSERT_TRUE(raw->OpenDevice());
  // The back end takes 3 of the 5 bytes. They stay in the job and the rest is not sent again, so
  // the next write gives "hel" plus "!".
  FBackend->ShortWriteNext(3);
  EXPECT_FALSE(raw->WriteString("hello"));
  EXPECT_EQ(FErrors, std::vector<AnsiString>{"Only 3 of 5 bytes were written to the printer."});
  EXPECT_TRUE(raw->WriteString("!"));
  EXPECT_TRUE(raw->CloseDevice());
  EXPECT_EQ(FBackend->RawJobs()[0].Bytes, "hel!");
}

TEST_F(RawPrint, SelectPrinterThroughThePrintDialog)
{
  auto raw = Make();
  TScriptedPrintDialog dialog;
  dialog.Cancel();
  EXPECT_FALSE(raw->SelectPrinter());
  EXPECT_EQ(raw->DeviceName, "Label");
  dialog.Answer("Office");
  EXPECT_TRUE(raw->SelectPrinter());
  EXPECT_EQ(raw->DeviceName, "Office");
  ASSERT_EQ(dialog.Shown().size(), 2u);
  EXPECT_TRUE(dialog.Shown()[0].PrintToFileEnabled);
  EXPECT_EQ(dialog.Shown()[0].PrinterName, "Label");
}

class RawPrintCups : public testing::Test {
protected:
  // FApi is declared before FGuard and so is ready when the back end is built from it.
  RawPrintCups() : FApi(fakecups::Api()), FGuard(CreateCupsPrinterBackend(FApi)) { fakecups::Reset(); }

  TCupsApi FApi;
  TPrinterBackendGuard FGuard;
  std::vector<AnsiString> FErrors;
};

TEST_F(RawPrintCups, RawJobCalls)
{
  TRawPrint raw(nullptr);
  EXPECT_EQ(raw.DeviceName, "Office");
  raw.OnError = [this](TObject*, AnsiString& message) { FErrors.push_back(message); };
  const std::string bytes("^XA\x00^FDx^XZ", 11);
  ASSERT_TRUE(raw.OpenDevice());
  EXPECT_TRUE(raw.WriteString(bytes));
  EXPECT_TRUE(raw.NewPage());  // pages send nothing
  EXPECT_TRUE(raw.CloseDevice());
  EXPECT_TRUE(FErrors.empty());
  const fakecups::TState& state = fakecups::State();
  EXPECT_EQ(state.Calls, (std::vector<std::string>{"CreateJob", "StartDocument", "WriteRequestData", "FinishDocument"}));
  EXPECT_EQ(state.JobPrinter, "Office");
  EXPECT_EQ(state.JobTitle, "RawPrint");
  EXPECT_EQ(state.Document, "RawPrint");
  EXPECT_EQ(state.Format, CUPS_FORMAT_RAW);
  EXPECT_EQ(state.Data, bytes);
}

TEST_F(RawPrintCups, EachFailingCallReachesOnError)
{
  for (const char* call : {"CreateJob", "StartDocument", "WriteRequestData", "FinishDocument"}) {
    SCOPED_TRACE(call);
    fakecups::Reset();
    fakecups::State().FailAt = call;
    FErrors.clear();
    TRawPrint raw(nullptr);
    raw.OnError = [this](TObject*, AnsiString& message) { FErrors.push_back(message); };
    // The chain stops at the first step that returns false, which keeps the error count at one.
    bool ok = raw.OpenDevice() && raw.WriteString("data") && raw.CloseDevice();
    EXPECT_FALSE(ok);
    ASSERT_EQ(FErrors.size(), 1u);
    EXPECT_EQ(FErrors[0], std::string("fake spooler: ") + call + " failed");
    // Done before raw is destroyed: destruction closes a document still open, and that must not
    // run into the same failure.
    fakecups::State().FailAt.clear();
  }
}

}  // namespace
}  // namespace ampwise
