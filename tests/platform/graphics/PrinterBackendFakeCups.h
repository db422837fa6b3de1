// A fake libcups for the CUPS printer backend: one printer "Office" without capabilities, and a
// record of every job call with its options and bytes; any call can be made to fail.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/graphics/PrinterBackendCups.h"

namespace ampwise::fakecups {

struct TState {
  std::vector<std::string> Calls;  // the job calls in order
  std::string JobPrinter;
  std::string JobTitle;
  std::map<std::string, std::string> Options;
  std::string Document;
  std::string Format;
  int Last = -1;
  std::string Data;  // what the job's document received
  std::string FailAt;  // the name of a call that fails
  int Jobs = 0;
};

inline TState& State()
{
  static TState state;
  return state;
}

inline cups_dest_t* Dests()
{
  static cups_dest_t dests[1] = {{const_cast<char*>("Office"), nullptr, 1, 0, nullptr}};
  return dests;
}

inline int GetDests2(http_t*, cups_dest_t** dests)
{
  *dests = Dests();
  return 1;
}
inline void FreeDests(int, cups_dest_t*) {}
inline cups_dest_t* GetDest(const char* name, const char* instance, int count, cups_dest_t* dests)
{
  for (int i = 0; i < count; ++i)
    if (name && std::string(name) == dests[i].name && !instance)
      return &dests[i];
  return nullptr;
}
inline cups_dinfo_t* CopyDestInfo(http_t*, cups_dest_t*) { return nullptr; }
inline const char* LastErrorString()
{
  static std::string text;
  text = "fake spooler: " + State().FailAt + " failed";
  return text.c_str();
}
inline bool Fails(const char* call)
{
  State().Calls.push_back(call);
  return State().FailAt == call;
}
inline int CreateJob(http_t*, const char* name, const char* title, int count, cups_option_t* options)
{
  if (Fails("CreateJob"))
    return 0;
  TState& state = State();
  state.JobPrinter = name;
  state.JobTitle = title;
  state.Options.clear();
  for (int i = 0; i < count; ++i)
    state.Options[options[i].name] = options[i].value;
  return ++state.Jobs;
}
inline http_status_t StartDocument(http_t*, const char*, int, const char* document, const char* format, int last)
{
  if (Fails("StartDocument"))
    return HTTP_STATUS_ERROR;
  State().Document = document;
  State().Format = format;
  State().Last = last;
  return HTTP_STATUS_CONTINUE;
}
inline http_status_t WriteRequestData(http_t*, const char* buffer, size_t length)
{
  if (Fails("WriteRequestData"))
    return HTTP_STATUS_ERROR;
  State().Data.append(buffer, length);
  return HTTP_STATUS_CONTINUE;
}
inline ipp_status_t FinishDocument(http_t*, const char*)
{
  return Fails("FinishDocument") ? IPP_STATUS_ERROR_INTERNAL : IPP_STATUS_OK;
}
inline ipp_status_t CancelJob2(http_t*, const char*, int, int)
{
  State().Calls.push_back("CancelJob2");
  return IPP_STATUS_OK;
}

// The real table with the spooler calls replaced; the pure option helpers stay real.
inline TCupsApi Api()
{
  TCupsApi api = RealCupsApi();
  api.GetDests2 = GetDests2;
  api.FreeDests = FreeDests;
  api.GetDest = GetDest;
  api.CopyDestInfo = CopyDestInfo;
  api.CreateJob = CreateJob;
  api.StartDocument = StartDocument;
  api.WriteRequestData = WriteRequestData;
  api.FinishDocument = FinishDocument;
  api.CancelJob2 = CancelJob2;
  api.LastErrorString = LastErrorString;
  return api;
}

// Starts a test with a clean record.
inline void Reset() { State() = TState{}; }

}  // namespace ampwise::fakecups
