#include "report/project/RvUnits.h"

#include "report/project/RvClass.h"
#include "report/project/RvProj.h"

namespace ampwise {

void InitReportProjectUnits()
{
  // Each unit adds its procedure only once, so calling this again changes nothing.
  InitRvClassUnit();
  InitRvProjUnit();
}

}  // namespace ampwise
