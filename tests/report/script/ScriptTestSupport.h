// Helpers of the script tests: a small report project (items with modules and a module manager)
// behind the run time's project link, stream helpers and the dump for the independent decoder.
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
  module.SaveToStream(stream);
  return StreamBytes(stream);
}

inline std::unique_ptr<TRCPUModule> ReadModule(const std::string& bytes, TComponent* ownerItem = nullptr,
                                               TComponent* project = nullptr)
{
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return std::unique_ptr<TRCPUModule>(TRCPUModule::CreateFromStream(stream, ownerItem, project));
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

// A project item of the test project: a component with a kind and an owned module.
class TestItem : public TComponent {
public:
  TestItem(TComponent* owner, const AnsiString& name, TScriptProjectLink::TItemKind kind)
      : TComponent(owner), Kind(kind)
  {
    SetName(name);
  }
  ~TestItem() override { Module.reset(); }
  TScriptProjectLink::TItemKind Kind;
  std::unique_ptr<TRCPUModule> Module;
};

// The test project's side of the link: items by class, a module manager that reads shared
// modules from `Files` (name -> stream bytes) and records every name it was asked for.
class TestProject : public TScriptProjectLink {
public:
  TestProject() : Manager(std::make_unique<TestItem>(nullptr, "Project", TItemKind::ProjectManager))
  {
    FSaved = ScriptProjectLink;
    ScriptProjectLink = this;
  }
  ~TestProject() override
  {
    Shared.clear();
    Manager.reset();
    ScriptProjectLink = FSaved;
  }

  TestItem* AddItem(TComponent* owner, const AnsiString& name, TItemKind kind)
  {
    return new TestItem(owner, name, kind);
  }

  TItemKind ItemKind(TComponent* component) override
  {
    auto* item = dynamic_cast<TestItem*>(component);
    return item ? item->Kind : TItemKind::NotAnItem;
  }
  TRCPUModule* ItemModule(TComponent* item) override
  {
    auto* testItem = dynamic_cast<TestItem*>(item);
    return testItem ? testItem->Module.get() : nullptr;
  }
  TComponent* ProjectManagerOf(TComponent* component) override
  {
    while (component && ItemKind(component) != TItemKind::ProjectManager)
      component = component->Owner();
    return component;
  }
  TRCPUModule* LoadSharedModule(TComponent* projectManager, const AnsiString& name) override
  {
    Asked.push_back(name);
    for (auto& module : Shared) {
      if (SameText(module->Name(), name))
        return module.get();
    }
    auto file = Files.find(name);
    if (file == Files.end())
      throw EFOpenError("Cannot open file " + name + ".RVC");
    Shared.push_back(ReadModule(file->second, nullptr, projectManager));
    return Shared.back().get();
  }
  void DropModule(TComponent*, TRCPUModule* module) override
  {
    ++Drops;
    for (auto& shared : Shared) {
      if (shared.get() != module)
        shared->DropImport(module, 0);
    }
  }

  std::unique_ptr<TestItem> Manager;
  std::vector<std::unique_ptr<TRCPUModule>> Shared;
  std::map<std::string, std::string> Files;
  std::vector<AnsiString> Asked;
  int Drops = 0;

private:
  TScriptProjectLink* FSaved;
};

}  // namespace ampwise::test
