/*
 * Joins the login-related dialogs to the main window. RunLoginWindow builds the login window on
 * the stack, sets its Mode before exec, and reads the quit request after it closes.
 * RegisterLoginWindows installs the runLogin hook and two named dialogs; each builds a fresh
 * dialog on every call.
 */
#include "shell/login/loginwindows.h"

#include "core/auth/operator.h"
#include "shell/login/frm_clt_loginuser.h"
#include "shell/login/frm_clt_mycfg.h"
#include "shell/login/frm_clt_userchangepwd.h"
#include "shell/main/windowregistry.h"

#include <QCoreApplication>

bool RunLoginWindow(QWidget *owner, int mode, bool *quitRequested)
{
    TFrm_Clt_LoginUser window(owner);
    window.Mode = mode;
    window.exec();
    if (quitRequested)
        *quitRequested = window.QuitRequested();
    // The answer is the global gLoggedIn after the window closes, not exec's return code.
    return gLoggedIn;
}

void RegisterLoginWindows(std::function<void()> shutDown)
{
    Extensions().runLogin = [shutDown](QWidget *owner, int mode) {
        bool quit = false;
        // The login result is not used here; only the quit request matters.
        RunLoginWindow(owner, mode, &quit);
        // after the caller has finished with the lock: the shut-down then
        // finds the main window as the lock left it
        if (quit && shutDown)
            QMetaObject::invokeMethod(qApp, shutDown, Qt::QueuedConnection);
    };
    RegisterDialog(QStringLiteral("B_S_EditMyPWD"), [](QWidget *owner) {
        TFrm_Clt_UserChangePWD dialog(owner);
        dialog.exec();
        return false;
    });
    RegisterDialog(QStringLiteral("B_T_Wdsz"), [](QWidget *owner) {
        TFrm_Clt_MyCfg dialog(owner);
        dialog.exec();
        return false;
    });
}
