// The byte-code interpreter: one runner per run of a module, its address space of checked regions,
// and the saved state of a suspended run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/AnsiString.h"
#include "report/project/RvClass.h"

namespace ampwise {

class TRCPUModule;
class TDedaNativeCall;

// A script address: region number in the high 8 bits, offset in the low 24. Region 0 is none, so
// address 0 is nil.
constexpr int ScriptRegionShift = 24;
constexpr uint32_t ScriptOffsetMask = (1u << ScriptRegionShift) - 1;
constexpr int MaxNativeWords = 256;

// One region of a run's address space.
struct TScriptRegion {
  // Kept: read-only copies a native handed to the script, alive until the run ends.
  enum class TKind : uint8_t { Stack, Cells, Data, Code, Kept };
  TKind Kind = TKind::Stack;
  uint32_t Module = 0;  // module handle, for data and code
};

// A parameter pushed for a run: a copy of an event field in a cell, written back when the run
// ends, suspends or raises.
struct TScriptParamCell {
  TDedaModuleParam Param;
  uint32_t Offset = 0;  // in the cell block
};

// What a suspended run keeps until the next run of its event resumes it.
class TRCPUSuspendState : public TDedaSuspendState {
public:
  ~TRCPUSuspendState() override;
  int32_t StackPointer = 0;
  int32_t FramePointer = 0;
  uint32_t Module = 0;  // module handle
  int32_t Position = 0;
  std::vector<uint8_t> Stack;
  int8_t Flag = 0;
  std::vector<TScriptRegion> Regions;
  std::vector<uint8_t> Cells;
  std::vector<TScriptParamCell> Params;
  std::vector<uint8_t> Kept;
};

// One operation of the decoded form of a module's code: one opcode, or a fused run of several
// whose operands are frame- or data-relative. Everything the byte code says is resolved once.
struct TScriptFastOp {
  enum class TKind : uint8_t {
    Plain,        // the opcode at Position runs through the plain decoder
    Nop,          // 136, 141
    PushAddress,  // 1 A
    PushValue,    // 3 A
    PushZero,     // 8
    Drop,         // 9 n
    Enter,        // 10 n
    Return,       // 19 n, 20 n
    Call,         // 21 t
    Jump,         // 25-31 d
    Copy,         // 119-121 n
    PushTwo,      // two of 1 A and 3 A (Opcode bit 0 and bit 1: the first and the second pushes a value)
    Operation,    // 1 A, 1 B, a byte or 32-bit operation that cannot fault, into D
    // Native calls and their arguments; A may also be stack-relative (mode 2).
    Argument,       // 17 A
    ArgumentBytes,  // 18 A n
    Release,        // 15 A
    Native,         // 22 k A slot, 23 slot (N: the slot's code position)
    // The fused runs below come in four kinds each, by the modes of A and B: frame-frame,
    // frame-data, data-frame, data-data.
    InPlace,      // 1 A, 1 B, 125-127
    InPlaceLast = InPlace + 3,
    Compare,      // 1 A, 1 B, a comparison of bytes or 32-bit integers into D
    CompareLast = Compare + 3,
    CompareJump,  // the same, then 139 and 25 or 26
    CompareJumpLast = CompareJump + 3,
    // Two ops in one dispatch; the second stays in place after the first as an op of its own (code
    // may jump to it), so the first only stands for both and falls back to itself alone.
    OperationDrop,  // Operation, then Drop
    CallTwo,        // PushTwo, then a Call into an Enter (four kinds by the modes of the pushes)
    CallTwoLast = CallTwo + 3,
    MoveTwo,        // PushTwo, then Copy (or CopyReturn)
    CopyReturn,     // Copy, then Return
    PushOperation,  // PushAddress or PushValue, then Operation (or a pair it starts)
    PushNative,     // PushAddress or PushValue, then Native (or NativeDrop)
    NativeDrop,     // Native, then Drop
    // A word stored through a pointer: the copy (119 of 4 bytes, or such a CopyReturn) after
    // PushTwo of a value and an address, or after a 32-bit Operation; its source is known.
    MoveWord,             // PushTwo, then Copy
    MoveWordReturn,       // PushTwo, then CopyReturn
    OperationMove,        // Operation, then Copy (four kinds by the modes of A and B)
    OperationMoveLast = OperationMove + 3,
    OperationMoveReturn,  // Operation, then CopyReturn (four kinds)
    OperationMoveReturnLast = OperationMoveReturn + 3,
    // Operation and OperationDrop of a 32-bit operation (72-81), four kinds each by the modes of A
    // and B.
    OperationWord,
    OperationWordLast = OperationWord + 3,
    OperationDropWord,
    OperationDropWordLast = OperationDropWord + 3,
    // CompareJump of 32-bit integers into a frame D, four kinds by the modes of A and B.
    CompareJumpWord,
    CompareJumpWordLast = CompareJumpWord + 3,
    // The loop's step: InPlace, then CompareJump; 16 kinds by the modes of the in-place A and B
    // and of the compared A and B.
    StepJump,
    StepJumpLast = StepJump + 15,
    // A loop of one in-place statement and its step: InPlace, then StepJump whose jump goes back
    // to the InPlace. Frame, stack and data do not move while it goes round, so its operands are
    // checked once on entry.
    Loop,
  };
  TKind Kind = TKind::Plain;
  uint8_t Opcode = 0;  // of the operation (the jump's for Jump)
  uint8_t Count = 1;   // opcodes it stands for (with the op after it, for the two-op kinds)
  uint8_t ModeA = 0, ModeB = 0, ModeD = 0;  // 0 frame, 1 data, 2 stack (A of the native ops only)
  uint8_t ResultKind = 0;                   // of a native call
  uint8_t Width = 4;  // of the compared values; of a native's result slot (0 none, 255 a float or none)
  uint8_t Relation = 0;  // comparisons: bit (order + 1) set where the relation holds; bit 3: 25 jumps on true
  uint8_t JumpOn = 0;    // compare-and-jump: the result it jumps on (bit 3 of Relation)
  int32_t A = 0, B = 0, D = 0;  // frame displacement or data offset
  uint32_t N = 0;
  int32_t Position = 0;  // the next op starts where this one ends
  TDedaNativeFunction Function = nullptr;  // of a native call's slot as linked; nil goes plain
  const TScriptFastOp* Target = nullptr;   // of a jump or call; nil leaves it to the plain decoder
};

struct TScriptDecodedCode {
  std::vector<TScriptFastOp> Ops;
  std::vector<const TScriptFastOp*> OpAt;  // code position -> the op starting there, or nil
};

// Decodes `code` once: a linear sweep, runs of frequent opcodes fused where no jump lands inside.
// Positions the sweep does not reach, or reaches inside a fused run, have no op; code above 1 MiB
// gets none at all.
std::shared_ptr<const TScriptDecodedCode> DecodeScriptCode(const std::vector<uint8_t>& code);

class TRCPURunner {
  // A native that moved module storage takes the views again before it reaches script memory.
  friend class TDedaNativeCall;

public:
  // Runs `module` from its entry position with `params` pushed, or resumes the state in `slot`.
  void Run(TRCPUModule* module, std::vector<TDedaModuleParam> params, std::unique_ptr<TDedaSuspendState>& slot);

