#include "sms/ui/registersms.h"

#include "core/save/savechangeset.h"
#include "shell/main/windowregistry.h"
#include "sms/smsgatewayclient.h"
#include "sms/smsqueue.h"
#include "sms/smssender.h"

void RegisterSmsNotices()
{
    SetQueueReceiptSmsHandler(QueueReceiptSms);
    Extensions().startSmsSender = StartSmsSender;
    Extensions().smsBalanceQuery = QuerySmsBalance;
}
