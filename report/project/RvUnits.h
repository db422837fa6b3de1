// Start-up of the report project library's units.
#pragma once

namespace ampwise {

// Adds the registration procedure of every unit of the library to the registration list, once per
// process. Callers: the report project object's start-up, programs and tests that load projects.
void InitReportProjectUnits();

}  // namespace ampwise
