// The CUPS printer backend: printers and capabilities from the spooler, drawn documents sent as one
// PDF job, raw jobs as they are. libcups is reached only through a table of functions.
#pragma once

#include <chrono>

#include <memory>

#include <cups/cups.h>

#include "platform/graphics/PrinterBackend.h"

namespace ampwise {

// Every libcups function the backend calls. Tests put fakes in a copy of the real table.
struct TCupsApi {
  int (*GetDests2)(http_t* http, cups_dest_t** dests);
  void (*FreeDests)(int count, cups_dest_t* dests);
  cups_dest_t* (*GetDest)(const char* name, const char* instance, int count, cups_dest_t* dests);
  cups_dinfo_t* (*CopyDestInfo)(http_t* http, cups_dest_t* dest);
  void (*FreeDestInfo)(cups_dinfo_t* info);
  ipp_attribute_t* (*FindDestSupported)(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* option);
  ipp_attribute_t* (*FindDestDefault)(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* option);
  int (*GetDestMediaCount)(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, unsigned flags);
  int (*GetDestMediaByIndex)(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int index, unsigned flags,
                             cups_size_t* size);
  int (*GetDestMediaDefault)(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, unsigned flags, cups_size_t* size);
  const char* (*LocalizeDestMedia)(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, unsigned flags,
                                   cups_size_t* size);
  int (*IppGetCount)(ipp_attribute_t* attribute);
  const char* (*IppGetString)(ipp_attribute_t* attribute, int element, const char** language);
  int (*IppGetRange)(ipp_attribute_t* attribute, int element, int* upper);
  int (*IppGetResolution)(ipp_attribute_t* attribute, int element, int* yres, ipp_res_t* units);
  pwg_media_t* (*PwgMediaForPWG)(const char* name);
  int (*AddOption)(const char* name, const char* value, int count, cups_option_t** options);
  void (*FreeOptions)(int count, cups_option_t* options);
  int (*CreateJob)(http_t* http, const char* name, const char* title, int count, cups_option_t* options);
  http_status_t (*StartDocument)(http_t* http, const char* name, int job, const char* document, const char* format,
                                 int last);
  http_status_t (*WriteRequestData)(http_t* http, const char* buffer, size_t length);
  ipp_status_t (*FinishDocument)(http_t* http, const char* name);
  ipp_status_t (*CancelJob2)(http_t* http, const char* name, int job, int purge);
  const char* (*LastErrorString)();
};

// The table of the real library.
const TCupsApi& RealCupsApi();

// A backend calling `api`. Printers that do not state a resolution are taken as 300 pixels per inch,
// without stated papers as having Letter alone. Papers of the paper-size table keep its numbers;
// other papers, and every bin, are numbered from 1001.
//
// A drawn document is one PDF at the printer's resolution, each page laid out by the TDevMode it
// was started with; it is sent at EndDoc as one job (or written to the print-to-file name through
// the save helper). Copies, duplex, collation, bin, paper and quality are options of the job, taken
// from the TDevMode at StartDoc, so changes between pages do not reach them. Pass-through bytes
// cannot enter a PDF and are dropped, with one warning on standard error per job.
//
// With `keepDescriptions` above zero, what the spooler said of a printer (papers, bins,
// resolution, defaults) is taken again for that long instead of being asked anew: each question is
// a round trip to the spooler, and a report asks for a printer's metrics several times a Print.
std::unique_ptr<TPrinterBackend> CreateCupsPrinterBackend(const TCupsApi& api = RealCupsApi(),
                                                          std::chrono::milliseconds keepDescriptions = {});

// Installs the CUPS backend as the process's backend (the program does this at start-up), keeping
// a printer's description for two seconds.
void UseCupsPrinterBackend();

}  // namespace ampwise
