// The byte-code interpreter: one runner per run of a module, its address space of checked regions,
// and the saved state of a suspended run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/AnsiString.h"
#include "report/project/RvClass.h"

namespace ampwise {

class TRCPUModule;

// A script address: region number in the high 8 bits, offset in the low 24. Region 0 is none, so
// address 0 is nil.
constexpr int ScriptRegionShift = 24;
constexpr uint32_t ScriptOffsetMask = (1u << ScriptRegionShift) - 1;
constexpr int MaxNativeWords = 256;

// One region of a run's address space.
struct TScriptRegion {
  enum class TKind : uint8_t { Stack, Cells, Data, Code };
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
};

class TRCPURunner {
public:
  // Runs `module` from its entry position with `params` pushed, or resumes the state in `slot`.
  void Run(TRCPUModule* module, std::vector<TDedaModuleParam> params, std::unique_ptr<TDedaSuspendState>& slot);

  // Pointer to `size` bytes at `address`, inside one region (writable unless code); raises
  // "Invalid address mode" otherwise.
  uint8_t* Access(uint32_t address, uint32_t size, bool write);
  // Instructions a run may execute; 0 is no limit. Past it the run raises "Step limit reached".
  uint64_t StepLimit = 0;
  uint64_t Steps() const { return FSteps; }

private:
  void Start(TRCPUModule* module, std::vector<TDedaModuleParam>& params);
  void Resume(TRCPUSuspendState& state);
  void Loop(std::unique_ptr<TDedaSuspendState>& slot);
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
  void CallNative(uint8_t kind, uint32_t resultPointer, uint32_t slotOffset, bool hasResult);

  void Compare(uint8_t op);
  void Binary(uint8_t op);
  void Unary(uint8_t op);
  void Convert(uint8_t op);
  void TwoStage();
  void InPlace(uint8_t op);

  // Where each region's bytes lie now; refreshed when a region is added and after native calls
  // (a native may resize or free a data area).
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
  std::vector<uint32_t> FArguments;
};

}  // namespace ampwise
