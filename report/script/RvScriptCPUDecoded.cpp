// The interpreter's fast path: a module's code decoded once into operations with resolved operands,
// frequent opcode runs fused. Every fast operation checks all it needs before it changes anything;
// when a check fails it leaves the opcode to the plain decoder, which then raises or goes on as one
// opcode at a time would.
#include <cstring>
#include <utility>

#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/project/RpUtils.h"
#include "report/script/RvScriptCPU.h"
#include "report/script/RvScriptMemory.h"
#include "report/script/RvScriptModule.h"
#include "report/script/RvScriptNative.h"

namespace ampwise {
namespace {

using TKind = TScriptFastOp::TKind;

// An address operand as the code holds it.
struct TOperand {
  uint8_t Mode = 0;
  uint32_t Value = 0;
};

// One opcode met by the sweep, with the operands the fast operations use.
struct TInstruction {
  int32_t Position = 0;
  int32_t Next = 0;
  uint8_t Opcode = 0;
  uint8_t ResultKind = 0;  // 22
  TOperand Address;
  uint32_t N = 0;
  int64_t Target = -1;  // of a jump or near call
};

// Reads operands without raising; Ok turns false past the end of the code.
class TPeek {
public:
  TPeek(const std::vector<uint8_t>& code, int64_t position) : FCode(code), Position(position) {}

  uint8_t Byte()
  {
    if (Position >= static_cast<int64_t>(FCode.size())) {
      Ok = false;
      return 0;
    }
    return FCode[static_cast<size_t>(Position++)];
  }
  uint32_t VarInt()
  {
    const uint32_t first = Byte();
    if (first < 0x80)
      return first;
    const int following = first < 0xC0 ? 1 : first < 0xE0 ? 2 : 3;
    uint32_t value = first & (first < 0xC0 ? 0x3F : 0x1F);
    for (int i = 0; i < following; ++i)
      value = value << 8 | Byte();
    return value;
  }
  TOperand Address()
  {
    const uint8_t first = Byte();
    TOperand operand{static_cast<uint8_t>(first >> 6), first & 63u};
    if (operand.Value == 63)
      operand.Value = VarInt();
    if (operand.Mode == 3)
      VarInt();
    return operand;
  }
  void Skip(int64_t n)
  {
    if (n > static_cast<int64_t>(FCode.size()) - Position)
      Ok = false;
    else
      Position += n;
  }

