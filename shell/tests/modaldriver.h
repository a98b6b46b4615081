#pragma once
// Modal dialogs in shell tests: WhenModalOpens and InfoBoxRecorder live in
// testsupport/guisupport.h.
#include "testsupport/guisupport.h"
