#pragma once
#include <functional>

class QWidget;

// Shows the login window modally in a mode (1 start-up, 2 change of operator,
// 3 lock) and destroys it. Answers gLoggedIn; `quitRequested` tells whether
// the operator left the program from the lock screen.
bool RunLoginWindow(QWidget *owner, int mode, bool *quitRequested = nullptr);

// Attaches the login window (更换操作员, 离开锁定), the password window
// (更改登陆密码) and the personal settings (我的设置) to the main window's
// commands. `shutDown` runs when the operator leaves the program from the
// lock screen.
void RegisterLoginWindows(std::function<void()> shutDown);