  bool Ok = true;

private:
  const std::vector<uint8_t>& FCode;

public:
  int64_t Position;
};

// Reads the opcode at the peek's position and its operands; false when they run past the end.
bool ReadInstruction(TPeek& peek, TInstruction& out)
{
  out.Position = static_cast<int32_t>(peek.Position);
  const uint8_t op = peek.Byte();
  out.Opcode = op;
  switch (op) {
  case 1: case 2: case 3: case 15: case 17:
    out.Address = peek.Address();
    break;
  case 4:
    out.N = peek.VarInt();
    out.Address = peek.Address();
    break;
  case 5:
    out.N = peek.VarInt();
    peek.Skip(out.N);
    break;
  case 6: case 7:
    out.N = peek.VarInt();
    out.Address = peek.Address();
    peek.Skip(out.N);
    break;
  case 9: case 10: case 19: case 20: case 119: case 120: case 121:
    out.N = peek.VarInt();
    break;
  case 11:
    peek.VarInt();
    peek.Address();
    peek.Address();
    break;
  case 12: case 117:
    peek.Address();
    peek.Address();
    break;
  case 13:
    peek.VarInt();
    peek.Address();
    peek.Address();
    peek.VarInt();
    break;
  case 14:
    peek.Address();
    peek.Address();
    peek.Address();
    break;
  case 16:
    peek.Address();
    peek.VarInt();
    peek.VarInt();
    break;
  case 18:
    out.Address = peek.Address();
    out.N = peek.VarInt();
    break;
  case 21:
    out.Target = peek.VarInt();
    break;
  case 22:
    out.ResultKind = peek.Byte();
    out.Address = peek.Address();
    out.N = static_cast<uint32_t>(peek.Position);
    peek.Skip(4);
    break;
  case 23:
    out.N = static_cast<uint32_t>(peek.Position);
    peek.Skip(4);
    break;
  case 24: case 32:
    peek.VarInt();
    peek.VarInt();
    break;
  case 118:
    peek.Byte();
    peek.Byte();
    out.Address = peek.Address();
    break;
  default:
    if (op >= 25 && op <= 31)
      out.Target = static_cast<int64_t>(out.Position) + 1 + ZigZagDecode(static_cast<int32_t>(peek.VarInt()));
    else if ((op >= 33 && op <= 116) || op == 138)
      out.Address = peek.Address();
    break;  // the rest have no operands or raise
  }
  out.Next = static_cast<int32_t>(peek.Position);
  return peek.Ok;
}

bool FastMode(const TOperand& operand)
{
  return (operand.Mode == 0 || operand.Mode == 2) && operand.Value <= ScriptOffsetMask;
}

// The operands of the native ops may also be stack-relative.
bool NativeMode(const TOperand& operand)
{
  return operand.Mode <= 2 && operand.Value <= ScriptOffsetMask;
}

// The fast op's mode of an operand: 0 frame, 1 data, 2 stack.
uint8_t FastModeOf(const TOperand& operand)
{
  return operand.Mode == 0 ? 0 : operand.Mode == 2 ? 1 : 2;
}

// Frame and stack operands hold their displacement, data operands their offset.
int32_t OperandValue(const TOperand& operand)
{
  return operand.Mode == 2 ? static_cast<int32_t>(operand.Value) : ZigZagDecode(static_cast<int32_t>(operand.Value));
}

// The bytes of the slot a native's result of value kind `kind` goes to, for the kinds the fast
// path stores itself (integers, and the string slot emptied before the call); 255 for the rest.
uint8_t NativeResultWidth(uint8_t kind)
{
  switch (kind) {
  case 0: case 1: case 2: case 10: return 1;
  case 3: case 4: return 2;
  case 5: case 11: case 12: case 13: return 4;
  default: return 255;
  }
}

bool IsPushAddress(const TInstruction& i)
{
  return i.Opcode == 1 && FastMode(i.Address);
}

// Comparisons of bytes and of 32-bit integers.
bool IsFastCompare(uint8_t op)
{
  return (op >= 33 && op <= 44) || (op >= 57 && op <= 62);
}

// Operations into a destination that cannot fault.
bool IsFastOperation(uint8_t op)
{
  return IsFastCompare(op) || (op >= 69 && op <= 74) || (op >= 77 && op <= 81);
}

}  // namespace

std::shared_ptr<const TScriptDecodedCode> DecodeScriptCode(const std::vector<uint8_t>& code)
{
  auto decoded = std::make_shared<TScriptDecodedCode>();
  // The sweep takes some 70 bytes per opcode; code beyond this size (far beyond any report's)
  // runs one opcode at a time.
  constexpr size_t MaxDecodedCodeSize = 1 << 20;
  if (code.size() > MaxDecodedCodeSize) {
    decoded->Ops.emplace_back();
    return decoded;
  }
  std::vector<TInstruction> sweep;
  std::vector<uint8_t> start(code.size(), 0);  // 1: an opcode starts here, 2: and code jumps to it
  TPeek peek(code, 0);
  int64_t stopped = static_cast<int64_t>(code.size());
  while (peek.Position < static_cast<int64_t>(code.size())) {
    TInstruction instruction;
    if (!ReadInstruction(peek, instruction)) {
      stopped = instruction.Position;
      break;
    }
    start[static_cast<size_t>(instruction.Position)] = 1;
    sweep.push_back(instruction);
  }
  auto isStart = [&](int64_t position) {
    return position >= 0 && position < static_cast<int64_t>(code.size()) && start[static_cast<size_t>(position)];
  };
  for (const TInstruction& i : sweep) {
    if (isStart(i.Target))
      start[static_cast<size_t>(i.Target)] = 2;
  }
  // A fused run may not swallow an opcode that code jumps or calls to.
  auto inside = [&](size_t first, size_t count) {
    if (first + count > sweep.size())
      return false;
    for (size_t k = first + 1; k < first + count; ++k) {
      if (start[static_cast<size_t>(sweep[k].Position)] == 2)
        return false;
    }
    return true;
  };

  // Whether two address pushes and an operation that fuse start at k.
  auto fusedRunAt = [&](size_t k) {
    if (!inside(k, 3) || !IsPushAddress(sweep[k]) || !IsPushAddress(sweep[k + 1]))
      return false;
    const TInstruction& operation = sweep[k + 2];
    return (operation.Opcode >= 125 && operation.Opcode <= 127) ||
           (IsFastOperation(operation.Opcode) && FastMode(operation.Address));
  };

  std::vector<TScriptFastOp>& ops = decoded->Ops;
  for (size_t k = 0; k < sweep.size();) {
    const TInstruction& i = sweep[k];
    TScriptFastOp op;
    op.Opcode = i.Opcode;
    op.Position = i.Position;
    op.N = i.N;
    size_t count = 1;
    if (fusedRunAt(k)) {
      const TInstruction& b = sweep[k + 1];
      const TInstruction& operation = sweep[k + 2];
      op.ModeA = i.Address.Mode >> 1;
      op.A = OperandValue(i.Address);
      op.ModeB = b.Address.Mode >> 1;
      op.B = OperandValue(b.Address);
      op.Opcode = operation.Opcode;
      if (operation.Opcode >= 125 && operation.Opcode <= 127) {
        op.Kind = TKind::InPlace;
        count = 3;
      } else if (IsFastOperation(operation.Opcode) && FastMode(operation.Address)) {
        op.ModeD = operation.Address.Mode >> 1;
        op.D = OperandValue(operation.Address);
        op.Kind = TKind::Operation;
        count = 3;
        if (IsFastCompare(operation.Opcode)) {
          static constexpr uint8_t relations[6] = {0b010, 0b101, 0b001, 0b100, 0b011, 0b110};
          op.Kind = TKind::Compare;
          op.Width = operation.Opcode >= 39 && operation.Opcode <= 44 ? 4 : 1;
          op.Relation = relations[(operation.Opcode - 33) % 6];
          if (inside(k, 5) && sweep[k + 3].Opcode == 139 && (sweep[k + 4].Opcode == 25 || sweep[k + 4].Opcode == 26) &&
              isStart(sweep[k + 4].Target)) {
            op.Kind = TKind::CompareJump;
            if (sweep[k + 4].Opcode == 25) {
              op.Relation |= 8;
              op.JumpOn = 1;
            }
            op.N = static_cast<uint32_t>(sweep[k + 4].Target);  // a position until resolved below
            count = 5;
          }
        }
      }
    }
    if (count == 1 && (i.Opcode == 1 || i.Opcode == 3) && FastMode(i.Address) && inside(k, 2) &&
        (sweep[k + 1].Opcode == 1 || sweep[k + 1].Opcode == 3) && FastMode(sweep[k + 1].Address) &&
        !fusedRunAt(k + 1)) {
      const TInstruction& b = sweep[k + 1];
      op.Kind = TKind::PushTwo;
      op.Opcode = static_cast<uint8_t>((i.Opcode == 3 ? 1 : 0) | (b.Opcode == 3 ? 2 : 0));
      op.ModeA = i.Address.Mode >> 1;
      op.A = OperandValue(i.Address);
      op.ModeB = b.Address.Mode >> 1;
      op.B = OperandValue(b.Address);
      count = 2;
    }
    if (count == 1) {
      switch (i.Opcode) {
      case 1:
      case 3:
        if (FastMode(i.Address)) {
          op.Kind = i.Opcode == 1 ? TKind::PushAddress : TKind::PushValue;
          op.ModeA = i.Address.Mode >> 1;
          op.A = OperandValue(i.Address);
        }
        break;
      case 8: op.Kind = TKind::PushZero; break;
      case 9: op.Kind = TKind::Drop; break;
      case 10: op.Kind = TKind::Enter; break;
      case 19: case 20: op.Kind = TKind::Return; break;
      case 21:
        op.Kind = TKind::Call;
        op.N = static_cast<uint32_t>(i.Target);
        break;
      case 119: case 120: case 121: op.Kind = TKind::Copy; break;
      case 15:
      case 17:
      case 18:
        if (NativeMode(i.Address)) {
          op.Kind = i.Opcode == 15 ? TKind::Release : i.Opcode == 17 ? TKind::Argument : TKind::ArgumentBytes;
          op.ModeA = FastModeOf(i.Address);
          op.A = OperandValue(i.Address);
        }
        break;
      case 22:
        if (NativeMode(i.Address)) {
          op.Kind = TKind::Native;
          op.ResultKind = i.ResultKind;
          op.ModeA = FastModeOf(i.Address);
          op.A = OperandValue(i.Address);
          op.Function = NativeOfSlot(LoadWord(code.data() + i.N));
          op.Width = NativeResultWidth(i.ResultKind);
        }
        break;
      case 23:
        op.Kind = TKind::Native;
        op.Function = NativeOfSlot(LoadWord(code.data() + i.N));
        op.Width = 0;
        break;
      case 136: case 141: op.Kind = TKind::Nop; break;
      default:
        if (i.Opcode >= 25 && i.Opcode <= 31) {
          op.Kind = TKind::Jump;
          op.N = isStart(i.Target) ? static_cast<uint32_t>(i.Target) : 0xFFFFFFFFu;
        }
        break;
      }
      if (op.Kind == TKind::Call && !isStart(i.Target))
        op.N = 0xFFFFFFFFu;
    }
    op.Count = static_cast<uint8_t>(count);
    ops.push_back(op);
    k += count;
  }

  // Past the last op (the end of the code, or an opcode whose operands run past it) the plain
  // decoder raises.
  TScriptFastOp end;
  end.Position = static_cast<int32_t>(stopped);
  ops.push_back(end);

  // Pairs that run in one dispatch: the first op stands for both; the second keeps its place and
  // may itself be the first of a pair (hence backwards, so that its count is known).
  for (size_t k = ops.size() - 1; k-- > 0;) {
    TScriptFastOp& first = ops[k];
    const TScriptFastOp& second = ops[k + 1];
    TKind pair = TKind::Plain;
    // A copy of one word whose source address is on top, the destination's below it.
    const bool wordCopy = (second.Kind == TKind::Copy || second.Kind == TKind::CopyReturn) && second.Opcode == 119 &&
                          second.N == 4;
    if (first.Kind == TKind::Operation && second.Kind == TKind::Drop)
      pair = TKind::OperationDrop;
    else if (first.Kind == TKind::Operation && first.Opcode >= 72 && wordCopy)
      pair = second.Kind == TKind::CopyReturn ? TKind::OperationMoveReturn : TKind::OperationMove;
    else if (first.Kind == TKind::PushTwo && second.Kind == TKind::Call)
      pair = TKind::CallTwo;
    else if (first.Kind == TKind::PushTwo && first.Opcode == 1 && wordCopy)
      pair = second.Kind == TKind::CopyReturn ? TKind::MoveWordReturn : TKind::MoveWord;
    else if (first.Kind == TKind::PushTwo && (second.Kind == TKind::Copy || second.Kind == TKind::CopyReturn))
      pair = TKind::MoveTwo;
    else if (first.Kind == TKind::Copy && second.Kind == TKind::Return)
      pair = TKind::CopyReturn;
    else if ((first.Kind == TKind::PushAddress || first.Kind == TKind::PushValue) &&
             (second.Kind == TKind::Operation || second.Kind == TKind::OperationDrop ||
              second.Kind == TKind::OperationMove || second.Kind == TKind::OperationMoveReturn))
      pair = TKind::PushOperation;
    else if (first.Kind == TKind::Native && second.Kind == TKind::Drop)
      pair = TKind::NativeDrop;
    else if ((first.Kind == TKind::PushAddress || first.Kind == TKind::PushValue) &&
             (second.Kind == TKind::Native || second.Kind == TKind::NativeDrop))
      pair = TKind::PushNative;
    else if (first.Kind == TKind::InPlace && second.Kind == TKind::CompareJump)
      pair = static_cast<TKind>(static_cast<int>(TKind::StepJump) + 2 * second.ModeA + second.ModeB);
    else if (first.Kind == TKind::InPlace && second.Kind >= TKind::StepJump &&
             static_cast<int>(second.Kind) <= static_cast<int>(TKind::StepJump) + 3 &&
             ops[k + 2].N == static_cast<uint32_t>(first.Position))
      pair = TKind::Loop;  // the compare-and-jump after the step goes back to the first
    if (pair == TKind::Plain)
      continue;
    first.Kind = pair;
    first.Count = static_cast<uint8_t>(first.Count + second.Count);
  }
  for (TScriptFastOp& op : ops) {
    if ((op.Kind == TKind::Operation || op.Kind == TKind::OperationDrop) && op.Opcode >= 72)
      op.Kind = op.Kind == TKind::Operation ? TKind::OperationWord : TKind::OperationDropWord;
    if (op.Kind == TKind::CompareJump && op.Width == 4 && op.ModeD == 0)
      op.Kind = TKind::CompareJumpWord;
    if (op.Kind == TKind::InPlace || op.Kind == TKind::Compare || op.Kind == TKind::CompareJump ||
        op.Kind == TKind::OperationMove || op.Kind == TKind::OperationMoveReturn || op.Kind == TKind::OperationWord ||
        op.Kind == TKind::OperationDropWord || op.Kind == TKind::CallTwo || op.Kind == TKind::CompareJumpWord)
      op.Kind = static_cast<TKind>(static_cast<int>(op.Kind) + 2 * op.ModeA + op.ModeB);
    else if (op.Kind >= TKind::StepJump && op.Kind <= TKind::StepJumpLast)
      op.Kind = static_cast<TKind>(static_cast<int>(op.Kind) + 8 * op.ModeA + 4 * op.ModeB);
  }

  // The ops stay where they are from here on: pointers to them hold.
  decoded->OpAt.assign(code.size(), nullptr);
  for (const TScriptFastOp& op : ops) {
    if (static_cast<size_t>(op.Position) < code.size())
      decoded->OpAt[static_cast<size_t>(op.Position)] = &op;
  }
  for (TScriptFastOp& op : ops) {
    if (op.Kind == TKind::Call || op.Kind == TKind::Jump ||
        (op.Kind >= TKind::CompareJump && op.Kind <= TKind::CompareJumpLast) ||
        (op.Kind >= TKind::CompareJumpWord && op.Kind <= TKind::CompareJumpWordLast))
      op.Target = op.N == 0xFFFFFFFFu ? nullptr : decoded->OpAt[op.N];
  }
  // The pushes and call of a function's arguments go straight on into its enter; a call elsewhere
  // takes its own op.
  for (size_t k = 0; k + 1 < ops.size(); ++k) {
    TScriptFastOp& first = ops[k];
    const TScriptFastOp& call = ops[k + 1];
    if (first.Kind >= TKind::CallTwo && first.Kind <= TKind::CallTwoLast &&
        (!call.Target || call.Target->Kind != TKind::Enter)) {
      first.Kind = TKind::PushTwo;
      first.Count = static_cast<uint8_t>(first.Count - call.Count);
    }
  }
  return decoded;
}

// ---- the fast loop -----------------------------------------------------------------------------

namespace {

// The operands of a Loop op, checked, and what its opcodes need of the op.
struct TLoopRound {
  uint8_t* Top = nullptr;  // at the stack pointer
  uint8_t *X, *XB, *Y, *YB, *ZA, *ZB, *ZD;
  uint32_t AddressX, AddressXB, AddressY, AddressYB, AddressZB, AddressZD;
  uint8_t OpX = 125, OpY = 125;
  bool Wide = true;
  uint8_t Relation = 0;
};

uint32_t LoadWordAtBytes(const uint8_t* bytes)
{
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

void StoreWordAtBytes(uint8_t* bytes, uint32_t value)
{
  std::memcpy(bytes, &value, 4);
}

// A 32-bit operation that cannot fault (72-74, 77-81): adding and subtracting by branches, the
// rest through the switch's table jump.
[[gnu::always_inline]] inline uint32_t WordOperation(uint8_t opcode, uint32_t x, uint32_t y)
{
  if (opcode == 72) [[likely]]
    return x + y;
  if (opcode == 73)
    return x - y;
  switch (opcode) {
  case 74: return x * y;
  case 77: return x | y;
  case 78: return x ^ y;
  case 79: return x & y;
  case 80: return x << (y % 32);
  default: return x >> (y % 32);
  }
}

// Rounds of a Loop op, each the eleven opcodes' writes in their order (the words the pushes leave
// below the stack pointer included), until its jump falls through or `rounds` have run (at least
// one). Gives the rounds run and the last comparison's result. Out of line, so that its registers
// do not crowd the dispatch loop's.
[[gnu::noinline]] uint64_t RunLoopRounds(const TLoopRound& r, uint64_t rounds, uint8_t& result)
{
  const TLoopRound l = r;
  const uint8_t jumpOn = (l.Relation & 8) != 0;
  auto inPlace = [](uint8_t code, uint8_t* a, const uint8_t* b) __attribute__((always_inline)) {
    const uint32_t u = LoadWordAtBytes(a);
    const uint32_t v = LoadWordAtBytes(b);
    StoreWordAtBytes(a, code == 125 ? u + v : code == 126 ? u - v : u * v);
  };
  uint64_t ran = 0;
  uint8_t last;
  do {
    StoreWordAtBytes(l.Top - 4, l.AddressX);
    StoreWordAtBytes(l.Top - 8, l.AddressXB);
    inPlace(l.OpX, l.X, l.XB);
    StoreWordAtBytes(l.Top - 4, l.AddressY);
    StoreWordAtBytes(l.Top - 8, l.AddressYB);
    inPlace(l.OpY, l.Y, l.YB);
    // The compare pops both addresses and pushes the result's.
    StoreWordAtBytes(l.Top - 8, l.AddressZB);
    StoreWordAtBytes(l.Top - 4, l.AddressZD);
    int order;
    if (l.Wide) {
      const auto u = static_cast<int32_t>(LoadWordAtBytes(l.ZA));
      const auto v = static_cast<int32_t>(LoadWordAtBytes(l.ZB));
      order = (u > v) - (u < v);
    } else {
      order = (*l.ZA > *l.ZB) - (*l.ZA < *l.ZB);
    }
    last = l.Relation >> (order + 1) & 1;
    *l.ZD = last;
    ++ran;
  } while (last == jumpOn && ran < rounds);
  result = last;
  return ran;
}

}  // namespace

bool TRCPURunner::PlainStep(std::unique_ptr<TDedaSuspendState>& slot)
{
  if (StepLimit && FSteps >= StepLimit)
    RaiseReportError(Translate("Step limit reached"));
  ++FSteps;
  Step(slot);
  return FEnd;
}

template <bool Limited>
void TRCPURunner::LoopDecoded(std::unique_ptr<TDedaSuspendState>& slot)
{
  std::shared_ptr<const TScriptDecodedCode> program;
  const TScriptFastOp* const* opAt = nullptr;
  uint64_t codeSize = 0;
  uint32_t moduleHandle = 0;
  uint8_t* stack = nullptr;
  uint64_t stackSize = 0;
  uint64_t stackWords = 0;  // offsets at which 4 bytes lie whole in the stack block
  // Fast operands lie in the frame (from fp) or in the current module's data.
  int64_t fp = 0;
  uint8_t* data = nullptr;
  uint64_t dataLength = 0;
  uint32_t dataBits = 0;
  int64_t sp = 0;
  int8_t flag = 0;
  uint64_t steps = 0;
  const uint64_t limit = StepLimit;

  // The locals of the run's state, from the members (the decoded code aside).
  auto reloadState = [&]() __attribute__((always_inline)) {
    const TView& view = FViews[FDataRegion - 1];
    data = view.Base;
    dataLength = view.Length;
    dataBits = FDataRegion << ScriptRegionShift;
    moduleHandle = FModuleHandle;
    stack = FStack.data();
    stackSize = static_cast<uint64_t>(FStackSize);
    stackWords = stackSize >= 4 ? stackSize - 3 : 0;
    sp = FStackPointer;
    fp = FFramePointer;
    flag = FFlag;
    steps = FSteps;
  };
  // Everything the fast operations keep in locals, taken again after the plain decoder ran or a
  // native moved module storage, at the one label `resume`. Other calls out of this loop (a
  // native, a string release, a long copy) take the state again after them, so that only the op
  // lives across a call and the rest stays in registers. (These lambdas must be inlined: one
  // that is not takes the locals' addresses, puts the stack pointer and the step count in memory
  // and costs the loop a third of its speed.)
  auto reload = [&]() __attribute__((always_inline)) {
    if (!FModule->DecodedCode())
      FModule->SetDecodedCode(DecodeScriptCode(std::as_const(*FModule).Code()));
    if (FModule->DecodedCode().get() != program.get())
      program = FModule->DecodedCode();
    opAt = program->OpAt.data();
    codeSize = program->OpAt.size();
    reloadState();
  };
  auto sync = [&]() __attribute__((always_inline)) {
    FStackPointer = static_cast<int32_t>(sp);
    FFramePointer = static_cast<int32_t>(fp);
    FFlag = flag;
    FSteps = steps;
  };
  // The op at a code position (one unsigned comparison: a negative position is far too large).
  auto opOf = [&](uint32_t position) -> const TScriptFastOp* {
    return position < codeSize ? opAt[position] : nullptr;
  };
  auto load = [](const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
  };
  auto store = [](uint8_t* bytes, uint32_t value) { std::memcpy(bytes, &value, 4); };
  // The bytes of an operand of `size` bytes, and its address; nil when it does not lie whole in
  // its space. `stackModes` false: the mode is 0 or 1, as for every op but the native ones.
  auto operand = [&](uint8_t mode, int32_t value, uint64_t size, uint32_t& address, uint8_t*& bytes,
                     bool stackModes = true) __attribute__((always_inline)) -> bool {
    if (mode != 1) {
      const int64_t offset = (stackModes && mode == 2 ? sp : fp) + value;
      // Both ends: an offset a few bytes below the block would wrap past the sum's check.
      // One unsigned comparison for the usual sizes: a negative offset is then far too large.
      const auto at = static_cast<uint64_t>(offset);
      const bool outside = !__builtin_constant_p(size) ? offset < 0 || at + size > stackSize
                           : size == 4                 ? at >= stackWords
                           : size == 1                 ? at >= stackSize
                           : size == 0                 ? at > stackSize
                                                       : offset < 0 || at + size > stackSize;
      if (outside) [[unlikely]]
        return false;
      address = 1u << ScriptRegionShift | static_cast<uint32_t>(offset);
      bytes = stack + offset;
      return true;
    }
    if (static_cast<uint64_t>(static_cast<uint32_t>(value)) + size > dataLength) [[unlikely]]
      return false;
    address = dataBits | static_cast<uint32_t>(value);
    bytes = data + value;
    return true;
  };

  // The bytes of `size` bytes at a script address in the stack block or the current data area.
  auto bytesAt = [&](uint32_t address, uint64_t size) __attribute__((always_inline)) -> uint8_t* {
    const uint32_t offset = address & ScriptOffsetMask;
    if ((address >> ScriptRegionShift) == 1 && offset + size <= stackSize)
      return stack + offset;
    if ((address & ~ScriptOffsetMask) == dataBits && offset + size <= dataLength)
      return data + offset;
    return nullptr;
  };

  const TScriptFastOp* op = nullptr;
  // The source of a word copy whose address the op before pushed, and that address.
  const uint8_t* moveFrom = nullptr;
  uint32_t moveAddress = 0;

  // 1 A, 1 B, 125-127 with A and B in the spaces the modes name; false leaves it to the plain
  // decoder.
  auto inPlace = [&]<int ModeA, int ModeB>() __attribute__((always_inline)) -> bool {
    uint32_t addressA, addressB;
    uint8_t *a, *b;
    if (sp < 8 || !operand(ModeA, op->A, 4, addressA, a) || !operand(ModeB, op->B, 4, addressB, b))
      return false;
    store(stack + sp - 4, addressA);
    store(stack + sp - 8, addressB);
    const uint32_t x = load(a);
    const uint32_t y = load(b);
    if (op->Opcode == 125) [[likely]]
      store(a, x + y);
    else
      store(a, op->Opcode == 126 ? x - y : x * y);
    return true;
  };
  // 1 A, 1 B and a comparison into D, leaving D's address pushed: the result, or -1 for the plain
  // decoder.
  // Width and ModeD 0 say the op's width and a frame D as known; -1 takes them from the op.
  auto compare = [&]<int ModeA, int ModeB, int Width = -1, int ModeD = -1>() __attribute__((always_inline)) -> int {
    const uint64_t width = Width < 0 ? op->Width : static_cast<uint64_t>(Width);
    uint32_t addressA, addressB, addressD;
    uint8_t *a, *b, *d;
    if (sp < 8 || !operand(ModeA, op->A, width, addressA, a) || !operand(ModeB, op->B, width, addressB, b) ||
        !operand(ModeD < 0 ? op->ModeD : ModeD, op->D, 1, addressD, d, false))
      return -1;
    store(stack + sp - 8, addressB);
    store(stack + sp - 4, addressD);
    int order;
    if (width == 1) {
      order = (*a > *b) - (*a < *b);
    } else {
      const auto x = static_cast<int32_t>(load(a));
      const auto y = static_cast<int32_t>(load(b));
      order = (x > y) - (x < y);
    }
    const uint8_t result = op->Relation >> (order + 1) & 1;
    *d = result;
    return result;
  };

  // 1 A or 3 A.
  auto pushOne = [&]() __attribute__((always_inline)) -> bool {
    uint32_t address = dataBits | static_cast<uint32_t>(op->A);
    uint8_t* bytes;
    if (op->Opcode == 1) {
      if (sp < 4 || (op->ModeA == 0 && !operand(0, op->A, 0, address, bytes, false)))
        return false;
      sp -= 4;
      store(stack + sp, address);
      return true;
    }
    if (sp < 4 || !operand(op->ModeA, op->A, 4, address, bytes, false))
      return false;
    const uint32_t value = load(bytes);
    sp -= 4;
    store(stack + sp, value);
    return true;
  };
  // 119-121: copies within the stack block and the current data area; the rest goes plain.
  auto copy = [&]() __attribute__((always_inline)) -> bool {
    if (static_cast<uint64_t>(sp) + 8 > stackSize)
      return false;
    uint32_t source = load(stack + sp);
    uint32_t destination = load(stack + sp + 4);
    if (op->Opcode == 121)
      std::swap(source, destination);
    const uint8_t* from = bytesAt(source, op->N);
    uint8_t* to = bytesAt(destination, op->N);
    if (!from || !to)
      return false;
    sp += 8;
    // Small copies inline (all bytes read before any is written); the rest through a call.
    if (op->N == 4) [[likely]]
      store(to, load(from));
    else switch (op->N) {
    case 0: break;
    case 1: *to = *from; break;
    case 2: { uint16_t v; std::memcpy(&v, from, 2); std::memcpy(to, &v, 2); break; }
    case 4: store(to, load(from)); break;
    case 8: { uint64_t v; std::memcpy(&v, from, 8); std::memcpy(to, &v, 8); break; }
    default:
      sync();
      std::memmove(to, from, op->N);
      reloadState();
      break;
    }
    if (op->Opcode != 119) {
      // Pushed after the copy, which may have written where it goes.
      sp -= 4;
      store(stack + sp, destination);
    }
    return true;
  };
  // Two of 1 A and 3 A. Everything is checked first; the second operand is read after the first
  // push, as it would be. A data address is pushed without a length check; the plain decoder
  // takes a failed check.
  // ModeA and ModeB -1: the modes are taken from the op.
  auto pushTwo = [&]<int ModeA = -1, int ModeB = -1>() __attribute__((always_inline)) -> bool {
    const uint8_t modeA = ModeA < 0 ? op->ModeA : static_cast<uint8_t>(ModeA);
    const uint8_t modeB = ModeB < 0 ? op->ModeB : static_cast<uint8_t>(ModeB);
    uint32_t addressA, addressB;
    uint8_t *a, *b;
    if (op->Opcode == 1) [[likely]] {
      // A value and an address: the arguments of a call, the source and target of a copy.
      if (sp < 8 || !operand(modeA, op->A, 4, addressA, a, false) || !operand(modeB, op->B, 0, addressB, b, false))
        return false;
      store(stack + sp - 4, load(a));
      store(stack + sp - 8, addressB);
      sp -= 8;
      return true;
    }
    const bool valueA = op->Opcode & 1;
    const bool valueB = op->Opcode & 2;
    if (sp < 8 || !operand(modeA, op->A, valueA ? 4 : 0, addressA, a, false) ||
        !operand(modeB, op->B, valueB ? 4 : 0, addressB, b, false))
      return false;
    store(stack + sp - 4, valueA ? load(a) : addressA);
    store(stack + sp - 8, valueB ? load(b) : addressB);
    sp -= 8;
    return true;
  };
  // 1 A, 1 B and an operation into D that cannot fault, leaving D's address pushed. Gives D's
  // bytes and address, nil for the plain decoder.
  auto operation = [&](uint32_t& addressD) __attribute__((always_inline)) -> uint8_t* {
    const bool bytes = op->Opcode <= 71;
    const uint64_t width = bytes ? 1 : 4;
    uint32_t addressA, addressB;
    uint8_t *a, *b, *d;
    if (sp < 8 || !operand(op->ModeA, op->A, width, addressA, a, false) ||
        !operand(op->ModeB, op->B, width, addressB, b, false) || !operand(op->ModeD, op->D, width, addressD, d, false))
      return nullptr;
    store(stack + sp - 8, addressB);
    store(stack + sp - 4, addressD);
    sp -= 4;
    if (bytes) {
      const uint8_t x = *a;
      const uint8_t y = *b;
      *d = op->Opcode == 69 ? (x || y) : op->Opcode == 70 ? (x ^ y) : (x && y);
    } else {
      store(d, WordOperation(op->Opcode, load(a), load(b)));
    }
    return d;
  };

  // The same for a 32-bit operation (72-81), with A and B in the spaces the modes name.
  auto operationWord = [&]<int ModeA, int ModeB>(uint32_t& addressD) __attribute__((always_inline)) -> uint8_t* {
    uint32_t addressA, addressB;
    uint8_t *a, *b, *d;
    if (sp < 8 || !operand(ModeA, op->A, 4, addressA, a, false) || !operand(ModeB, op->B, 4, addressB, b, false) ||
        !operand(op->ModeD, op->D, 4, addressD, d, false))
      return nullptr;
    store(stack + sp - 8, addressB);
    store(stack + sp - 4, addressD);
    sp -= 4;
    store(d, WordOperation(op->Opcode, load(a), load(b)));
    return d;
  };

  // A native call. The integer results and the string slot in the stack block or the current data
  // area are stored here; the rest, a call that moved module storage and one that did not take its
  // words go through the runner's own steps after the call. Gives false for the plain decoder;
  // sets `moved` when module storage moved (then everything is taken again).
  auto callNative = [&](bool& moved) __attribute__((always_inline)) -> bool {
    // The function was taken from the slot when the code was decoded (writing the code drops the
    // decoded form); an empty slot goes plain, which raises. The result pointer is read only for a
    // kind that makes a call (as the plain decoder does); the operand is checked either way.
    if (!op->Function)
      return false;
    const bool hasResult = op->Opcode == 22;
    uint32_t resultPointer = 0;
    if (hasResult) {
      const bool calls = op->ResultKind <= 13;
      uint32_t address;
      uint8_t* bytes;
      if (!operand(op->ModeA, op->A, calls ? 4 : 0, address, bytes))
        return false;
      if (calls)
        resultPointer = load(bytes);
    }
    steps += 1;
    sync();
    FPosition = op[1].Position;
    const uint64_t epoch = ScriptStorageEpoch();
    uint8_t* result = nullptr;
    if (!hasResult || (op->Width != 255 && (result = bytesAt(resultPointer, op->Width)))) {
      const int count = FArgumentCount;
      FArgumentCount = 0;
      if (hasResult && op->ResultKind == vkString)
        store(result, 0);  // taken as empty
      TDedaNativeCall call(*this, FArguments.data(), count, hasResult ? op->ResultKind : 14, resultPointer, result,
                           epoch);
      op->Function(call);
      if (ScriptStorageEpoch() != epoch || !call.Checked()) [[unlikely]] {
        AfterNative(call, epoch, op->ResultKind, resultPointer, hasResult);
        moved = true;
        return true;
      }
      if (hasResult && op->ResultKind != vkString) {
        const auto value = static_cast<uint32_t>(call.IntResult());
        if (op->Width == 4)
          store(result, value);
        else if (op->Width == 1)
          *result = static_cast<uint8_t>(value);
        else
          std::memcpy(result, &value, 2);  // the low 16 bits (little-endian)
      }
    } else {
      Invoke(op->Function, op->ResultKind, resultPointer, hasResult);
      if (ScriptStorageEpoch() != epoch) [[unlikely]] {
        moved = true;
        return true;
      }
    }
    // Module storage stayed where it was, so the data area and the stack block did too: only the
    // registers a native may not change but the compiler would otherwise keep across the call are
    // taken again from the state stored before it.
    sp = FStackPointer;
    fp = FFramePointer;
    flag = FFlag;
    steps = FSteps;
    return true;
  };

  // Threaded dispatch: every handler ends in its own jump to the next, which predicts far better
  // than one shared switch. The table follows the order of TScriptFastOp::TKind.
  static void* const handlers[] = {
      &&plain,     &&nop,       &&pushAddress, &&pushValue,   &&pushZero,    &&drop,          &&enter,
      &&doReturn,  &&call,      &&jump,        &&copy,        &&pushTwo,     &&operation,   &&argument,
      &&argumentBytes, &&release, &&native,    &&inPlace00,   &&inPlace01,
      &&inPlace10, &&inPlace11, &&compare00,   &&compare01,   &&compare10,   &&compare11,     &&compareJump00,
      &&compareJump01, &&compareJump10, &&compareJump11, &&operationDrop, &&callTwo00, &&callTwo01,
      &&callTwo10, &&callTwo11, &&moveTwo,
      &&copyReturn, &&pushOperation, &&pushNative, &&nativeDrop, &&moveWord, &&moveWordReturn,
      &&operationMove00, &&operationMove01, &&operationMove10, &&operationMove11,
      &&operationMoveReturn00, &&operationMoveReturn01, &&operationMoveReturn10, &&operationMoveReturn11,
      &&operationWord00, &&operationWord01, &&operationWord10, &&operationWord11,
      &&operationDropWord00, &&operationDropWord01, &&operationDropWord10, &&operationDropWord11,
      &&compareJumpWord00, &&compareJumpWord01, &&compareJumpWord10, &&compareJumpWord11,
      &&stepJump0000, &&stepJump0001, &&stepJump0010, &&stepJump0011, &&stepJump0100, &&stepJump0101,
      &&stepJump0110, &&stepJump0111, &&stepJump1000, &&stepJump1001, &&stepJump1010, &&stepJump1011,
      &&stepJump1100, &&stepJump1101, &&stepJump1110, &&stepJump1111, &&loop};
  static_assert(sizeof handlers / sizeof *handlers == static_cast<size_t>(TKind::Loop) + 1);
#define AMPWISE_DISPATCH()                                  \
  do {                                                      \
    if (Limited && steps + op->Count > limit) [[unlikely]]  \
      goto plain;                                           \
    goto* handlers[static_cast<size_t>(op->Kind)];          \
  } while (0)
#define AMPWISE_NEXT(count) \
  do {                      \
    steps += (count);       \
    ++op;                   \
    AMPWISE_DISPATCH();     \
  } while (0)

  goto resume;

nop:
  AMPWISE_NEXT(1);

pushAddress:
pushValue:
  if (!pushOne())
    goto plain;
  AMPWISE_NEXT(1);

pushZero:
  if (sp < 4)
    goto plain;
  sp -= 4;
  store(stack + sp, 0);
  AMPWISE_NEXT(1);

drop:
  if (static_cast<uint64_t>(sp) + op->N > stackSize)
    goto plain;
  sp += op->N;
  AMPWISE_NEXT(1);

enter:
  if (sp - 4 - static_cast<int64_t>(op->N) < 0)
    goto plain;
  sp -= 4;
  store(stack + sp, static_cast<uint32_t>(fp));
  fp = sp;
  sp -= op->N;
  if (op->N <= 32) {
    // Two stores of a known size that overlap as far as needed, not a call (see reload).
    uint8_t* const zero = stack + sp;
    const uint32_t n = op->N;
    if (n >= 16) {
      std::memset(zero, 0, 16);
      std::memset(zero + n - 16, 0, 16);
    } else if (n >= 8) {
      std::memset(zero, 0, 8);
      std::memset(zero + n - 8, 0, 8);
    } else if (n >= 4) {
      std::memset(zero, 0, 4);
      std::memset(zero + n - 4, 0, 4);
    } else if (n != 0) {
      zero[0] = 0;
      zero[n / 2] = 0;
      zero[n - 1] = 0;
    }
    AMPWISE_NEXT(1);
  }
  sync();
  std::memset(stack + sp, 0, op->N);
  reloadState();
  AMPWISE_NEXT(1);

doReturn: {
  // Only a near return into decoded code; the outermost return and the rest go plain. (A negative
  // frame pointer is far too large taken as unsigned 32 bits.)
  const uint64_t frame = static_cast<uint32_t>(fp);
  if (frame + 12 + op->N > stackSize)
    goto plain;
  if (load(stack + frame + 8) != moduleHandle)
    goto plain;
  const TScriptFastOp* const target = opOf(load(stack + frame + 4));
  if (!target)
    goto plain;
  fp = static_cast<int32_t>(load(stack + frame));
  sp = static_cast<int64_t>(frame + 12 + op->N);
  steps += 1;
  op = target;
  AMPWISE_DISPATCH();
}

call:
  if (sp < 8 || !op->Target)
    goto plain;
  store(stack + sp - 4, moduleHandle);
  store(stack + sp - 8, static_cast<uint32_t>(op[1].Position));
  sp -= 8;
  steps += 1;
  op = op->Target;
  // A function starts with its enter: taken without a dispatch of its own.
  if (op->Kind == TKind::Enter && (!Limited || steps + 1 <= limit))
    goto enter;
  AMPWISE_DISPATCH();

jump: {
  bool taken = true;
  switch (op->Opcode) {
  case 25: taken = flag == 0; break;
  case 26: taken = flag != 0; break;
  case 27: taken = flag < 0; break;
  case 28: taken = flag <= 0; break;
  case 29: taken = flag > 0; break;
  case 30: taken = flag >= 0; break;
  default: break;
  }
  if (!taken)
    AMPWISE_NEXT(1);
  if (!op->Target)
    goto plain;
  steps += 1;
  op = op->Target;
  AMPWISE_DISPATCH();
}

copy:
  if (!copy())
    goto plain;
  AMPWISE_NEXT(1);

copyReturn:
  if (!copy())
    goto plain;
  steps += 1;
  ++op;
  goto doReturn;

pushTwo:
  if (!pushTwo())
    goto plain;
  AMPWISE_NEXT(2);

  // The call's target is an enter. Room for the call's two words is checked with the pushes'.
#define AMPWISE_CALL_TWO(modes, modeA, modeB)                                 \
  callTwo##modes:                                                             \
  if (sp < 16 || !pushTwo.template operator()<modeA, modeB>())                \
    goto plain;                                                               \
  ++op;                                                                       \
  store(stack + sp - 4, moduleHandle);                                        \
  store(stack + sp - 8, static_cast<uint32_t>(op[1].Position));               \
  sp -= 8;                                                                    \
  steps += 3;                                                                 \
  op = op->Target;                                                            \
  if (Limited && steps + 1 > limit)                                           \
    goto plain;                                                               \
  goto enter;
  AMPWISE_CALL_TWO(00, 0, 0)
  AMPWISE_CALL_TWO(01, 0, 1)
  AMPWISE_CALL_TWO(10, 1, 0)
  AMPWISE_CALL_TWO(11, 1, 1)
#undef AMPWISE_CALL_TWO

moveTwo:
  if (!pushTwo())
    goto plain;
  steps += 2;
  ++op;
  if (op->Kind == TKind::CopyReturn)
    goto copyReturn;
  goto copy;

pushOperation:
  if (!pushOne())
    goto plain;
  steps += 1;
  ++op;
  // Into the handler of the operation or the pair it starts; the dispatch allowed for its steps.
  goto* handlers[static_cast<size_t>(op->Kind)];

operation:
  if (!operation(moveAddress))
    goto plain;
  AMPWISE_NEXT(3);

operationDrop:
  if (!operation(moveAddress))
    goto plain;
  steps += 3;
  ++op;
  goto drop;

  // 32-bit operations with A and B in the spaces the modes name.
#define AMPWISE_OPERATION_WORD(modes, modeA, modeB)                                     \
  operationWord##modes:                                                                 \
  if (!operationWord.template operator()<modeA, modeB>(moveAddress))                    \
    goto plain;                                                                         \
  AMPWISE_NEXT(3);                                                                      \
  operationDropWord##modes:                                                             \
  if (!operationWord.template operator()<modeA, modeB>(moveAddress))                    \
    goto plain;                                                                         \
  steps += 3;                                                                           \
  ++op;                                                                                 \
  goto drop;                                                                            \
  operationMove##modes:                                                                 \
  operationMoveReturn##modes:                                                           \
  if (!(moveFrom = operationWord.template operator()<modeA, modeB>(moveAddress)))       \
    goto plain;                                                                         \
  steps += 3;                                                                           \
  ++op;                                                                                 \
  goto moveFrom;
  AMPWISE_OPERATION_WORD(00, 0, 0)
  AMPWISE_OPERATION_WORD(01, 0, 1)
  AMPWISE_OPERATION_WORD(10, 1, 0)
  AMPWISE_OPERATION_WORD(11, 1, 1)
#undef AMPWISE_OPERATION_WORD

moveWord:
moveWordReturn: {
  // 3 A, 1 B, 119 of 4 bytes: the word at B stored at the address A holds. Both words the pushes
  // leave below the stack pointer are written first: B may be one of them.
  uint32_t addressA, addressB;
  uint8_t *a, *b;
  if (sp < 8 || !operand(op->ModeA, op->A, 4, addressA, a, false) || !operand(op->ModeB, op->B, 4, addressB, b, false))
    goto plain;
  const uint32_t target = load(a);
  uint8_t* const to = bytesAt(target, 4);
  if (!to)
    goto plain;
  store(stack + sp - 4, target);
  store(stack + sp - 8, addressB);
  store(to, load(b));
  steps += 3;
  op += 2;
  if (op[-2].Kind == TKind::MoveWordReturn)
    goto doReturn;
  AMPWISE_DISPATCH();
}

  // Copy or CopyReturn, 119 of 4 bytes from moveFrom, whose address the op before pushed, to the
  // address below it. A result stored over that pushed address leaves the copy to the plain decoder.
moveFrom: {
  if (static_cast<uint64_t>(sp) + 8 > stackSize || load(stack + sp) != moveAddress)
    goto plain;
  uint8_t* const to = bytesAt(load(stack + sp + 4), 4);
  if (!to)
    goto plain;
  store(to, load(moveFrom));
  sp += 8;
  steps += 1;
  ++op;
  if (op[-1].Kind == TKind::CopyReturn)
    goto doReturn;
  AMPWISE_DISPATCH();
}

argument: {
  uint32_t address;
  uint8_t* bytes;
  if (FArgumentCount >= MaxNativeWords || !operand(op->ModeA, op->A, 4, address, bytes))
    goto plain;
  FArguments[static_cast<size_t>(FArgumentCount++)] = load(bytes);
  AMPWISE_NEXT(1);
}

argumentBytes: {
  // Values outside the stack block and the current data area, and a list that would overflow, go
  // plain.
  uint32_t address;
  uint8_t* pointer;
  if (!operand(op->ModeA, op->A, 4, address, pointer))
    goto plain;
  const uint8_t* value = bytesAt(load(pointer), op->N);
  const uint32_t whole = op->N / 4;
  const uint32_t words = whole + (op->N % 4 != 0);
  if (!value || static_cast<uint64_t>(FArgumentCount) + words > MaxNativeWords)
    goto plain;
  sync();
  AppendValueWords(value, op->N);
  reloadState();
  AMPWISE_NEXT(1);
}

release: {
  uint32_t address;
  uint8_t* slotBytes;
  if (!operand(op->ModeA, op->A, 4, address, slotBytes))
    goto plain;
  const uint32_t handle = load(slotBytes);
  store(slotBytes, 0);
  if (handle != 0) {
    // Releasing a string moves no module storage: as after a native call, only the registers
    // are taken back.
    sync();
    ReleaseNonEmptyScriptString(handle);
    sp = FStackPointer;
    fp = FFramePointer;
    flag = FFlag;
    steps = FSteps;
  }
  AMPWISE_NEXT(1);
}

native: {
  bool moved = false;
  if (!callNative(moved))
    goto plain;
  if (moved) [[unlikely]]
    goto resume;  // module storage moved: take everything again
  ++op;
  AMPWISE_DISPATCH();
}

nativeDrop: {
  bool moved = false;
  if (!callNative(moved))
    goto plain;
  if (moved) [[unlikely]]
    goto resume;
  ++op;
  goto drop;
}

pushNative:
  if (!pushOne())
    goto plain;
  steps += 1;
  ++op;
  if (op->Kind == TKind::NativeDrop)
    goto nativeDrop;
  goto native;

#define AMPWISE_IN_PLACE(label, modeA, modeB)          \
  label:                                               \
  if (!inPlace.template operator()<modeA, modeB>())    \
    goto plain;                                        \
  AMPWISE_NEXT(3);
  AMPWISE_IN_PLACE(inPlace00, 0, 0)
  AMPWISE_IN_PLACE(inPlace01, 0, 1)
  AMPWISE_IN_PLACE(inPlace10, 1, 0)
  AMPWISE_IN_PLACE(inPlace11, 1, 1)
#undef AMPWISE_IN_PLACE

#define AMPWISE_COMPARE(label, modeA, modeB)                    \
  label : {                                                     \
    const int result = compare.template operator()<modeA, modeB>(); \
    if (result < 0)                                             \
      goto plain;                                               \
    sp -= 4;                                                    \
    AMPWISE_NEXT(3);                                            \
  }
  AMPWISE_COMPARE(compare00, 0, 0)
  AMPWISE_COMPARE(compare01, 0, 1)
  AMPWISE_COMPARE(compare10, 1, 0)
  AMPWISE_COMPARE(compare11, 1, 1)
#undef AMPWISE_COMPARE

  // 139 pops the result's address and tests its byte; 25 or 26 jumps on the flag. A result
  // stored into the word 139 pops changes that address: the plain decoder takes that case.
  // Word: the op compares 32-bit integers into a frame D.
#define AMPWISE_COMPARE_JUMP(label, modeA, modeB, word)                                   \
  label : {                                                                               \
    int result;                                                                           \
    if (word) {                                                                           \
      if (static_cast<uint64_t>(fp + op->D - (sp - 4)) < 4)                               \
        goto plain;                                                                       \
      result = compare.template operator()<modeA, modeB, 4, 0>();                         \
    } else if (op->ModeD == 0) {                                                          \
      if (static_cast<uint64_t>(fp + op->D - (sp - 4)) < 4)                               \
        goto plain;                                                                       \
      result = op->Width == 4 ? compare.template operator()<modeA, modeB, 4, 0>()         \
                              : compare.template operator()<modeA, modeB, -1, 0>();       \
    } else {                                                                              \
      result = compare.template operator()<modeA, modeB>();                               \
    }                                                                                     \
    if (result < 0) /* the target is always decoded: it starts an op */                   \
      goto plain;                                                                         \
    flag = static_cast<int8_t>(result ^ 1);                                               \
    steps += 5;                                                                           \
    /* A branch of its own, predicted, not a select the next dispatch would wait for. */  \
    if (result == op->JumpOn) {                                                           \
      op = op->Target;                                                                    \
      AMPWISE_DISPATCH();                                                                 \
    }                                                                                     \
    ++op;                                                                                 \
    AMPWISE_DISPATCH();                                                                   \
  }
  AMPWISE_COMPARE_JUMP(compareJump00, 0, 0, false)
  AMPWISE_COMPARE_JUMP(compareJump01, 0, 1, false)
  AMPWISE_COMPARE_JUMP(compareJump10, 1, 0, false)
  AMPWISE_COMPARE_JUMP(compareJump11, 1, 1, false)
  AMPWISE_COMPARE_JUMP(compareJumpWord00, 0, 0, true)
  AMPWISE_COMPARE_JUMP(compareJumpWord01, 0, 1, true)
  AMPWISE_COMPARE_JUMP(compareJumpWord10, 1, 0, true)
  AMPWISE_COMPARE_JUMP(compareJumpWord11, 1, 1, true)
#undef AMPWISE_COMPARE_JUMP

  // The loop's step: the in-place operation, then straight on to the compare-and-jump after it,
  // whose step count the dispatch has already allowed for.
#define AMPWISE_STEP_JUMP(label, modeA, modeB, next)   \
  label:                                               \
  if (!inPlace.template operator()<modeA, modeB>())    \
    goto plain;                                        \
  steps += 3;                                          \
  ++op;                                                \
  goto next;
  AMPWISE_STEP_JUMP(stepJump0000, 0, 0, compareJump00)
  AMPWISE_STEP_JUMP(stepJump0001, 0, 0, compareJump01)
  AMPWISE_STEP_JUMP(stepJump0010, 0, 0, compareJump10)
  AMPWISE_STEP_JUMP(stepJump0011, 0, 0, compareJump11)
  AMPWISE_STEP_JUMP(stepJump0100, 0, 1, compareJump00)
  AMPWISE_STEP_JUMP(stepJump0101, 0, 1, compareJump01)
  AMPWISE_STEP_JUMP(stepJump0110, 0, 1, compareJump10)
  AMPWISE_STEP_JUMP(stepJump0111, 0, 1, compareJump11)
  AMPWISE_STEP_JUMP(stepJump1000, 1, 0, compareJump00)
  AMPWISE_STEP_JUMP(stepJump1001, 1, 0, compareJump01)
  AMPWISE_STEP_JUMP(stepJump1010, 1, 0, compareJump10)
  AMPWISE_STEP_JUMP(stepJump1011, 1, 0, compareJump11)
  AMPWISE_STEP_JUMP(stepJump1100, 1, 1, compareJump00)
  AMPWISE_STEP_JUMP(stepJump1101, 1, 1, compareJump01)
  AMPWISE_STEP_JUMP(stepJump1110, 1, 1, compareJump10)
  AMPWISE_STEP_JUMP(stepJump1111, 1, 1, compareJump11)
#undef AMPWISE_STEP_JUMP

loop: {
  // X (op[0]) and Y (op[1]) add in place, Z (op[2]) compares and jumps back to X. Nothing in them
  // moves the frame, the stack pointer or a region, so every operand is checked once here. A
  // failed check leaves X to its own handler.
  const TScriptFastOp* const x = op;
  const TScriptFastOp* const y = op + 1;
  const TScriptFastOp* const z = op + 2;
  TLoopRound round;
  uint32_t unused;
  if (sp < 8 || !operand(x->ModeA, x->A, 4, round.AddressX, round.X) ||
      !operand(x->ModeB, x->B, 4, round.AddressXB, round.XB) || !operand(y->ModeA, y->A, 4, round.AddressY, round.Y) ||
      !operand(y->ModeB, y->B, 4, round.AddressYB, round.YB) || !operand(z->ModeA, z->A, z->Width, unused, round.ZA) ||
      !operand(z->ModeB, z->B, z->Width, round.AddressZB, round.ZB) ||
      !operand(z->ModeD, z->D, 1, round.AddressZD, round.ZD) ||
      (z->ModeD == 0 && static_cast<uint64_t>(fp + z->D - (sp - 4)) < 4))
    goto* handlers[static_cast<size_t>(TKind::InPlace) + 2 * x->ModeA + x->ModeB];
  round.Top = stack + sp;
  round.OpX = x->Opcode;
  round.OpY = y->Opcode;
  round.Wide = z->Width == 4;
  round.Relation = z->Relation;
  // The dispatch allowed for one round.
  const uint64_t rounds = Limited ? (limit - steps) / 11 : ~uint64_t{0};
  uint8_t result = 0;
  const uint64_t ran = RunLoopRounds(round, rounds, result);
  steps += 11 * ran;
  flag = static_cast<int8_t>(result ^ 1);
  // Out of the loop, or at the step limit going round again (the dispatch then takes X one
  // opcode at a time).
  op = result == ((round.Relation & 8) != 0) ? x : z + 1;
  AMPWISE_DISPATCH();
}

plain:
  FPosition = op->Position;
unmapped:
  // The plain decoder takes one opcode: one that no fast operation covers, a position the sweep
  // left without an op, or a check that failed.
  sync();
  if (PlainStep(slot))
    return;
resume:
  // Members hold the state, FPosition the next opcode.
  reload();
  op = opOf(static_cast<uint32_t>(FPosition));
  if (!op)
    goto unmapped;
  AMPWISE_DISPATCH();
#undef AMPWISE_NEXT
#undef AMPWISE_DISPATCH
}

template void TRCPURunner::LoopDecoded<false>(std::unique_ptr<TDedaSuspendState>& slot);
template void TRCPURunner::LoopDecoded<true>(std::unique_ptr<TDedaSuspendState>& slot);

}  // namespace ampwise
