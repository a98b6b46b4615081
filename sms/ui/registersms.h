#pragma once

// Attaches the SMS notices to the program (called by the start-up before the
// main window exists): the save engine queues a receipt's notice through
// QueueReceiptSms, the main window starts the sender thread when it is
// first shown and runs its balance queries through the gateway client.
void RegisterSmsNotices();

// Registers the SMS windows with the main window's commands: 短信参数设置
// (B_D_Cspz, its saved flag makes the main window apply the SMS state),
// 发送短信 (B_D_Fsdx), 短信查询 (B_D_Dxcx), and the batch window that the
// reminder list's 发送提醒短信 and the receipt query's 发送短信 open
// (RegisterReminderSmsWindow).
void RegisterSmsWindows();