  // Pointer to `size` bytes at `address`, inside one region (writable unless code); raises
  // "Invalid address mode" otherwise.
  uint8_t* Access(uint32_t address, uint32_t size, bool write)
  {
    const uint32_t region = address >> ScriptRegionShift;
    const uint32_t offset = address & ScriptOffsetMask;
    if (region == 0 || region > FViews.size()) [[unlikely]]
      FailAddress();
    const TView& view = FViews[region - 1];
    if ((write && !view.Writable) || static_cast<uint64_t>(offset) + size > view.Length) [[unlikely]]
      FailAddress();
    return view.Base + offset;
  }
  // Keeps a read-only copy of `bytes` until the run ends (a suspended run's state holds it) and
  // gives its script address; "Out of script memory" past 16 MiB in one run.
  uint32_t KeepReadOnly(std::span<const uint8_t> bytes);
  // Instructions a run may execute; 0 is no limit. Past it the run raises "Step limit reached".
  uint64_t StepLimit = 0;
  uint64_t Steps() const { return FSteps; }
  // Runs the module's decoded form (see DecodeScriptCode). Memory, dead words below the stack
  // pointer included, errors and suspension points are those of one opcode at a time.
  bool FastPath = true;
  // Keeps the stack block after the run, for tests that compare runs.
  bool KeepStack = false;
  const std::vector<uint8_t>& Stack() const { return FStack; }
  int32_t StackPointer() const { return FStackPointer; }
  int32_t FramePointer() const { return FFramePointer; }
  int8_t Flag() const { return FFlag; }

private:
  void Start(TRCPUModule* module, std::vector<TDedaModuleParam>& params);
  void Resume(TRCPUSuspendState& state);
  void Loop(std::unique_ptr<TDedaSuspendState>& slot);
  template <bool Limited>
  void LoopDecoded(std::unique_ptr<TDedaSuspendState>& slot);
  // One opcode through the plain decoder, under the step limit; whether the run ended.
  [[gnu::noinline]] bool PlainStep(std::unique_ptr<TDedaSuspendState>& slot);
  void Step(std::unique_ptr<TDedaSuspendState>& slot);
  void WriteBack();
  void ReleaseCells();

