#include "report/project/RvUnits.h"

#include "report/project/RvClass.h"
#include "report/project/RvCsBars.h"
#include "report/project/RvCsData.h"
#include "report/project/RvCsDraw.h"
#include "report/project/RvCsRpt.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvData.h"
#include "report/project/RvDriverDataView.h"
#include "report/project/RvSecurity.h"
#include "report/project/RvProj.h"

namespace ampwise {

void InitReportProjectUnits()
{
  // Each unit adds its procedure only once, so calling this again changes nothing.
  InitRvClassUnit();
  InitRvProjUnit();
  InitRvDataUnit();
  InitRvSecurityUnit();
  InitRvDatabaseUnit();
  InitRvCsRptUnit();
  InitRvCsStdUnit();
  InitRvCsDrawUnit();
  InitRvCsBarsUnit();
  InitRvCsDataUnit();
}

}  // namespace ampwise
