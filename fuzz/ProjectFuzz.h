// Set-up shared by the fuzz targets that load report projects.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/core/SysUtils.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvUnits.h"
#include "tests/support/DedaTestClasses.h"

namespace ampwise::fuzz {

// Every report class and the test classes registered; blocks capped at 1 MB.
inline void RegisterProjectClasses()
{
  InitReportProjectUnits();
  RunRegistrationProcs("*");
  test::RegisterDedaTestClasses();
  MaxBlockSize = 1 << 20;
}

// An empty folder under the temporary directory as the program's folder: no module file beside the
// program.
inline void UseEmptyProgramFolder(const char* name)
{
  const std::string folder = (std::filesystem::temp_directory_path() / name).string();
  std::filesystem::create_directories(folder);
  SetProgramDirectoryForTesting(folder);
}

// FUZZ_VERBOSE=1 tells how an input ended.
inline void Verbose(const std::exception& e)
{
  if (std::getenv("FUZZ_VERBOSE"))
    std::fprintf(stderr, "%s\n", e.what());
}

}  // namespace ampwise::fuzz
