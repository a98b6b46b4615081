#pragma once
#include "core/db/dataaccess.h"
#include "core/db/sqlconnection.h"

#include <QObject>
#include <QString>

// Print-style records (pr_printcfg): the orders every style list is read
// in, and the running number and file name of a new style of a kind.

// The orders of style lists: the default styles first (several may be
// marked; then the lowest curno leads), then by running number; the first
// row is the style a chooser preselects.
inline const QString kPrintStyleOrderOfKind = QStringLiteral("defaultstyle desc,curno asc"); // one kind
inline const QString kPrintStyleOrderAll = QStringLiteral("defaultstyle desc,flag,curno asc"); // all kinds

// printcfgid and stylename of every style, in kPrintStyleOrderAll: what a
// style chooser offers. A failed read leaves `styles` closed (logged).
void LoadPrintStyleChoices(MemTable &styles);

// The styles of kind `flag` (0 收据, 1 收押金, 2 退押金) among which the running
// number counts: the same DefaultName and flag. An unknown kind finds none.
SqlCondition PrintStyleKindCondition(int flag);

// The running number of a new style of kind `flag` (0 收据, 1 收押金, 2 退押金):
// one more than the largest curno among the styles of that kind (same
// DefaultName and flag), 1 when there is none. Throws SqlError; an unknown
// kind throws too.
int NextPrintStyleNumber(SqlConnection &conn, int flag);
// The same on a connection of its own (gDbConnDefName).
int NextPrintStyleNumber(int flag);

// The running numbers of the styles of kind `flag`, largest first (column
// curno): the editor of a new style takes the first plus one. Never raises;
// a failed read closes `top` and its text is in the counts (logged).
QueryCounts LoadStyleNumbersOfKind(MemTable &top, int flag);

// The template file of a style: the kind's prefix, the running number and
// ".fr3" (ss_receipt3.fr3); empty for an unknown kind.
QString PrintStyleFileName(int flag, int curno);

// Tells the open style choosers (the 收据开单 window's style box) that the
// print styles changed: a style was added, renamed or deleted. Emitted from
// whichever thread saved the change; a window's slot runs on its own thread.
class PrintStyleEvents : public QObject {
    Q_OBJECT
public:
    static PrintStyleEvents &instance();
signals:
    void stylesChanged();
};

inline void NotifyPrintStylesChanged()
{
    emit PrintStyleEvents::instance().stylesChanged();
}
