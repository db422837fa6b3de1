/*
 * Runs a module's byte code on a private stack that grows downwards. Run starts or resumes a run,
 * Loop executes instructions until FEnd is set, and the parameter cells are then copied back to
 * the caller's variables. Script addresses are 32-bit numbers, a region number above
 * ScriptRegionShift and an offset below it, resolved through FViews, so the views must be
 * refreshed when a block behind them moves. Operators such as Binary pop the addresses of their
 * operands, not the values, and leave the destination's address on the stack. Opcode 140 moves the
 * whole state into the caller's slot, from which a later Run continues.
 */
#include "report/script/RvScriptCPU.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/project/RpUtils.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
#include "report/script/RvScriptNative.h"

namespace ampwise {
namespace {

// Holds the largest cell value, a 10-byte extended, in whole 4-byte words; a string or component
// handle uses the first 4 bytes.
constexpr uint32_t CellSize = 12;

[[noreturn]] void Fail(const AnsiString& text)
{
  RaiseReportError(Translate(text));
}

[[noreturn]] void FailCode(int64_t position)
{
  RaiseReportError(Format(Translate("Invalid code position %d"), {position}));
}

[[noreturn]] void FailModule(int64_t number)
{
  RaiseReportError(Format(Translate("Invalid module reference %d"), {number}));
}

// Raises for results that the host arithmetic delivers silently as NaN or infinity. Division looks
// at the operands first, because callers pass a placeholder of 0 when b is 0: 0/0 is an invalid
// operation, 5/0 a division by zero. A NaN or infinity that was already in an operand may pass
// through.
long double CheckedExtended(long double result, long double a, long double b, bool division)
{
  if (division && b == 0) {
    if (a == 0 || std::isnan(a))
      throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  if (std::isnan(result) && !std::isnan(a) && !std::isnan(b))
    throw EInvalidOp("Invalid floating point operation");
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b))
    throw EOverflow("Floating point overflow");
  return result;
}

// A 128-bit quotient rounded to the nearest integer, ties to even; EInvalidOp beyond 64 bits.
int64_t RoundedQuotient(__int128 numerator, __int128 denominator)
{
  if (denominator == 0)
    throw EZeroDivide("Floating point division by zero");
  // With a positive denominator the sign of the remainder alone tells on which side of the
  // truncated quotient the exact value lies.
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  __int128 quotient = numerator / denominator;
  __int128 remainder = numerator % denominator;
  // Division truncates towards zero, so a negative remainder rounds downwards. For -35000 / 10000
  // the quotient is -3 and the remainder -5000: a tie on an odd quotient, giving -4. For -25000
  // the quotient -2 is even and stays.
  if (remainder < 0) {
    remainder = -remainder;
    const __int128 twice = remainder * 2;
    if (twice > denominator || (twice == denominator && (quotient & 1)))
      --quotient;
  } else {
    const __int128 twice = remainder * 2;
    if (twice > denominator || (twice == denominator && (quotient & 1)))
      ++quotient;
  }
  if (quotient > std::numeric_limits<int64_t>::max() || quotient < std::numeric_limits<int64_t>::min())
    throw EInvalidOp("Invalid floating point operation");
  return static_cast<int64_t>(quotient);
}

// Narrows a currency result, counted in 1/10000 units, to its 64-bit storage. Callers compute in
// 128 bits, so the exact value arrives here and the range can be tested after the operation.
int64_t CheckedCurrency(__int128 value)
{
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
    throw EInvalidOp("Invalid floating point operation");
  return static_cast<int64_t>(value);
}

// A floating value rounded to the nearest 64-bit integer, ties to even.
int64_t RoundToInt64(long double value)
{
  if (std::isnan(value))
    throw EInvalidOp("Invalid floating point operation");
  const long double rounded = std::nearbyintl(value);
  // 2^63 itself does not fit and is refused, while -2^63 does. Infinities end here too; NaN had to
  // be caught before, since it fails both comparisons.
  if (rounded >= 9223372036854775808.0L || rounded < -9223372036854775808.0L)
    throw EInvalidOp("Invalid floating point operation");
  return static_cast<int64_t>(rounded);
}

// Raises when a finite value is too large for a float, such as 1e39. Infinity and NaN are passed
// on, and values too small for a float lose precision or become 0 without an error.
float ToFloat(long double value)
{
  const float result = static_cast<float>(value);
  if (std::isinf(result) && std::isfinite(value))
    throw EOverflow("Floating point overflow");
  return result;
}

// The same rule as ToFloat for the range of a double: only a finite value that turns infinite
// raises.
double ToDouble(long double value)
{
  const double result = static_cast<double>(value);
  if (std::isinf(result) && std::isfinite(value))
    throw EOverflow("Floating point overflow");
  return result;
}

// Copies the bytes instead of casting the pointer, as script addresses need not be aligned for T.
// The caller has to make sure that sizeof(T) bytes are there.
template <class T>
T LoadAs(const uint8_t* bytes)
{
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

template <class T>
void StoreAs(uint8_t* bytes, T value)
{
  std::memcpy(bytes, &value, sizeof(T));
}

}  // namespace

TRCPUSuspendState::~TRCPUSuspendState()
{
  // A state that is never resumed still holds the strings of its parameter cells.
  for (const TScriptParamCell& cell : Params) {
    if (cell.Param.Kind == TDedaModuleParam::TKind::String && cell.Offset + 4 <= Cells.size())
      ReleaseScriptString(LoadWord(Cells.data() + cell.Offset));
  }
}

// ---- run ---------------------------------------------------------------------------------------

void TRCPURunner::Run(TRCPUModule* module, std::vector<TDedaModuleParam> params,
                      std::unique_ptr<TDedaSuspendState>& slot)
{
  // A suspend state of another kind of runner cannot be resumed. It is destroyed before the error,
  // so the caller's slot is empty afterwards.
  if (slot && !dynamic_cast<TRCPUSuspendState*>(slot.get())) {
    slot.reset();
    Fail("Invalid suspend state");
  }
  try {
    // Inside: a resumed run that cannot enter its module still releases the strings it holds.
    if (slot) {
      // The slot is emptied before the run goes on, so that a filled slot after Loop means one
      // thing only: the run was suspended again. On this path `module` and `params` are not used;
      // the state brings its own, and the variables its parameters point to must still exist.
      std::unique_ptr<TDedaSuspendState> owned = std::move(slot);
      Resume(static_cast<TRCPUSuspendState&>(*owned));
    } else {
      Start(module, params);
    }
    Loop(slot);
  } catch (...) {
    // Values reached before the error still go to the caller. WriteBack reads the cells, so it has
    // to come before ReleaseCells.
    WriteBack();
    ReleaseCells();
    throw;
  }
  // After a suspension this does nothing: opcode 140 has already written back and moved the
  // parameters into the state, which now owns the cells and their strings.
  WriteBack();
  if (!slot)
    ReleaseCells();
}

// Sets up a fresh run: an empty stack, the fixed regions, one cell for each parameter that can be
// changed, then the arguments and a return address that ends the run. Components are pushed as
// handles; the other kinds are pushed as addresses of their cells.
void TRCPURunner::Start(TRCPUModule* module, std::vector<TDedaModuleParam>& params)
{
  FFlag = 0;
  FStackSize = module->StackSize();
  FStackPointer = FFramePointer = FStackSize;
  // Zero-filled: a run never reads what an earlier run left on the stack.
  FStack.assign(static_cast<size_t>(FStackSize), 0);
  FRegions.clear();
  // The order is fixed. A region's number is its index plus one, so the stack is 1 and the cells
  // are 2, as StackAddress and the pushes below write them. Number 0 is never given out, which
  // leaves address 0 free to mean null.
  FRegions.push_back({TScriptRegion::TKind::Stack, 0});
  FRegions.push_back({TScriptRegion::TKind::Cells, 0});
  FKept.clear();
  // FViews must match FRegions entry by entry before SetCurrentModule, because RegionOf appends to
  // both.
  RefreshViews();
  SetCurrentModule(module);
  SetPosition(module->EntryPosition());
  FParams.clear();
  FCells.clear();
  // Cells first, all of them, so that the block no longer moves.
  for (const TDedaModuleParam& param : params) {
    if (param.Kind == TDedaModuleParam::TKind::Component)
      continue;
    FParams.push_back({param, static_cast<uint32_t>(FCells.size())});
    FCells.resize(FCells.size() + CellSize, 0);
  }
  // A cell's offset shares its word with the region number, so the block may not outgrow the
  // offset bits.
  if (FCells.size() > ScriptOffsetMask)
    Fail("Too many parameters");
  // Growing the cells may have moved their block, and the view taken above would still point to
  // the old one.
  RefreshViews();
  // Index into FParams, which has no entry for components; the `continue` in that case keeps the
  // two lists in step.
  size_t cell = 0;
  for (const TDedaModuleParam& param : params) {
    switch (param.Kind) {
    case TDedaModuleParam::TKind::Component:
      Push(ScriptObjectHandle(param.Component));
      continue;
    case TDedaModuleParam::TKind::ComponentRef:
      StoreWord(FCells.data() + FParams[cell].Offset, ScriptObjectHandle(*param.ComponentRef));
      break;
    case TDedaModuleParam::TKind::String:
      StoreWord(FCells.data() + FParams[cell].Offset, NewScriptString(*param.String));
      break;
    case TDedaModuleParam::TKind::Extended:
      StoreExtended(FCells.data() + FParams[cell].Offset, *param.Extended);
      break;
    }
    Push(2u << ScriptRegionShift | FParams[cell].Offset);
    ++cell;
  }
  // Stand for the module handle and position that a call pushes. The outermost return reads the
  // position as -1 and ends the run instead of jumping.
  Push(0xFFFFFFFFu);
  Push(0xFFFFFFFFu);
}

// Takes over a suspended run. The parameters are moved before the module is looked up, so if that
// lookup raises, Run still finds them and releases their strings. The views come before
// SetCurrentModule, and the module before SetPosition, which checks against its code size.
void TRCPURunner::Resume(TRCPUSuspendState& state)
{
  FStackPointer = state.StackPointer;
  FFramePointer = state.FramePointer;
  FStack = std::move(state.Stack);
  FStackSize = static_cast<int32_t>(FStack.size());
  FFlag = state.Flag;
  FRegions = std::move(state.Regions);
  FCells = std::move(state.Cells);
  FParams = std::move(state.Params);
  // The strings now belong to FParams; with an empty list the state's destructor cannot release
  // them a second time.
  state.Params.clear();
  FKept = std::move(state.Kept);
  RefreshViews();
  SetCurrentModule(ModuleOfHandle(state.Module));
  SetPosition(state.Position);
}

void TRCPURunner::Loop(std::unique_ptr<TDedaSuspendState>& slot)
{
  FEnd = false;
  // Argument words collected for a native call are not part of the suspend state, so each entry
  // begins with none.
  FArgumentCount = 0;
  if (FastPath) {
    if (StepLimit)
      LoopDecoded<true>(slot);
    else
      LoopDecoded<false>(slot);
    return;
  }
  while (!FEnd) {
    // A StepLimit of 0 means no limit. The test comes before the instruction: with FSteps at 0 and
    // a limit of 100, a hundred instructions run and the next one raises.
    if (StepLimit && FSteps >= StepLimit)
      Fail("Step limit reached");
    ++FSteps;
    Step(slot);
  }
}

// Copies the cells into the variables the parameters point to. With an empty FParams it does
// nothing, so it can be called again after a suspension or release.
void TRCPURunner::WriteBack()
{
  for (const TScriptParamCell& cell : FParams) {
    const uint8_t* bytes = FCells.data() + cell.Offset;
    switch (cell.Param.Kind) {
    // A handle whose object is not a TDedaComponent stores null in the caller's variable.
    case TDedaModuleParam::TKind::ComponentRef:
      *cell.Param.ComponentRef = dynamic_cast<TDedaComponent*>(ScriptObjectOf(LoadWord(bytes)));
      break;
    case TDedaModuleParam::TKind::String: {
      const uint32_t handle = LoadWord(bytes);
      try {
        *cell.Param.String = ScriptStringText(handle);
      } catch (const Exception&) {
        // A forged handle leaves the field as it was.
      }
      break;
    }
    case TDedaModuleParam::TKind::Extended:
      *cell.Param.Extended = LoadExtended(bytes);
      break;
    case TDedaModuleParam::TKind::Component:
      break;
    }
  }
}

// Gives up the string references held by the cells and then the run's memory. Clearing FParams
// makes a second call harmless to the reference counts.
void TRCPURunner::ReleaseCells()
{
  for (const TScriptParamCell& cell : FParams) {
    if (cell.Param.Kind == TDedaModuleParam::TKind::String)
      ReleaseScriptString(LoadWord(FCells.data() + cell.Offset));
  }
  FParams.clear();
  FCells.clear();
  FKept.clear();
  FKept.shrink_to_fit();
  // The kept block saves an allocation on the next run; Start fills it with zeros either way.
  if (KeepStack)
    return;
  FStack.clear();
  FStack.shrink_to_fit();
}

// ---- stack -------------------------------------------------------------------------------------

void TRCPURunner::Reserve(uint32_t n)
{
  // Computed in 64 bits, so that a large count from the code cannot wrap around and pass the test.
  // The stack grows towards 0, which makes a negative result the overflow.
  if (static_cast<int64_t>(FStackPointer) - n < 0)
    Fail("Stack Overflow");
  FStackPointer -= static_cast<int32_t>(n);
}

// The counterpart of Reserve. A stack pointer equal to FStackSize is the empty stack and still
// valid.
void TRCPURunner::Drop(uint32_t n)
{
  if (static_cast<int64_t>(FStackPointer) + n > FStackSize)
    Fail("Stack Underflow");
  FStackPointer += static_cast<int32_t>(n);
}

void TRCPURunner::Push(uint32_t value)
{
  Reserve(4);
  StoreWord(FStack.data() + FStackPointer, value);
}

uint32_t TRCPURunner::Pop()
{
  // Both ends are tested because a return loads the stack pointer from the frame pointer, and that
  // value was itself read from the stack.
  if (FStackPointer < 0 || FStackPointer + 4 > FStackSize)
    Fail("Stack Underflow");
  const uint32_t value = LoadWord(FStack.data() + FStackPointer);
  FStackPointer += 4;
  return value;
}

// An offset equal to FStackSize is accepted, since it is the top of an empty stack; the address
// can be formed although no byte lies there.
uint32_t TRCPURunner::StackAddress(int64_t offset)
{
  if (offset < 0 || offset > FStackSize)
    Fail("Invalid address mode");
  return 1u << ScriptRegionShift | static_cast<uint32_t>(offset);
}

// ---- code --------------------------------------------------------------------------------------

uint8_t TRCPURunner::FetchByte()
{
  if (FPosition < 0 || FPosition >= FCodeSize)
    FailCode(FPosition);
  return FCode[FPosition++];
}

// Reads an unsigned number of one to four bytes, high byte first, whose first byte tells the
// length: below 0x80 it is the value, below 0xC0 it gives 6 bits and one byte follows, below 0xE0
// 5 bits and two bytes, otherwise 5 bits and three bytes. Thus 0x81 0x02 is 1 * 256 + 2 = 258, and
// the largest value has 29 bits.
uint32_t TRCPURunner::FetchVarInt()
{
  const uint32_t first = FetchByte();
  if (first < 0x80)
    return first;
  int following;
  uint32_t value;
  if (first < 0xC0) {
    value = first & 0x3F;
    following = 1;
  } else if (first < 0xE0) {
    value = first & 0x1F;
    following = 2;
  } else {
    value = first & 0x1F;
    following = 3;
  }
  for (int i = 0; i < following; ++i)
    value = value << 8 | FetchByte();
  return value;
}

// A signed distance in zigzag form, where the sign sits in the lowest bit, so that short backward
// jumps also fit in one byte.
int32_t TRCPURunner::FetchDisplacement()
{
  return ZigZagDecode(static_cast<int32_t>(FetchVarInt()));
}

uint32_t TRCPURunner::Fetch32()
{
  if (FPosition < 0 || FPosition + 4 > FCodeSize)
    FailCode(FPosition);
  const uint32_t value = LoadWord(FCode + FPosition);
  FPosition += 4;
  return value;
}

// Decodes an operand address. The top two bits of the first byte choose the base: frame pointer,
// stack pointer, the module's own data, or the data of an imported module. The low six bits are
// the value, and 63 announces a longer one. So 0x88 is offset 8 in the own data, and 0x05 is
// zigzag 5, three bytes below the frame pointer. Stack-relative addresses count from the stack
// pointer of this moment, so callers must decode before they push or pop.
uint32_t TRCPURunner::FetchAddress()
{
  const uint8_t first = FetchByte();
  const int mode = first >> 6;
  uint32_t value = first & 63;
  if (value == 63)
    value = FetchVarInt();
  switch (mode) {
  case 0:
    return StackAddress(static_cast<int64_t>(FFramePointer) + ZigZagDecode(static_cast<int32_t>(value)));
  case 1:
    return StackAddress(static_cast<int64_t>(FStackPointer) + ZigZagDecode(static_cast<int32_t>(value)));
  case 2:
    // A larger offset would spill into the region bits and name another region.
    if (value > ScriptOffsetMask)
      Fail("Invalid address mode");
    return FDataRegion << ScriptRegionShift | value;
  default: {
    // Here the first value is the import number, and the offset follows as a number of its own.
    TRCPUModule* module = Import(value);
    const uint32_t offset = FetchVarInt();
    if (offset > ScriptOffsetMask)
      Fail("Invalid address mode");
    return RegionOf(TScriptRegion::TKind::Data, module->Handle()) << ScriptRegionShift | offset;
  }
  }
}

// The target has to be an existing byte; the end of the code is refused as well. It is checked
// against the current module, so SetCurrentModule goes first when both change.
void TRCPURunner::SetPosition(int64_t position)
{
  if (position < 0 || position >= FCodeSize)
    FailCode(position);
  FPosition = static_cast<int32_t>(position);
}

// Caches the module's code pointer and size for the fetch methods. FPosition still belongs to the
// former module until the caller sets it, and AfterNative renews the pointers when storage has
// moved.
void TRCPURunner::SetCurrentModule(TRCPUModule* module)
{
  module->CheckRunnable();
  FModule = module;
  FModuleHandle = module->Handle();
  FDataRegion = RegionOf(TScriptRegion::TKind::Data, FModuleHandle);
  const std::vector<uint8_t>& code = std::as_const(*module).Code();
  FCode = code.data();
  FCodeSize = static_cast<int64_t>(code.size());
}

// Return addresses and suspend states hold handles rather than pointers, so a module freed in the
// meantime raises here.
TRCPUModule* TRCPURunner::ModuleOfHandle(uint32_t handle)
{
  TRCPUModule* module = ScriptModuleOf(handle);
  if (!module)
    FailModule(static_cast<int32_t>(handle));
  return module;
}

TRCPUModule* TRCPURunner::Import(uint32_t number)
{
  // Limited before the conversion to int, where a larger number could turn negative.
  TRCPUModule* module = FModule->ImportModule(static_cast<int>(std::min<uint32_t>(number, 0x7FFFFFFF)));
  if (!module)
    FailModule(number);
  module->CheckRunnable();
  return module;
}

// ---- memory ------------------------------------------------------------------------------------

uint32_t TRCPURunner::RegionOf(TScriptRegion::TKind kind, uint32_t module)
{
  // The first two regions are reached by their fixed numbers and are not searched. The same kind
  // and module yields the same number throughout a run, so addresses already stored in script
  // memory stay valid.
  for (size_t i = 2; i < FRegions.size(); ++i) {
    if (FRegions[i].Kind == kind && FRegions[i].Module == module)
      return static_cast<uint32_t>(i) + 1;
  }
  // The highest number handed out is 255: with 254 entries one more still fits, with 255 none.
  if (FRegions.size() >= 255)
    Fail("Too many modules in one run");
  FRegions.push_back({kind, module});
  FViews.push_back(ViewOf(FRegions.back()));
  return static_cast<uint32_t>(FRegions.size());
}

// Gives the current memory block of a region and whether scripts may write to it: stack, cells and
// module data yes, code and kept bytes no. The pointer holds only until the block is moved or
// freed.
TRCPURunner::TView TRCPURunner::ViewOf(const TScriptRegion& region)
{
  switch (region.Kind) {
  case TScriptRegion::TKind::Stack:
    return {FStack.data(), FStack.size(), true};
  case TScriptRegion::TKind::Cells:
    return {FCells.data(), FCells.size(), true};
  case TScriptRegion::TKind::Kept:
    return {FKept.data(), FKept.size(), false};
  default:
    break;
  }
  TRCPUModule* module = ScriptModuleOf(region.Module);
  if (!module)
    return {};  // a freed module: every access fails
  if (region.Kind == TScriptRegion::TKind::Data)
    return {module->GetData(), static_cast<uint64_t>(module->DataSize()), true};
  const std::vector<uint8_t>& code = std::as_const(*module).Code();
  return {const_cast<uint8_t*>(code.data()), code.size(), false};
}

void TRCPURunner::RefreshViews()
{
  FViews.resize(FRegions.size());
  for (size_t i = 0; i < FRegions.size(); ++i)
    FViews[i] = ViewOf(FRegions[i]);
}

void TRCPURunner::FailAddress()
{
  Fail("Invalid address mode");
}

// Copies bytes into storage that lasts until the run ends and returns their script address. Since
// addresses are offsets, earlier ones survive when the block grows. The source must not lie in
// FKept itself, as the insertion may move it.
uint32_t TRCPURunner::KeepReadOnly(std::span<const uint8_t> bytes)
{
  if (FRegions.size() < 2)
    Fail("Invalid address mode");  // no run
  if (FKept.size() + bytes.size() > ScriptOffsetMask)
    Fail("Out of script memory");
  const uint32_t region = RegionOf(TScriptRegion::TKind::Kept, 0);
  const auto offset = static_cast<uint32_t>(FKept.size());
  FKept.insert(FKept.end(), bytes.begin(), bytes.end());
  // The insertion may have moved the block and has changed its size; no other view is affected.
  FViews[region - 1] = ViewOf(FRegions[region - 1]);
  return region << ScriptRegionShift | offset;
}

uint32_t TRCPURunner::LoadWordAt(const uint8_t* bytes)
{
  return LoadWord(bytes);
}

void TRCPURunner::Store32(uint32_t address, uint32_t value)
{
  StoreWord(Access(address, 4, true), value);
}

const AnsiString& TRCPURunner::StringAt(uint32_t address)
{
  return ScriptStringText(Load32(address));
}

// Makes a string slot share the source's string. Pass releaseOld as false for a slot that holds no
// valid handle yet, because its old bytes would be taken for one.
void TRCPURunner::AssignString(uint32_t destination, uint32_t sourceHandle, bool releaseOld)
{
  if (sourceHandle != 0)
    ScriptStringText(sourceHandle);  // raises for a forged or stale handle
  uint8_t* slot = Access(destination, 4, true);
  // The new reference is added before the old one is released. Assigning a string to itself would
  // otherwise drop its last reference first.
  AddScriptStringRef(sourceHandle);
  if (releaseOld)
    ReleaseScriptString(LoadWord(slot));
  StoreWord(slot, sourceHandle);
}

void TRCPURunner::StoreNewString(uint32_t destination, const AnsiString& text, bool releaseOld)
{
  // The slot is checked before the string is created, so a bad address leaves no string behind
  // without an owner. The old string is released last, as `text` may refer to it.
  uint8_t* slot = Access(destination, 4, true);
  const uint32_t handle = NewScriptString(text);
  if (releaseOld)
    ReleaseScriptString(LoadWord(slot));
  StoreWord(slot, handle);
}

// Both ranges are checked before a byte is written, and they may overlap. With a length of 0 the
// addresses are not checked at all.
void TRCPURunner::Copy(uint32_t from, uint32_t to, uint32_t n)
{
  if (n == 0)
    return;
  const uint8_t* source = Access(from, n, false);
  uint8_t* target = Access(to, n, true);
  std::memmove(target, source, n);
}

// Appends a by-value argument with its last word first, the incomplete end padded with zeros. Ten
// bytes become three words: bytes 8 and 9 with padding, then bytes 4 to 7, then 0 to 3. It does
// not test for room; the caller has to.
void TRCPURunner::AppendValueWords(const uint8_t* bytes, uint32_t n)
{
  const uint32_t whole = n / 4;
  if (n % 4) {
    uint8_t tail[4] = {};
    std::memcpy(tail, bytes + whole * 4, n % 4);
    FArguments[static_cast<size_t>(FArgumentCount++)] = LoadWord(tail);
  }
  for (uint32_t i = whole; i-- > 0;)
    FArguments[static_cast<size_t>(FArgumentCount++)] = LoadWord(bytes + 4 * i);
}

void TRCPURunner::AppendArgument(uint32_t word)
{
  if (FArgumentCount >= MaxNativeWords)
    Fail("Too many native arguments");
  FArguments[static_cast<size_t>(FArgumentCount++)] = word;
}

// Calls the native function whose slot lies at slotOffset in the current code, with the argument
// words collected so far. A result kind above 13 discards the words and makes no call.
void TRCPURunner::CallNative(uint8_t kind, uint32_t resultPointer, uint32_t slotOffset, bool hasResult)
{
  if (hasResult && kind > 13) {
    FArgumentCount = 0;
    return;
  }
  const uint32_t slot = LoadWord(FCode + slotOffset);
  TDedaNativeFunction function = NativeOfSlot(slot);
  // The fixup at the same offset supplies the name for the message; without one it stays "?".
  if (!function) {
    AnsiString name = "?";
    for (const TScriptFixup& fixup : FModule->Fixups()) {
      if (static_cast<uint32_t>(fixup.Offset) == slotOffset)
        name = fixup.Name;
    }
    RaiseReportError(Format(Translate("Native function not linked: %s"), {name}));
  }
  Invoke(function, kind, resultPointer, hasResult);
}

void TRCPURunner::Invoke(TDedaNativeFunction function, uint8_t kind, uint32_t resultPointer, bool hasResult)
{
  // Emptied before the call; nothing appends until it returns.
  const int count = FArgumentCount;
  FArgumentCount = 0;
  if (hasResult && kind > 13)
    return;
  if (hasResult && kind == vkString) {
    uint8_t* target = Access(resultPointer, 4, true);
    StoreWord(target, 0);  // taken as empty
  }
  // Kind 14 tells the call object that there is no result.
  TDedaNativeCall call(*this, FArguments.data(), count, hasResult ? kind : 14, resultPointer);
  // Taken before the call, so that AfterNative can see whether module storage changed during it.
  const uint64_t epoch = ScriptStorageEpoch();
  function(call);
  AfterNative(call, epoch, kind, resultPointer, hasResult);
}

// Brings the runner back in line after a native call and stores a numeric result. The views are
// renewed first, because storing the result already goes through them.
void TRCPURunner::AfterNative(TDedaNativeCall& call, uint64_t epoch, uint8_t kind, uint32_t resultPointer,
                              bool hasResult)
{
  // A native that ran other scripts or reloaded modules may have moved or freed data areas and
  // code, this module's among them; otherwise every view still holds.
  const bool moved = ScriptStorageEpoch() != epoch;
  if (moved)
    RefreshViews();
  if (!call.Checked())
    RaiseReportError(Format(Translate("Native argument count %d for %d"), {call.Count(), call.Consumed()}));
  // The pointer to the running module may be stale as well, so it is looked up again by handle,
  // which raises if the module is gone. FPosition is an offset and is left as it is.
  if (moved) {
    TRCPUModule* module = ModuleOfHandle(FModuleHandle);
    const std::vector<uint8_t>& code = std::as_const(*module).Code();
    FModule = module;
    FCode = code.data();
    FCodeSize = static_cast<int64_t>(code.size());
  }
  if (!hasResult)
    return;
  switch (kind) {
  case 0: case 1: case 2: case 10:
    *Access(resultPointer, 1, true) = static_cast<uint8_t>(call.IntResult());
    break;
  case 3: case 4:
    StoreAs<uint16_t>(Access(resultPointer, 2, true), static_cast<uint16_t>(call.IntResult()));
    break;
  case 5: case 12: case 13:
    StoreWord(Access(resultPointer, 4, true), static_cast<uint32_t>(call.IntResult()));
    break;
  case 6:
    StoreAs<float>(Access(resultPointer, 4, true), ToFloat(call.FloatResult()));
    break;
  case 7:
    StoreAs<double>(Access(resultPointer, 8, true), ToDouble(call.FloatResult()));
    break;
  case 8:
    StoreExtended(Access(resultPointer, 10, true), call.FloatResult());
    break;
  // Rounded as it stands, without the factor 10000 that Convert applies: the native function
  // delivers the stored units, so 15000 is stored as 15000.
  case 9:
    StoreAs<int64_t>(Access(resultPointer, 8, true), RoundToInt64(call.FloatResult()));
    break;
  default:
    break;
  }
}

// ---- operations --------------------------------------------------------------------------------

void TRCPURunner::Compare(uint8_t op)
{
  // Decoded before the operands are popped, since a stack-relative address counts from the stack
  // pointer including them. The right operand lies on top.
  const uint32_t destination = FetchAddress();
  const uint32_t b = Pop();
  const uint32_t a = Pop();
  Push(destination);
  // Opcodes 33 to 68 are six operand types with six relations each. Opcode 47 gives 14, thus group
  // 2 (extended) and relation 2 (less than).
  const int group = (op - 33) / 6;
  const int relation = (op - 33) % 6;
  // The value 2 matches no relation but "not equal", so any other comparison with a NaN is false.
  int order;  // -1, 0, 1; 2 for unordered
  switch (group) {
  case 0:
  case 4: {
    const uint8_t x = *Access(a, 1, false);
    const uint8_t y = *Access(b, 1, false);
    order = x < y ? -1 : x > y;
    break;
  }
  case 1: {
    const auto x = static_cast<int32_t>(Load32(a));
    const auto y = static_cast<int32_t>(Load32(b));
    order = x < y ? -1 : x > y;
    break;
  }
  case 2: {
    const long double x = LoadExtended(Access(a, 10, false));
    const long double y = LoadExtended(Access(b, 10, false));
    order = std::isnan(x) || std::isnan(y) ? 2 : x < y ? -1 : x > y;
    break;
  }
  case 3: {
    const auto x = LoadAs<int64_t>(Access(a, 8, false));
    const auto y = LoadAs<int64_t>(Access(b, 8, false));
    order = x < y ? -1 : x > y;
    break;
  }
  default: {
    const int c = StringAt(a).compare(StringAt(b));
    order = c < 0 ? -1 : c > 0;
    break;
  }
  }
  bool result = false;
  switch (relation) {
  case 0: result = order == 0; break;
  case 1: result = order != 0; break;
  case 2: result = order == -1; break;
  case 3: result = order == 1; break;
  case 4: result = order == -1 || order == 0; break;
  default: result = order == 1 || order == 0; break;
  }
  *Access(destination, 1, true) = result ? 1 : 0;
}

void TRCPURunner::Binary(uint8_t op)
{
  // The opcode ranges select the operand type: up to 71 bytes, up to 81 32-bit integers, up to 85
  // extended, above that currency. Both operands are read before the result is written, so the
  // destination may be one of them.
  const uint32_t destination = FetchAddress();
  const uint32_t b = Pop();
  const uint32_t a = Pop();
  Push(destination);
  if (op <= 71) {
    const uint8_t x = *Access(a, 1, false);
    const uint8_t y = *Access(b, 1, false);
    const uint8_t r = op == 69 ? (x || y) : op == 70 ? (x ^ y) : (x && y);
    *Access(destination, 1, true) = r;
    return;
  }
  if (op <= 81) {
    // Unsigned, so that sums, differences and products wrap at 32 bits; signed overflow would be
    // undefined in C++. Only the divisions need signed values.
    const uint32_t x = Load32(a);
    const uint32_t y = Load32(b);
    uint32_t r = 0;
    switch (op) {
    case 72: r = x + y; break;
    case 73: r = x - y; break;
    case 74: r = x * y; break;
    case 75:
    case 76: {
      const auto sx = static_cast<int32_t>(x);
      const auto sy = static_cast<int32_t>(y);
      if (sy == 0)
        throw EDivByZero("Division by zero");
      // The quotient 2147483648 does not fit in 32 bits, and C++ leaves this division undefined.
      if (sx == std::numeric_limits<int32_t>::min() && sy == -1)
        throw EIntOverflow("Integer overflow");
      r = static_cast<uint32_t>(op == 75 ? sx / sy : sx % sy);
      break;
    }
    case 77: r = x | y; break;
    case 78: r = x ^ y; break;
    case 79: r = x & y; break;
    // The count is taken modulo 32, so 33 shifts by one; C++ does not define a shift by the full
    // width or more. The right shift fills with zeros, also for negative numbers.
    case 80: r = x << (y % 32); break;
    default: r = x >> (y % 32); break;
    }
    Store32(destination, r);
    return;
  }
  if (op <= 85) {
    const long double x = LoadExtended(Access(a, 10, false));
    const long double y = LoadExtended(Access(b, 10, false));
    long double r;
    switch (op) {
    case 82: r = x + y; break;
    case 83: r = x - y; break;
    case 84: r = x * y; break;
    // The 0 is never stored: CheckedExtended sees the zero divisor and raises.
    default: r = y == 0 ? 0 : x / y; break;
    }
    StoreExtended(Access(destination, 10, true), CheckedExtended(r, x, y, op == 85));
    return;
  }
  const __int128 x = LoadAs<int64_t>(Access(a, 8, false));
  const __int128 y = LoadAs<int64_t>(Access(b, 8, false));
  int64_t r;
  switch (op) {
  case 86: r = CheckedCurrency(x + y); break;
  case 87: r = CheckedCurrency(x - y); break;
  // Both factors carry the scale of 10000, so one is divided out: 1.5 * 2.25 is 15000 * 22500 /
  // 10000 = 33750, or 3.375. Division scales the dividend up first for the same reason: 1 / 3
  // gives 3333.
  case 88: r = RoundedQuotient(x * y, 10000); break;
  default: r = RoundedQuotient(x * 10000, y); break;
  }
  StoreAs<int64_t>(Access(destination, 8, true), r);
}

void TRCPURunner::Unary(uint8_t op)
{
  const uint32_t destination = FetchAddress();
  const uint32_t a = Pop();
  Push(destination);
  switch (op) {
  case 90:
    *Access(destination, 1, true) = *Access(a, 1, false) ^ 1;
    break;
  case 91:
    Store32(destination, ~Load32(a));
    break;
  case 92:
    // Wraps like the other integer operations: the smallest 32-bit number is its own negative. The
    // currency case below raises for its smallest value instead.
    Store32(destination, 0u - Load32(a));
    break;
  case 93:
    StoreExtended(Access(destination, 10, true), -LoadExtended(Access(a, 10, false)));
    break;
  default:
    StoreAs<int64_t>(Access(destination, 8, true), CheckedCurrency(-static_cast<__int128>(LoadAs<int64_t>(Access(a, 8, false)))));
    break;
  }
}

void TRCPURunner::Convert(uint8_t op)
{
  const uint32_t destination = FetchAddress();
  const uint32_t s = Pop();
  Push(destination);
  switch (op) {
  case 95: Store32(destination, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*Access(s, 1, false))))); break;
  case 96: Store32(destination, *Access(s, 1, false)); break;
  case 97: Store32(destination, static_cast<uint32_t>(static_cast<int32_t>(LoadAs<int16_t>(Access(s, 2, false))))); break;
  case 98: Store32(destination, LoadAs<uint16_t>(Access(s, 2, false))); break;
  case 99:
  // Narrowing keeps the low bits without a range check: 300 becomes 44.
  case 100: *Access(destination, 1, true) = static_cast<uint8_t>(Load32(s)); break;
  case 101:
  case 102: StoreAs<uint16_t>(Access(destination, 2, true), static_cast<uint16_t>(Load32(s))); break;
  case 103: StoreAs<float>(Access(destination, 4, true), static_cast<float>(static_cast<int32_t>(Load32(s)))); break;
  case 104: StoreAs<double>(Access(destination, 8, true), static_cast<int32_t>(Load32(s))); break;
  case 105: StoreExtended(Access(destination, 10, true), static_cast<int32_t>(Load32(s))); break;
  // Widened to 64 bits before scaling, where no 32-bit value times 10000 can overflow.
  case 106: StoreAs<int64_t>(Access(destination, 8, true), static_cast<int64_t>(static_cast<int32_t>(Load32(s))) * 10000); break;
  case 107: StoreExtended(Access(destination, 10, true), static_cast<int8_t>(*Access(s, 1, false))); break;
  case 108: StoreExtended(Access(destination, 10, true), *Access(s, 1, false)); break;
  case 109: StoreExtended(Access(destination, 10, true), LoadAs<int16_t>(Access(s, 2, false))); break;
  case 110: StoreExtended(Access(destination, 10, true), LoadAs<uint16_t>(Access(s, 2, false))); break;
  case 111: StoreExtended(Access(destination, 10, true), LoadAs<float>(Access(s, 4, false))); break;
  case 112: StoreExtended(Access(destination, 10, true), LoadAs<double>(Access(s, 8, false))); break;
  case 113: StoreExtended(Access(destination, 10, true), static_cast<long double>(LoadAs<int64_t>(Access(s, 8, false))) / 10000); break;
  case 114: StoreAs<float>(Access(destination, 4, true), ToFloat(LoadExtended(Access(s, 10, false)))); break;
  case 115: StoreAs<double>(Access(destination, 8, true), ToDouble(LoadExtended(Access(s, 10, false)))); break;
  default:
    // Scaled first, then rounded to the nearest unit: 1.23456 becomes 12345.6 and is stored as
    // 12346.
    StoreAs<int64_t>(Access(destination, 8, true), RoundToInt64(LoadExtended(Access(s, 10, false)) * 10000));
    break;
  }
}

