// Fixtures of the report system tests: a recording printer, a private temporary folder as TMPDIR,
// reports of numbered text pages, and snapshot replays for comparing what two runs produced.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/TempFolder.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpForms.h"
#include "report/output/RpSystem.h"
#include "report/render/RenderFixtures.h"

namespace ampwise::test {

// The texts a snapshot's pages show, one entry per page ("page 1|line").
inline std::vector<std::string> PageTexts(TStream& stream)
{
  TRecordingRender render;
  std::vector<std::string> pages;
  render.OnDecodeImage = nullptr;
  const int64_t position = stream.Position();
  stream.SetPosition(0);
  render.RenderStream(&stream);
  stream.SetPosition(position);
  std::string page;
  for (const std::string& line : render.Log) {
    if (line.rfind("PageBegin", 0) == 0)
      page.clear();
    if (line.rfind("LeftText ", 0) == 0 || line.rfind("BlockText ", 0) == 0) {
      const size_t start = line.find(' ') + 1;
      page += (page.empty() ? "" : "|") + line.substr(start, line.find(' ', start) - start);
    }
    if (line.rfind("PageEnd", 0) == 0)
      pages.push_back(page);
  }
  return pages;
}

inline std::vector<std::string> PageTexts(const std::string& bytes)
{
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return PageTexts(stream);
}

inline std::string StreamBytes(TStream& stream)
{
  const int64_t position = stream.Position();
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  if (!bytes.empty())
    stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(position);
  return bytes;
}

// The files of a folder whose names start with "RV" and end with ".tmp".
inline std::vector<std::string> TempSnapshots(const std::string& folder)
{
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("RV", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
      found.push_back(name);
  }
  return found;
}

// Runs `act` from the message loop once `ready` holds (checked every 20 ms, for at most 20 s).
inline void WhenReady(std::function<bool()> ready, std::function<void()> act)
{
  auto* timer = new QTimer();
  auto* started = new QElapsedTimer();
  started->start();
  QObject::connect(timer, &QTimer::timeout, [timer, started, ready = std::move(ready), act = std::move(act)] {
    if (!ready() && started->elapsed() < 20000)
      return;
    timer->stop();
    timer->deleteLater();
    delete started;
    act();
  });
  timer->start(20);
}

class SystemTest : public testing::Test {
protected:
  explicit SystemTest(int maxCopies = 99) : FGuard(std::make_unique<TRecordingPrinterBackend>())
  {
    Backend = static_cast<TRecordingPrinterBackend*>(&PrinterBackend());
    TRecordedPrinter laser;
    laser.Name = "Laser";
    laser.MaxCopies = maxCopies;
    Backend->AddPrinter(laser);
    Backend->SetDefaultPrinter("Laser");
    FreeGlobalDevice();
    const char* old = std::getenv("TMPDIR");
    FOldTmpDir = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", Temp.Path().c_str(), 1);
    FPreviousKit = ReportWindowKit();
    SetReportWindowKit(nullptr);
  }
  ~SystemTest() override
  {
    SetReportWindowKit(FPreviousKit);
    FreeGlobalDevice();
    if (FOldTmpDir)
      ::setenv("TMPDIR", FOldTmpDir->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  void SetMaxCopies(int value)
  {
    Backend->FindPrinter("Laser")->MaxCopies = value;
    FreeGlobalDevice();
  }

  // The system prints `pages` pages, each one line "page <n>"; `onPage` runs after each page's text.
  void PrintPages(TRvSystem& system, int pages, std::function<void(TBaseReport&, int)> onPage = {})
  {
    system.OnPrint = [pages, onPage](TObject* sender) {
      auto& report = *static_cast<TBaseReport*>(sender);
      for (int page = 1; page <= pages; ++page) {
        report.PrintLn("page" + std::to_string(page));
        if (onPage)
          onPage(report, page);
        if (page < pages)
          report.NewPage();
      }
    };
  }

  // A system without windows: no setup, no status, no preview (unless a test installs handlers).
  std::unique_ptr<TRvSystem> MakeSystem(int pages = 3)
  {
    auto system = std::make_unique<TRvSystem>(nullptr);
    system->SystemSetups &= ~ssAllowSetup;
    PrintPages(*system, pages);
    return system;
  }

  TTempFolder Temp;
  TPrinterBackendGuard FGuard;
  TRecordingPrinterBackend* Backend;

private:
  std::optional<std::string> FOldTmpDir;
  TReportWindowKit* FPreviousKit = nullptr;
};

// With the report windows installed.
class SystemWindowsTest : public SystemTest {
protected:
  SystemWindowsTest() { InstallReportWindows(); }
};

}  // namespace ampwise::test
