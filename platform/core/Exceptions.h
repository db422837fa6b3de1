// The program's one exception tree, rooted at Exception.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ampwise {

// Base of every failure the program raises. The message is UTF-8 text meant only for display;
// an 8-bit code-page text put into a message is converted first (see MessageText).
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  ~Exception() override = default;

  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

#define AMPWISE_EXCEPTION(Name, Base)                     \
  class Name : public Base {                              \
  public:                                                 \
    using Base::Base;                                     \
  }

AMPWISE_EXCEPTION(EConvertError, Exception);
AMPWISE_EXCEPTION(EMathError, Exception);
AMPWISE_EXCEPTION(EZeroDivide, EMathError);
AMPWISE_EXCEPTION(EInvalidOp, EMathError);
AMPWISE_EXCEPTION(EOverflow, EMathError);
AMPWISE_EXCEPTION(EUnderflow, EMathError);
AMPWISE_EXCEPTION(EIntError, Exception);
AMPWISE_EXCEPTION(EDivByZero, EIntError);
AMPWISE_EXCEPTION(ERangeError, EIntError);
AMPWISE_EXCEPTION(EIntOverflow, EIntError);
AMPWISE_EXCEPTION(EAbort, Exception);  // the silent abort: never shown
AMPWISE_EXCEPTION(EStreamError, Exception);
AMPWISE_EXCEPTION(EReadError, EStreamError);
AMPWISE_EXCEPTION(EWriteError, EStreamError);
AMPWISE_EXCEPTION(EFOpenError, EStreamError);
AMPWISE_EXCEPTION(EFCreateError, EStreamError);
AMPWISE_EXCEPTION(EInvalidCast, Exception);
AMPWISE_EXCEPTION(EAccessViolation, Exception);
AMPWISE_EXCEPTION(EOutOfMemory, Exception);
AMPWISE_EXCEPTION(EListError, Exception);
AMPWISE_EXCEPTION(EStringListError, Exception);
AMPWISE_EXCEPTION(EComponentError, Exception);
AMPWISE_EXCEPTION(EPropertyError, Exception);
AMPWISE_EXCEPTION(EClassNotFound, Exception);
AMPWISE_EXCEPTION(EInvalidGraphic, Exception);
AMPWISE_EXCEPTION(EInvalidOperation, Exception);
AMPWISE_EXCEPTION(EPrinter, Exception);
AMPWISE_EXCEPTION(EOSError, Exception);

// Raises EAbort: leaves the current operation without a message.
[[noreturn]] void Abort();

// A code-page text (a cell or field text) as UTF-8, for putting into a message. Paths are native
// bytes already and go in unchanged.
std::string MessageText(std::string_view ansiText);

// The English text of a system error number (strerror_l under the "C" locale).
std::string SystemErrorText(int error);

}  // namespace ampwise
