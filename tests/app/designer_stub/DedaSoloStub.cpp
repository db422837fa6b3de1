// A stand-in for the report designer library: it records every call in the file named by
// DEDA_STUB_LOG, returns the bytes of the file named by DEDA_STUB_IMAGE as the saved project (not
// saved when unset), and calls the save callback from DesignerShow when DEDA_STUB_CALLBACK is set.
// Built once whole and once without DesignerShow (DEDA_STUB_NO_SHOW).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "report/project/RpDedaDesigner.h"

namespace {

void* Project = nullptr;
TDedaSaveCallback Save = nullptr;
std::string Image;
std::string Saved;

void Log(const std::string& line)
{
  if (const char* path = std::getenv("DEDA_STUB_LOG")) {
    std::ofstream out(path, std::ios::app);
    out << line << "\n";
  }
}

std::string ReadFile(const char* path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void DedaCreate(void* reserved, uint64_t)
{
  Log(std::string("DedaCreate ") + (reserved ? "arg" : "nil"));
}

__attribute__((visibility("default"))) void DesignerCreate(void* project, TDedaSaveCallback save,
                                                           TDedaSaveCallback saveAs)
{
  Project = project;
  Save = save;
  Log(std::string("DesignerCreate ") + (project ? "project" : "nil") + (save ? " save" : " nil") +
      (saveAs ? " saveAs" : " nil"));
}

__attribute__((visibility("default"))) void DesignerLoad(const void* image, int32_t size)
{
  Image.assign(static_cast<const char*>(image), static_cast<size_t>(size));
  Log(std::string("DesignerLoad ") + (size > 0 ? "image" : "empty"));
}

#ifndef DEDA_STUB_NO_SHOW
__attribute__((visibility("default"))) void DesignerShow()
{
  Log("DesignerShow");
  if (std::getenv("DEDA_STUB_CALLBACK") && Save) {
    const char* path = std::getenv("DEDA_STUB_IMAGE");
    const std::string bytes = path ? ReadFile(path) : Image;
    Save(bytes.data(), static_cast<int32_t>(bytes.size()), Project);
  }
}
#endif

__attribute__((visibility("default"))) int32_t DesignerSave(void** image, int32_t* size)
{
  Log("DesignerSave");
  const char* path = std::getenv("DEDA_STUB_IMAGE");
  if (!path)
    return 0;
  Saved = ReadFile(path);
  *image = Saved.data();
  *size = static_cast<int32_t>(Saved.size());
  return 1;
}

__attribute__((visibility("default"))) void DesignerFree() { Log("DesignerFree"); }

__attribute__((visibility("default"))) void DedaFree() { Log("DedaFree"); }

}  // extern "C"
