#pragma once

// Attaches the windows of houses, owners, staff and departments to the main
// window's commands and to the lookups' 新增 buttons.
void RegisterRegistryWindows();