// Performs two conversions in one instruction, with the codes of Convert and no intermediate slot.
// Codes 95 to 98 leave their value in `integer`, 107 to 113 in `extended`, and the second code
// reads just one of them, so both must come from the same family: 111 followed by 116 turns a
// float into currency.
void TRCPURunner::TwoStage()
{
  const uint8_t first = FetchByte();
  const uint8_t second = FetchByte();
  const uint32_t destination = FetchAddress();
  const uint32_t s = Pop();
  Push(destination);
  int32_t integer = 0;
  long double extended = 0;
  switch (first) {
  case 95: integer = static_cast<int8_t>(*Access(s, 1, false)); break;
  case 96: integer = *Access(s, 1, false); break;
  case 97: integer = LoadAs<int16_t>(Access(s, 2, false)); break;
  case 98: integer = LoadAs<uint16_t>(Access(s, 2, false)); break;
  case 107: extended = static_cast<int8_t>(*Access(s, 1, false)); break;
  case 108: extended = *Access(s, 1, false); break;
  case 109: extended = LoadAs<int16_t>(Access(s, 2, false)); break;
  case 110: extended = LoadAs<uint16_t>(Access(s, 2, false)); break;
  case 111: extended = LoadAs<float>(Access(s, 4, false)); break;
  case 112: extended = LoadAs<double>(Access(s, 8, false)); break;
  case 113: extended = static_cast<long double>(LoadAs<int64_t>(Access(s, 8, false))) / 10000; break;
  default: break;
  }
  switch (second) {
  case 99:
  case 100: *Access(destination, 1, true) = static_cast<uint8_t>(integer); break;
  case 101:
  case 102: StoreAs<uint16_t>(Access(destination, 2, true), static_cast<uint16_t>(integer)); break;
  case 103: StoreAs<float>(Access(destination, 4, true), static_cast<float>(integer)); break;
  case 104: StoreAs<double>(Access(destination, 8, true), integer); break;
  case 106: StoreAs<int64_t>(Access(destination, 8, true), static_cast<int64_t>(integer) * 10000); break;
  case 114: StoreAs<float>(Access(destination, 4, true), ToFloat(extended)); break;
  case 115: StoreAs<double>(Access(destination, 8, true), ToDouble(extended)); break;
  case 116: StoreAs<int64_t>(Access(destination, 8, true), RoundToInt64(extended * 10000)); break;
  default: break;
  }
}

