#pragma once
// The import wizard as the program opens it: a main window runs the
// command (the windows registered beforehand), `drive` works the wizard
// once it shows, and the wizard is closed when its work is done.
#include "registry/ui/frm_aa_inputdata1.h"
#include "shell/main/frm_main.h"
#include "testsupport/guisupport.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

inline void RunImportCommand(const QString &command, const std::function<void(TFrm_AA_InputData1 &)> &drive)
{
    TFrm_Main main;
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    bool ran = false;
    auto watch = WhenModalOpens<TFrm_AA_InputData1>([&](TFrm_AA_InputData1 *w) {
        ran = true;
        drive(*w);
        WaitFor([w] { return !w->isBusy(); });
        w->close();
    });
    main.RunCommand(command);
    EXPECT_TRUE(ran);
}

// The captions of a list's top-level rows, top to bottom.
inline QStringList Captions(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}
