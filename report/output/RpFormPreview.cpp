#include "report/output/RpFormPreview.h"
