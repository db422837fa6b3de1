// A script module for tests of report projects: records the calls it gets, runs a C++ callback per
// code position with the parameters pushed for it, can leave a suspend state, and saves given bytes.
// TTestModuleFactory installs it as the module factory for its lifetime.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Streams.h"
#include "report/project/RvClass.h"

namespace ampwise::test {

// What a suspending callback leaves behind.
class TTestSuspendState : public TDedaSuspendState {
public:
  explicit TTestSuspendState(int step = 0) : Step(step) {}
  int Step;
};

class TTestModule : public TDedaModule {
public:
  // The code at one position: gets the pushed parameters and the event's suspend slot.
  using TCode = std::function<void(std::vector<TDedaModuleParam>& params, std::unique_ptr<TDedaSuspendState>& state)>;

  AnsiString ClassName() const override { return "TTestModule"; }

  void BindImports() override { Calls.push_back("BindImports"); }
  void SaveToStream(TStream& stream) override
  {
    Calls.push_back("SaveToStream");
    stream.WriteString(Bytes);
  }
  void DropImport(TDedaModule* module, TDedaModule* other) override { Calls.push_back("DropImport"); }
  void BuildSource() override { Calls.push_back("BuildSource"); }
  void Compile(bool firstPass) override { Calls.push_back(firstPass ? "Compile 1" : "Compile 0"); }
  void BindEvents() override { Calls.push_back("BindEvents"); }
  void PushParam(const TDedaModuleParam& param) override { FPending.push_back(param); }
  void Execute(int32_t position, std::unique_ptr<TDedaSuspendState>& state) override
  {
    Calls.push_back("Execute " + std::to_string(position));
    std::vector<TDedaModuleParam> params = std::move(FPending);
    FPending.clear();
    PushedCounts.push_back(params.size());
    auto code = Code.find(position);
    if (code != Code.end())
      code->second(params, state);
  }

  std::vector<std::string> Calls;
  std::vector<size_t> PushedCounts;  // parameters each Execute saw
  std::map<int32_t, TCode> Code;
  std::string Bytes;  // what SaveToStream writes; a module read from a stream starts with its bytes

private:
  std::vector<TDedaModuleParam> FPending;
};

// While alive, CreateModuleProc makes TTestModules: one read from a stream takes the stream's
// remaining bytes; `Raise` makes the factory fail instead; `Made` lists what it made.
class TTestModuleFactory {
public:
  TTestModuleFactory() : FPrevious(std::move(CreateModuleProc))
  {
    CreateModuleProc = [this](TStream* stream, TDedaProjectItem* item, TDedaProjectItem* owner) {
      if (Raise)
        throw EReadError("Stream read error");
      auto module = std::make_unique<TTestModule>();
      if (stream)
        module->Bytes = stream->ReadString(stream->Remaining());
      if (Setup)
        Setup(*module);
      Made.push_back(module.get());
      return std::unique_ptr<TDedaModule>(std::move(module));
    };
  }
  ~TTestModuleFactory() { CreateModuleProc = std::move(FPrevious); }
  TTestModuleFactory(const TTestModuleFactory&) = delete;
  TTestModuleFactory& operator=(const TTestModuleFactory&) = delete;

  bool Raise = false;
  std::function<void(TTestModule&)> Setup;
  std::vector<TTestModule*> Made;  // not owned: their items own them

private:
  std::function<std::unique_ptr<TDedaModule>(TStream*, TDedaProjectItem*, TDedaProjectItem*)> FPrevious;
};

}  // namespace ampwise::test