// Operators that write back into their left operand. Unlike Binary they decode no destination and
// leave nothing on the stack.
void TRCPURunner::InPlace(uint8_t op)
{
  const uint32_t b = Pop();
  const uint32_t a = Pop();
  if (op <= 127) {
    const uint32_t x = Load32(a);
    const uint32_t y = Load32(b);
    Store32(a, op == 125 ? x + y : op == 126 ? x - y : x * y);
    return;
  }
  if (op <= 131) {
    const long double x = LoadExtended(Access(a, 10, false));
    const long double y = LoadExtended(Access(b, 10, false));
    long double r;
    switch (op) {
    case 128: r = x + y; break;
    case 129: r = x - y; break;
    case 130: r = x * y; break;
    default: r = y == 0 ? 0 : x / y; break;
    }
    StoreExtended(Access(a, 10, true), CheckedExtended(r, x, y, op == 131));
    return;
  }
  const __int128 x = LoadAs<int64_t>(Access(a, 8, false));
  const __int128 y = LoadAs<int64_t>(Access(b, 8, false));
  int64_t r;
  switch (op) {
  case 132: r = CheckedCurrency(x + y); break;
  case 133: r = CheckedCurrency(x - y); break;
  case 134: r = RoundedQuotient(x * y, 10000); break;
  default: r = RoundedQuotient(x * 10000, y); break;
  }
  StoreAs<int64_t>(Access(a, 8, true), r);
}

