// Program entry: the application object, the three forms and the message loop.
#include "app/InfoFormUnit.h"
#include "app/StartUp.h"
#include "app/SumoraFormUnit.h"
#include "app/VorlageOeffnenFormUnit.h"
#include "platform/core/SaveFile.h"
#include "platform/graphics/PrinterBackendCups.h"
#include "platform/gui/Application.h"
#include "report/output/RpForms.h"
#include "report/project/RpDeda.h"

#include <QWidget>

int main(int argc, char** argv)
{
  using namespace ampwise;
  // A save past the file size limit is reported ("File too large") instead of ending the program.
  IgnoreFileSizeSignal();
  // The command line is not read: Qt gets the program's name only.
  char* programName = argc > 0 ? argv[0] : const_cast<char*>("ampwise");
  char* qtArgv[] = {programName, nullptr};
  int qtArgc = 1;
  TApplication application(qtArgc, qtArgv);
  application.SetTitle(AppTitle);
  UseCupsPrinterBackend();
  // Reports show their status and preview windows; the designer library gets the main window.
  InstallReportWindows();
  InstallReportScripts();

  auto* mainForm = application.CreateForm<TSumoraForm>();
  mainForm->VorlageOeffnenForm = application.CreateForm<TVorlageOeffnenForm>();
  mainForm->InfoForm = application.CreateForm<TInfoForm>();
  DesignerWindowHandleProc = [mainForm]() -> uint64_t {
    return mainForm->Widget() ? static_cast<uint64_t>(mainForm->Widget()->winId()) : 0;
  };
  try {
    application.Run();
  } catch (...) {
    application.HandleException(nullptr);
  }
  return 0;
}
