#pragma once
// The general number text moved to core (the workbook reader needs it too).
#include "core/util/numbertext.h"
