#include "reports/ui/reportwindows.h"

#include "reports/ui/statwindows.h"

void RegisterReportWindows()
{
    // the receipt query and statistics windows register here
    RegisterStatWindows();
}
