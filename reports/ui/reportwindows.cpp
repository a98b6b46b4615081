#include "reports/ui/reportwindows.h"

void RegisterReportWindows()
{
    // the receipt query and statistics windows register here
}
