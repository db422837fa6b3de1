// The standard components of a report page: texts, memos with mail merge, sections with their
// suspendable print event, images and the page-number initialiser.
#pragma once

#include "report/project/RvClass.h"

namespace ampwise {

class TBaseReport;

// The print event of a section: its script prints into the section through `Report` and may
// suspend to continue on the next pass over the page.
class TDedaPrintEvent : public TDedaSimpleEvent {
  AMPWISE_CLASS(TDedaPrintEvent)
  TDedaPrintEvent() = default;

  // The report the section prints to; set by the section before every firing.
  TBaseReport* Report = nullptr;

  bool CanSuspend() const override { return true; }
  // Pushes `Report` after the sender.
  void PushParams() override;
  AnsiString GetParamDecl() const override { return "Report: TBaseReport"; }
};

}  // namespace ampwise
