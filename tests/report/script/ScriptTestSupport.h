// Helpers of the script tests: stream helpers, a module manager over in-memory files, and the dump
// for the independent decoder.
#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Streams.h"
#include "report/project/RvProj.h"
#include "report/script/RvScriptModule.h"
#include "support/ModuleBuilder.h"

namespace ampwise::test {

inline std::string StreamBytes(TMemoryStream& stream)
{
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), stream.Size());
  return bytes;
}

inline std::string SaveModule(const TRCPUModule& module)
{
  TMemoryStream stream;
  module.WriteTo(stream);
  return StreamBytes(stream);
}

inline std::unique_ptr<TRCPUModule> ReadModule(const std::string& bytes, TDedaProjectItem* ownerItem = nullptr,
                                               TComponent* project = nullptr)
{
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return TRCPUModule::CreateFromStream(stream, ownerItem, project);
}

// When AMPWISE_RVC_DUMP_DIR is set, writes the stream and the listing the test expects of it;
// tests/tools/rvc_decode.py decodes the one and compares it with the other.
inline void DumpForDecoder(const std::string& name, const std::string& bytes, const std::string& listing)
{
  const char* folder = std::getenv("AMPWISE_RVC_DUMP_DIR");
  if (!folder)
    return;
  std::ofstream(std::string(folder) + "/" + name + ".rvc", std::ios::binary) << bytes;
  std::ofstream(std::string(folder) + "/" + name + ".lst", std::ios::binary) << listing;
}

// A module manager over `Files` (name -> stream bytes) that records every name it was asked for;
// installed for its lifetime.
class TestModuleManager : public TScriptModuleManager {
public:
  TestModuleManager() : FSaved(ScriptModuleManager) { ScriptModuleManager = this; }
  ~TestModuleManager() override
  {
    // One at a time: each asks the manager to drop it from the others.
    while (!Shared.empty()) {
      std::unique_ptr<TRCPUModule> module = std::move(Shared.back());
      Shared.pop_back();
    }
    ScriptModuleManager = FSaved;
  }
  TestModuleManager(const TestModuleManager&) = delete;
  TestModuleManager& operator=(const TestModuleManager&) = delete;

  TRCPUModule* LoadSharedModule(TDedaProjectManager* project, const AnsiString& name) override
  {
    Asked.push_back(name);
    for (auto& module : Shared) {
      if (SameText(module->Name(), name))
        return module.get();
    }
    auto file = Files.find(name);
    if (file == Files.end())
      throw EFOpenError("Cannot open file \"" + name + ".RVC\"");
    auto module = ReadModule(file->second, nullptr, project);
    Shared.push_back(std::move(module));
    return Shared.back().get();
  }
  void DropModule(TDedaProjectManager*, TRCPUModule* module) override
  {
    ++Drops;
    for (auto& shared : Shared) {
      if (shared && shared.get() != module)
        shared->DropImport(module, 0);
    }
  }

  std::vector<std::unique_ptr<TRCPUModule>> Shared;
  std::map<std::string, std::string> Files;
  std::vector<AnsiString> Asked;
  int Drops = 0;

private:
  TScriptModuleManager* FSaved;
};

// Gives `item` a module read from `bytes` (its owner item is the item itself).
inline TRCPUModule* GiveModule(TDedaProjectItem* item, const std::string& bytes)
{
  auto module = ReadModule(bytes, item, item);
  TRCPUModule* raw = module.get();
  item->SetModule(std::move(module));
  return raw;
}

}  // namespace ampwise::test
