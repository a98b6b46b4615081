/*
 * Keeps the registrations in function-local static hashes keyed by command name, created on first
 * use, so registering during start-up does not depend on the order of static initialisation. A
 * second registration of a name replaces the first. Looking up an unregistered name gives an empty
 * function.
 */
#include "shell/main/windowregistry.h"

#include <QHash>

namespace {

QHash<QString, ChildWindowFactory> &ChildWindows()
{
    static QHash<QString, ChildWindowFactory> h;
    return h;
}

QHash<QString, DialogRunner> &Dialogs()
{
    static QHash<QString, DialogRunner> h;
    return h;
}

} // namespace

void RegisterChildWindow(const QString &commandName, ChildWindowFactory factory)
{
    ChildWindows().insert(commandName, std::move(factory));
}

void RegisterDialog(const QString &commandName, DialogRunner runner)
{
    Dialogs().insert(commandName, std::move(runner));
}

ChildWindowFactory ChildWindowFor(const QString &commandName)
{
    return ChildWindows().value(commandName);
}

DialogRunner DialogFor(const QString &commandName)
{
    return Dialogs().value(commandName);
}

ShellExtensions &Extensions()
{
    static ShellExtensions e;
    return e;
}

void ResetWindowRegistry()
{
    ChildWindows().clear();
    Dialogs().clear();
    Extensions() = ShellExtensions{};
}