  // Stack.
  void Reserve(uint32_t n);
  void Drop(uint32_t n);
  void Push(uint32_t value);
  uint32_t Pop();
  uint32_t StackAddress(int64_t offset);

  // Code.
  uint8_t FetchByte();
  uint32_t FetchVarInt();
  int32_t FetchDisplacement();
  uint32_t FetchAddress();
  uint32_t Fetch32();
  void SetPosition(int64_t position);
  void SetCurrentModule(TRCPUModule* module);
  TRCPUModule* ModuleOfHandle(uint32_t handle);
  TRCPUModule* Import(uint32_t number);

  // Memory.
  uint32_t RegionOf(TScriptRegion::TKind kind, uint32_t module);
  uint32_t Load32(uint32_t address) { return LoadWordAt(Access(address, 4, false)); }
  void Store32(uint32_t address, uint32_t value);
  static uint32_t LoadWordAt(const uint8_t* bytes);
  void AssignString(uint32_t destination, uint32_t sourceHandle, bool releaseOld);
  void StoreNewString(uint32_t destination, const AnsiString& text, bool releaseOld);
  const AnsiString& StringAt(uint32_t address);
  void Copy(uint32_t from, uint32_t to, uint32_t n);
  void AppendArgument(uint32_t word);
  // Opcode 18's words of an n-byte value: the partial last word zero-extended first, then the
  // whole words from the last. The caller has checked that they fit in the list.
  void AppendValueWords(const uint8_t* bytes, uint32_t n);
  // Opcodes 22 and 23: the function of the slot at `slotOffset` (or "Native function not linked"),
  // called through Invoke.
  void CallNative(uint8_t kind, uint32_t resultPointer, uint32_t slotOffset, bool hasResult);
  // Calls `function` with the argument list, which it empties, and stores the result by `kind`.
  void Invoke(TDedaNativeFunction function, uint8_t kind, uint32_t resultPointer, bool hasResult);
  // What follows a native's return: the views taken again when module storage moved since `epoch`,
  // the argument words checked, the result stored by `kind`.
  void AfterNative(TDedaNativeCall& call, uint64_t epoch, uint8_t kind, uint32_t resultPointer, bool hasResult);
  [[noreturn]] static void FailAddress();

  void Compare(uint8_t op);
  void Binary(uint8_t op);
  void Unary(uint8_t op);
  void Convert(uint8_t op);
  void TwoStage();
  void InPlace(uint8_t op);

  // Where each region's bytes lie now; refreshed when a region is added, when a kept copy is
  // added, and after a native call that moved module storage (see ScriptStorageEpoch).
  struct TView {
    uint8_t* Base = nullptr;
    uint64_t Length = 0;
    bool Writable = false;
  };
  void RefreshViews();
  TView ViewOf(const TScriptRegion& region);

  TRCPUModule* FModule = nullptr;
  uint32_t FModuleHandle = 0;
  uint32_t FDataRegion = 0;
  std::vector<TView> FViews;
  const uint8_t* FCode = nullptr;
  int64_t FCodeSize = 0;
  int32_t FPosition = 0;
  int32_t FOpcodeAt = 0;
  int32_t FStackPointer = 0;
  int32_t FFramePointer = 0;
  int32_t FStackSize = 0;
  int8_t FFlag = 0;
  bool FEnd = false;
  uint64_t FSteps = 0;
  std::vector<uint8_t> FStack;
  std::vector<uint8_t> FCells;
  std::vector<TScriptParamCell> FParams;
  std::vector<TScriptRegion> FRegions;
  std::vector<uint8_t> FKept;
  // The native argument list.
  std::array<uint32_t, MaxNativeWords> FArguments;
  int FArgumentCount = 0;
};

}  // namespace ampwise
