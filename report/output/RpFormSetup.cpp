#include "report/output/RpFormSetup.h"
