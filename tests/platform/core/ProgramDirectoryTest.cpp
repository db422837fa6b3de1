/*
 * Checks that the program directory is the absolute folder of the running executable without a
 * trailing slash, and that a test override replaces it until it is reset.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

TEST(ProgramDirectory, FolderOfTheRunningProgramAndTheTestOverride)
{
  const std::string folder = ProgramDirectory();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_NE(folder.back(), '/');
  char self[4096];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string exe(self, static_cast<size_t>(n));
  EXPECT_EQ(exe.substr(0, exe.rfind('/')), folder);

  SetProgramDirectoryForTesting("/opt/fixed \xC3\xA9");
  EXPECT_EQ(ProgramDirectory(), "/opt/fixed \xC3\xA9");
  ResetProgramDirectory();
  EXPECT_EQ(ProgramDirectory(), folder);
}

}  // namespace
}  // namespace ampwise
