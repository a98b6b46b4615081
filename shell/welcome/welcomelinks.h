#pragma once
#include <QList>
#include <QString>
#include <QUrl>

// The links of the welcome page: each picture link of the flow chart runs a
// command of the main window (by its button's name, with the command's own
// rights check); each reminder link opens the reminder list of its kind.

struct WelcomeLink {
    QString name;         // the link's address on the page, e.g. "ShowForm_SFXM"
    QString command;      // the main window's command, or empty
    int reminderKind = 0; // the reminder list's kind (5-9), or 0
};

// All links, in the order a clicked name is compared with them.
const QList<WelcomeLink> &WelcomeLinks();

// What a click on an address of the page does.
struct WelcomeLinkAction {
    enum Kind {
        None,     // an unknown name: nothing happens
        Command,  // run `command`
        Reminder, // open the reminder list of `reminderKind`
        Page,     // the generated page itself: show it again
        Outside,  // a web or mail address: opened outside the program
    };
    Kind kind = None;
    QString command;
    int reminderKind = 0;
};

// The name of an address is its file-name part (after the last "/" or "\").
// A name containing "html" is a document: only the generated page (`page`)
// is shown inside the program; a web document goes to the desktop's
// browser, any other is ignored. Other http, https and mailto addresses go
// outside too; the remaining names are compared exactly with the links.
WelcomeLinkAction ResolveWelcomeLink(const QUrl &address, const QUrl &page);
