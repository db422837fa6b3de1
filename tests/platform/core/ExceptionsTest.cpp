#include "platform/core/Exceptions.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace ampwise {
namespace {

TEST(Exceptions, TreeAndMessages)
{
  try {
    throw EZeroDivide("Floating point division by zero");
  } catch (const EMathError& e) {
    EXPECT_EQ(e.Message(), "Floating point division by zero");
  }
  EXPECT_THROW(Abort(), EAbort);
  EXPECT_THROW(throw EFOpenError("x"), Exception);
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace ampwise
