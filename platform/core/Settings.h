// The per-user settings store that stands in for the registry: one INI file per application.
#pragma once

#include <memory>
#include <string>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"

namespace ampwise {

AMPWISE_EXCEPTION(ERegistryException, Exception);

// A key path "SOFTWARE\<Organisation>\<Application>\<Group>..." of the current user maps to the INI
// file <config>/<Organisation>/<Application>.ini and the group path inside it, where <config> is
// $XDG_CONFIG_HOME (when absolute) or $HOME/.config, looked up at each OpenKey so tests can point
// it at a temporary folder. Values are byte strings: stored as text when they are valid UTF-8
// (paths are), otherwise as a byte array, and read back unchanged.
class TRegistry : public TObject {
  AMPWISE_CLASS(TRegistry)

  TRegistry();
  ~TRegistry() override;

  // Opens the key; with `canCreate` a missing key (and its folder) is created, otherwise a missing
  // key fails. False when the key cannot be opened.
  bool OpenKey(const AnsiString& key, bool canCreate);
  void CloseKey();
  bool KeyOpen() const;
  // The INI file of the open key ("" when none is open).
  std::string FileName() const;

  bool ValueExists(const AnsiString& name) const;
  // The value, or `defaultValue` when no key is open, the value is missing or cannot be read.
  AnsiString ReadString(const AnsiString& name, const AnsiString& defaultValue = AnsiString()) const;
  // Writes and flushes the value; raises ERegistryException "Failed to set data for '<name>'"
  // when no key is open or the file cannot be written.
  void WriteString(const AnsiString& name, const AnsiString& value);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The folder that holds the settings files of the current user.
std::string ConfigHome();

}  // namespace ampwise