// ---- one instruction ---------------------------------------------------------------------------

// Flattened: the fetch, stack and memory helpers are inlined into the dispatch.
[[gnu::flatten]] void TRCPURunner::Step(std::unique_ptr<TDedaSuspendState>& slot)
{
  // Kept because jump distances count from the opcode, while FPosition moves on with each operand.
  FOpcodeAt = FPosition;
  const uint8_t op = FetchByte();
  switch (op) {
  case 1:
    Push(FetchAddress());
    break;
  case 2: {
    const uint32_t address = FetchAddress();
    // The top word is lifted off and put back, so the address ends up beneath it.
    const uint32_t x = Pop();
    Push(address);
    Push(x);
    break;
  }
  case 3:
    Push(Load32(FetchAddress()));
    break;
  case 4: {
    const uint32_t n = FetchVarInt();
    const uint32_t address = FetchAddress();
    const uint8_t* source = Access(address, n, false);
    std::vector<uint8_t> bytes(source, source + n);  // the source may lie in the stack being reserved
    Reserve(n);
    if (n)
      std::memcpy(FStack.data() + FStackPointer, bytes.data(), n);
    break;
  }
  // The bytes of the constant follow in the code itself: their address is pushed and execution
  // continues behind them.
  case 5: {
    const uint32_t n = FetchVarInt();
    if (FPosition + static_cast<int64_t>(n) > FCodeSize)
      FailCode(FPosition + static_cast<int64_t>(n));
    Push(RegionOf(TScriptRegion::TKind::Code, FModuleHandle) << ScriptRegionShift | static_cast<uint32_t>(FPosition));
    FPosition += static_cast<int32_t>(n);
    break;
  }
  case 6:
  case 7: {
    const uint32_t n = FetchVarInt();
    const uint32_t address = FetchAddress();
    const uint32_t x = op == 7 ? Pop() : 0;
    if (FPosition + static_cast<int64_t>(n) > FCodeSize)
      FailCode(FPosition + static_cast<int64_t>(n));
    const auto* text = reinterpret_cast<const char*>(FCode + FPosition);
    // The terminating zero must lie within the n bytes. The position moves on by n, not by the
    // length of the text.
    const void* end = std::memchr(text, 0, n);
    if (!end)
      FailCode(FPosition + static_cast<int64_t>(n));
    StoreNewString(address, AnsiString(text, static_cast<const char*>(end) - text), false);
    Push(address);
    if (op == 7)
      Push(x);
    FPosition += static_cast<int32_t>(n);
    break;
  }
  case 8:
    Push(0);
    break;
  case 9:
    Drop(FetchVarInt());
    break;
  // Enters a routine: saves the caller's frame pointer and reserves n bytes of locals below the
  // new one. The zeros matter for string locals, whose slots are released on assignment and must
  // begin with handle 0.
  case 10: {
    const uint32_t n = FetchVarInt();
    Push(static_cast<uint32_t>(FFramePointer));
    FFramePointer = FStackPointer;
    Reserve(n);
    std::memset(FStack.data() + FStackPointer, 0, n);
    break;
  }
  case 11: {
    const uint32_t n = FetchVarInt();
    const uint32_t a1 = FetchAddress();
    const uint32_t a2 = FetchAddress();
    Copy(Load32(a1), a2, n);
    break;
  }
  case 12: {
    const uint32_t a1 = FetchAddress();
    const uint32_t a2 = FetchAddress();
    // Two loads, because the operand holds the address of a string variable, and that variable
    // holds the handle.
    AssignString(a2, Load32(Load32(a1)), true);
    break;
  }
  case 13: {
    const uint32_t n = FetchVarInt();
    const uint32_t a1 = FetchAddress();
    const uint32_t a2 = FetchAddress();
    const uint32_t m = FetchVarInt();
    const uint32_t p = Load32(a1);
    // A null address means that the argument was left out; its default value is then copied from
    // offset m of the code.
    if (p != 0) {
      Copy(p, a2, n);
    } else {
      if (m > ScriptOffsetMask)
        FailCode(m);
      Copy(RegionOf(TScriptRegion::TKind::Code, FModuleHandle) << ScriptRegionShift | m, a2, n);
    }
    break;
  }
  case 14: {
    const uint32_t a1 = FetchAddress();
    const uint32_t a2 = FetchAddress();
    const uint32_t a3 = FetchAddress();
    Reserve(4);
    const uint32_t p = Load32(a1);
    if (p != 0) {
      AssignString(a2, Load32(p), true);
    } else {
      // For an omitted string, a3 holds the code offset of the default text, which must end with a
      // zero byte before the code does.
      const uint32_t offset = Load32(a3);
      if (offset >= FCodeSize)
        FailCode(offset);
      const auto* text = reinterpret_cast<const char*>(FCode + offset);
      const void* end = std::memchr(text, 0, static_cast<size_t>(FCodeSize - offset));
      if (!end)
        FailCode(FCodeSize);
      StoreNewString(a2, AnsiString(text, static_cast<const char*>(end) - text), true);
    }
    break;
  }
  case 15: {
    const uint32_t address = FetchAddress();
    uint8_t* slot = Access(address, 4, true);
    ReleaseScriptString(LoadWord(slot));
    // With the handle cleared, releasing the slot again cannot drop a reference that belongs to
    // someone else.
    StoreWord(slot, 0);
    break;
  }
  case 16: {
    const uint32_t address = FetchAddress();
    const uint32_t m = FetchVarInt();
    const uint32_t t = FetchVarInt();
    TRCPUModule* module = Import(m);
    // Type numbers in the code begin at 1, the type list at 0.
    const TBaseType* type = module->Scope().Types().GetType(static_cast<int>(t) - 1);
    const int64_t extent = type->FinalizeExtent();
    type->Finalize(Access(address, static_cast<uint32_t>(extent), true));
    break;
  }
  case 17:
    AppendArgument(Load32(FetchAddress()));
    break;
  case 18: {
    const uint32_t address = FetchAddress();
    const uint32_t n = FetchVarInt();
    const uint8_t* bytes = Access(Load32(address), n, false);
    // Tested for the whole value beforehand, as AppendValueWords writes unchecked: n = 10 needs 2
    // + 1 words.
    if (static_cast<uint64_t>(FArgumentCount) + n / 4 + (n % 4 != 0) > MaxNativeWords)
      Fail("Too many native arguments");
    AppendValueWords(bytes, n);
    break;
  }
  case 19:
  case 20: {
    const uint32_t n = FetchVarInt();
    // Drops the locals and then unwinds what entry and call pushed, in reverse: frame pointer,
    // position, module handle, and finally n bytes of arguments. Opcode 19 ends the run at the
    // bottom of the stack or at the negative position pushed by Start.
    FStackPointer = FFramePointer;
    FFramePointer = static_cast<int32_t>(Pop());
    if (op == 19 && FStackPointer >= FStackSize) {
      FEnd = true;
      break;
    }
    const auto position = static_cast<int32_t>(Pop());
    if (op == 19 && position < 0) {
      FEnd = true;
      break;
    }
    const uint32_t module = Pop();
    Drop(n);
    SetCurrentModule(ModuleOfHandle(module));
    SetPosition(position);
    break;
  }
  case 21: {
    const uint32_t t = FetchVarInt();
    // A call within the module stores the module handle too, so that one return sequence serves
    // this call and the one into another module.
    Push(FModuleHandle);
    Push(static_cast<uint32_t>(FPosition));
    SetPosition(t);
    break;
  }
  case 22: {
    const uint8_t kind = FetchByte();
    const uint32_t address = FetchAddress();
    const uint32_t slotOffset = static_cast<uint32_t>(FPosition);
    // The value is ignored, but the fetch steps over the slot and checks that its 4 bytes lie in
    // the code, which CallNative relies on.
    Fetch32();
    CallNative(kind, kind <= 13 ? Load32(address) : 0, slotOffset, true);
    break;
  }
  case 23: {
    const uint32_t slotOffset = static_cast<uint32_t>(FPosition);
    Fetch32();
    CallNative(0, 0, slotOffset, false);
    break;
  }
  case 24: {
    const uint32_t m = FetchVarInt();
    const uint32_t t = FetchVarInt();
    TRCPUModule* target = Import(m);
    Push(FModuleHandle);
    Push(static_cast<uint32_t>(FPosition));
    SetCurrentModule(target);
    SetPosition(t);
    break;
  }
  case 25: case 26: case 27: case 28: case 29: case 30: case 31: {
    // Read even when the jump is not taken, so that the position ends up behind the operand.
    const int32_t d = FetchDisplacement();
    bool jump = true;
    switch (op) {
    case 25: jump = FFlag == 0; break;
    case 26: jump = FFlag != 0; break;
    case 27: jump = FFlag < 0; break;
    case 28: jump = FFlag <= 0; break;
    case 29: jump = FFlag > 0; break;
    case 30: jump = FFlag >= 0; break;
    default: break;
    }
    if (jump)
      SetPosition(static_cast<int64_t>(FOpcodeAt) + 1 + d);
    break;
  }
  // Continues in another module without pushing a return address, so the next return goes to the
  // present caller.
  case 32: {
    const uint32_t m = FetchVarInt();
    const uint32_t t = FetchVarInt();
    SetCurrentModule(Import(m));
    SetPosition(t);
    break;
  }
  case 117: {
    const uint32_t a1 = FetchAddress();
    const uint32_t a2 = FetchAddress();
    const uint8_t c = *Access(Load32(a1), 1, false);
    StoreNewString(a2, AnsiString(1, static_cast<char>(c)), false);
    break;
  }
  case 118:
    TwoStage();
    break;
  case 119:
  case 120: {
    const uint32_t n = FetchVarInt();
    const uint32_t source = Pop();
    const uint32_t destination = Pop();
    Copy(source, destination, n);
    if (op == 120)
      Push(destination);
    break;
  }
  // Like opcode 120, but with the destination on top of the source.
  case 121: {
    const uint32_t n = FetchVarInt();
    const uint32_t destination = Pop();
    const uint32_t source = Pop();
    Copy(source, destination, n);
    Push(destination);
    break;
  }
  case 122:
  case 123: {
    const uint32_t source = Pop();
    const uint32_t destination = Pop();
    AssignString(destination, Load32(source), true);
    if (op == 123)
      Push(destination);
    break;
  }
  case 124: {
    const uint32_t destination = Pop();
    const uint32_t source = Pop();
    AssignString(destination, Load32(source), true);
    Push(destination);
    break;
  }
  case 137:
    FEnd = true;
    break;
  case 138: {
    const uint32_t destination = FetchAddress();
    const uint32_t b = Pop();
    const uint32_t a = Pop();
    Push(destination);
    const AnsiString text = StringAt(a) + StringAt(b);
    // The joined text is complete before the slot is touched. The old handle is released only if
    // the destination is one of the operands; otherwise the slot counts as unset.
    StoreNewString(destination, text, destination == a || destination == b);
    break;
  }
  case 139:
    // True becomes 0, the value for "equal", so opcode 25 jumps on true and opcode 26 on false.
    FFlag = *Access(Pop(), 1, false) != 0 ? 0 : 1;
    break;
  case 140: {
    auto state = std::make_unique<TRCPUSuspendState>();
    state->StackPointer = FStackPointer;
    state->FramePointer = FFramePointer;
    state->Module = FModuleHandle;
    // Already behind this opcode, so a resumed run begins with the next instruction.
    state->Position = FPosition;
    state->Flag = FFlag;
    // Addresses on the saved stack contain region numbers, which must mean the same regions after
    // resuming.
    state->Regions = FRegions;
    // Has to happen while FParams and FCells are still in place. The caller sees the current
    // values during the suspension.
    WriteBack();
    state->Stack = std::move(FStack);
    state->Cells = std::move(FCells);
    state->Params = std::move(FParams);
    state->Kept = std::move(FKept);
    // Emptied explicitly, so that the final WriteBack in Run finds no parameters and the strings
    // keep one owner, the state.
    FStack.clear();
    FCells.clear();
    FParams.clear();
    FKept.clear();
    slot = std::move(state);
    FEnd = true;
    break;
  }
  case 136:
  case 141:
    break;
  default:
    if (op >= 33 && op <= 68)
      Compare(op);
    else if (op >= 69 && op <= 89)
      Binary(op);
    else if (op >= 90 && op <= 94)
      Unary(op);
    else if (op >= 95 && op <= 116)
      Convert(op);
    else if (op >= 125 && op <= 135)
      InPlace(op);
    else
      RaiseReportError(Translate(Format("Cannot execute command (%.2x)", {static_cast<int>(op)})));
    break;
  }
}

}  // namespace ampwise
