#include "platform/core/Exceptions.h"

#include "platform/core/Locale.h"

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

// Code-page texts put into a message are converted from the locale's code page to UTF-8.
TEST(Exceptions, MessageTextFromCodePage)
{
  {
    TLocaleGuard german("de_DE");
    EXPECT_EQ(MessageText("g\xFCltige Flie\xDFkommazahl"), "g\xC3\xBCltige Flie\xC3\x9Fkommazahl");
  }
  TLocaleGuard russian("ru_RU");
  EXPECT_EQ(MessageText("\xC6"), "\xD0\x96");
}

}  // namespace
}  // namespace ampwise
