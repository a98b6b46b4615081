#pragma once
#include <QList>
#include <QString>

// Every command of the main window, in ribbon order: the one table that
// names each command's button, its place on the ribbon or in the
// application menu, the check it needs and what it opens. The main window
// builds its ribbon and dispatches its clicks from this table; the windows of
// other subsystems attach to an entry through the window registry.

enum class CommandCheck {
    None,     // personal settings, operator change, tools, help …
    Right,    // the operator must hold rightCode (HasRight)
    Admin,    // the operator's role must contain "管理员"
};

enum class CommandKind {
    ChildWindow, // a child window with a tab, found again by its caption
    Dialog,      // a modal dialog created for the call
    Action,      // no window of its own: a tool, a window operation, …
};

// What the main window does after a dialog returns.
enum class CommandAfter {
    Nothing,
    LoadReceiptDefaults,     // after the system dictionary
    ApplySmsSettingsIfSaved, // after the SMS settings
    LoadBackupSettingsIfSaved,
    ReloadIfSaved,           // company information, system settings: start-up load again
    IdleLockOffWhileOpen,    // the import wizards
};

struct MainCommand {
    QString name;      // object name of its button, e.g. "B_B_HouseList"
    QString caption;   // button text, e.g. "业主目录"
    QString page;      // ribbon tab, or "系统" for the application menu
    int group = 0;     // buttons of one group share a frame; menu groups are split by separators
    CommandCheck check = CommandCheck::None;
    QString rightCode; // seven digits, for CommandCheck::Right
    QString module;    // module word of the refusal text
    CommandKind kind = CommandKind::Action;
    QString windowCaption; // fixed caption of the child window
    CommandAfter after = CommandAfter::Nothing;
};

inline const QString kApplicationMenuPage = QStringLiteral("系统");
inline const QString kWelcomeCaption = QStringLiteral("导航窗口");

// The ribbon tabs in order.
const QStringList &RibbonPages();

// All commands: the ribbon's in tab and group order, then the application
// menu's in menu order.
const QList<MainCommand> &MainCommands();

// The command whose button has this object name; nullptr when none.
const MainCommand *FindCommand(const QString &name);

// The refusal shown when the check of a command fails; empty for commands
// without a check.
QString RefusalText(const MainCommand &command);

// "浏览" for a code ending in 02, "新增" for 03, and the other rights words
// of the staff editor's rights grid for 04 to 09.
QString RightWord(const QString &rightCode);

// Whether the logged-in operator passes the command's check.
bool PassesCheck(const MainCommand &command);
