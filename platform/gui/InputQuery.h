// The input query: a dialog asking for one line of text, behind a service with a Qt dialog and a
// scripted double. The application object also puts it into the core hook for model code.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/core/AnsiString.h"

namespace ampwise {

class IInputQueryService {
public:
  virtual ~IInputQueryService() = default;
  // Shows `caption` and `prompt` with an edit box holding `value`; true with `value` set to the
  // text typed when confirmed, false (value unchanged) when cancelled.
  virtual bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) = 0;
};

// The current service (a cancelling stand-in until the application object installs Qt's); the
// setter returns the previous one, nullptr reinstates the stand-in. Not owned.
IInputQueryService& InputQueryService();
IInputQueryService* SetInputQueryService(IInputQueryService* service);
IInputQueryService& QtInputQueryService();

// Installs itself while alive, records every query and answers from a queue (cancel when empty).
class TScriptedInputQuery : public IInputQueryService {
public:
  struct Record {
    AnsiString Caption;
    AnsiString Prompt;
    AnsiString Value;  // the value offered
  };

  TScriptedInputQuery();
  ~TScriptedInputQuery() override;
  TScriptedInputQuery(const TScriptedInputQuery&) = delete;
  TScriptedInputQuery& operator=(const TScriptedInputQuery&) = delete;

  void Answer(const AnsiString& text) { FReplies.push_back(text); }
  void Cancel() { FReplies.push_back(std::nullopt); }
  const std::vector<Record>& Shown() const { return FShown; }

  bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) override;

private:
  IInputQueryService* FPrevious;
  std::deque<std::optional<AnsiString>> FReplies;
  std::vector<Record> FShown;
};

}  // namespace ampwise
