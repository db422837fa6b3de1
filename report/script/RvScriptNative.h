// Native functions: the registry of module name -> function name -> function, linking a module's
// fixup slots to it, and the call object through which a native function reads its argument words
// and gives its result.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"
#include "report/project/RvClass.h"
#include "report/script/RvScriptMemory.h"

namespace ampwise {

class TRCPUModule;
class TRCPURunner;

// The arguments of one native call. Words are kept in the order the byte code appended them; the
// readers take the function's parameters from the first on (the word appended last), each value in
// whole words: bytes and 16-bit values in one word, double and currency in two, extended in three,
// strings and objects as handles, `var` parameters as checked script addresses.
class TDedaNativeCall {
public:
  // `epoch` is the module storage's (see ScriptStorageEpoch) when the runner last took its views of
  // script memory; `resultBytes`, when given, are the result slot's bytes as the caller found them
  // then, used while storage stays where it was.
  TDedaNativeCall(TRCPURunner& runner, const uint32_t* words, int count, uint8_t resultKind, uint32_t resultSlot,
                  uint8_t* resultBytes = nullptr, uint64_t epoch = ScriptStorageEpoch())
      : FRunner(runner),
        FWords(words),
        FCount(count),
        FNext(count - 1),
        FResultKind(resultKind),
        FResultSlot(resultSlot),
        FResultBytes(resultBytes),
        FEpoch(epoch)
  {
  }

  int Count() const { return FCount; }
  uint32_t WordAt(int index) const { return FWords[index]; }
  // Raises "Native argument count %d for %d" unless exactly `count` words were passed. A native
  // that neither calls it nor reads every word raises the same after it returns.
  void Expect(int count)
  {
    if (count != FCount) [[unlikely]]
      FailCount(count);
    FChecked = true;
  }
  // Whether the words were checked by Expect or all read.
  bool Checked() const { return FChecked || FNext < 0; }
  // Words read so far.
  int Consumed() const { return FCount - 1 - FNext; }

  uint32_t Word()
  {
    if (FNext < 0) [[unlikely]]
      FailCount(FCount + 1);
    return FWords[FNext--];
  }
  int32_t Int() { return static_cast<int32_t>(Word()); }
  uint8_t Byte() { return static_cast<uint8_t>(Word()); }
  uint16_t Word16() { return static_cast<uint16_t>(Word()); }
  double Double();
  int64_t Currency();
  long double Extended();
  AnsiString String();
  // The text of a string argument in place, not copied: valid only until a script string is made
  // or released, so only for natives that do neither while they read it.
  std::string_view Text() { return ScriptStringText(Word()); }
  TObject* Object();
  // The address of a `var` parameter: `size` bytes of script memory, checked.
  uint8_t* Var(int32_t size);

  void SetResult(int64_t value) { FIntResult = value; }
  void SetResult(long double value)
  {
    FFloatResult = value;
    FHasFloat = true;
  }
  // The string result, into the hidden result slot (only for a string result). The text may be
  // one that Text() gave.
  void SetStringResult(std::string_view value);

  int64_t IntResult() const { return FIntResult; }
  long double FloatResult() const { return FHasFloat ? FFloatResult : 0.0L; }
  TRCPURunner& Runner() { return FRunner; }

private:
  // `size` writable bytes at a script address, the runner's views taken again first when the
  // native moved module storage (it ran other scripts or reloaded modules).
  uint8_t* ScriptBytes(uint32_t address, uint32_t size);
  // "Native argument count %d for %d": the words passed, the words the native takes.
  [[noreturn]] void FailCount(int wanted) const;

  TRCPURunner& FRunner;
  const uint32_t* FWords;
  int FCount;
  int FNext;
  uint8_t FResultKind;
  uint32_t FResultSlot;
  uint8_t* FResultBytes;
  uint64_t FEpoch;
  bool FChecked = false;
  // Set with the floating result: a call whose result is an integer never touches the x87 value
  // (clearing it costs an 80-bit store on every call).
  bool FHasFloat = false;
  int64_t FIntResult = 0;
  long double FFloatResult;
};

// Registers `code` under the upper-cased name within the upper-cased module name; the first
// registration of a name wins.
void RegisterNative(TDedaNativeFunction code, const AnsiString& name, const AnsiString& moduleName);
// Removes the name; a module left without names goes too. Unknown names change nothing.
void UnregisterNative(const AnsiString& name, const AnsiString& moduleName);
// Fills every fixup slot of the module whose name is registered under the module's name.
void LinkModule(TDedaModule* module);
// Registers every row of the native function table, in table order.
void RegisterNativeTable();
// The function of a filled slot (index + 1); nil for 0 and unknown values.
TDedaNativeFunction NativeOfSlot(uint32_t slot);
// Whether the registry knows the module name (ignoring case).
bool NativeModuleRegistered(const AnsiString& moduleName);

}  // namespace ampwise
