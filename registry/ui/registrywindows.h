#pragma once
// Attaches the windows of houses, owners, staff and departments to the main
// window's commands and to the lookups' 新增 buttons (called once at
// start-up): 业主目录 (B_B_HouseList) opens the house list, the house
// lookup's 新增 the house editor.
void RegisterRegistryWindows();
