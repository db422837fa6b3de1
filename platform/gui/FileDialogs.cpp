#include "platform/gui/FileDialogs.h"

#include <unistd.h>

#include <climits>

namespace ampwise {

namespace {

bool StartInCurrent = false;

std::string CurrentDirectory()
{
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

void TOpenDialog::SetStartInCurrentDirectory(bool value) { StartInCurrent = value; }

bool TOpenDialog::StartInCurrentDirectory() { return StartInCurrent; }

bool TOpenDialog::Execute()
{
  TFileDialogRequest request;
  request.Kind = FKind;
  request.Title = FTitle;
  request.Filter = FFilter;
  request.FilterIndex = FFilterIndex;
  request.InitialDir = FInitialDir.empty() && StartInCurrent ? CurrentDirectory() : FInitialDir;
  request.FileName = FFileName;
  request.DefaultExt = FDefaultExt;
  request.Options = FOptions;
  if (!FileDialogService().Execute(request))
    return false;
  FFileName = request.FileName;
  FFilterIndex = request.FilterIndex;
  return true;
}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner) { FKind = TFileDialogRequest::fdSave; }

}  // namespace ampwise
