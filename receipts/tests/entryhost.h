#pragma once
// The main window of a receipt entry test, with the receipt windows
// registered as the program registers them and no start-up loads.
#include "core/auth/operator.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"

#include <QMdiArea>
#include <QMdiSubWindow>

inline void ShowReceiptEntryHost(TFrm_Main &main)
{
    ResetWindowRegistry();
    RegisterReceiptWindows();
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    main.resize(1100, 700);
    main.show();
}

inline void CloseReceiptEntryHost(TFrm_Main &main)
{
    main.close();
    ResetWindowRegistry();
    PublishOperator({});
    gLoggedIn = false;
}

// The open 收据开单 window, or none.
inline TFrm_AA_ModalAdd1 *OpenReceiptAddWindow(TFrm_Main &main)
{
    for (QMdiSubWindow *sub : main.mdiArea()->subWindowList())
        if (auto *w = qobject_cast<TFrm_AA_ModalAdd1 *>(sub->widget()))
            return w;
    return nullptr;
}
