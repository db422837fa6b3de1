#include "report/output/RpFormStatus.h"
