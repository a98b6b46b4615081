#pragma once

// Attaches the SMS notices to the program (called by the start-up before the
// main window exists): the save engine queues a receipt's notice through
// QueueReceiptSms, the main window starts the sender thread when it is
// first shown and runs its balance queries through the gateway client.
void RegisterSmsNotices();
