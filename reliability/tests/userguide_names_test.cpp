// Every name the clerk's guide gives is the program's own: its source marks
// each window or command (class "win") and each other caption (class "ui":
// a tab, a label, a button, a column, a menu item, an entry of a list or an
// option's name); a walk through the program's windows collects what they
// show, and each marked name must be there as written: a window or command
// among the window titles and the commands, any other among everything the
// windows show. A renamed window or button fails this until the guide says
// the new name.
#include "programwindow.h"

#include "admin/userguide.h"
#include "shell/main/frm_main.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// A caption as the guide writes it: without an accelerator "(&S)" or "&",
// a label's closing colon and the blanks around.
QString Plain(QString text)
{
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    text.remove(accelerator).remove(u'&');
    text = text.trimmed();
    while (text.endsWith(u'：') || text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

// The rows of a list a window shows are read up to this many.
constexpr int kRowsRead = 200;

// Everything the window shows as text.
void CollectCaptions(QWidget *window, QSet<QString> *out)
{
    const auto add = [out](const QString &text) {
        if (!Plain(text).isEmpty())
            *out << Plain(text);
    };
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets << window;
    for (QWidget *w : widgets) {
        for (QAction *a : w->actions())
            add(a->text());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(button->text());
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            add(group->title());
        else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
        } else if (auto *menu = qobject_cast<QMenu *>(w)) {
            add(menu->title());
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            const QAbstractItemModel *m = view->model();
            for (int c = 0; c < m->columnCount(); ++c)
                add(m->headerData(c, Qt::Horizontal).toString());
            // the rows and, in a tree, their children
            QList<QModelIndex> parents{QModelIndex()};
            int read = 0;
            while (!parents.isEmpty() && read < kRowsRead) {
                const QModelIndex parent = parents.takeFirst();
                for (int r = 0; r < m->rowCount(parent) && read < kRowsRead; ++r, ++read)
                    for (int c = 0; c < m->columnCount(parent); ++c) {
                        const QModelIndex cell = m->index(r, c, parent);
                        add(cell.data().toString());
                        if (c == 0 && m->hasChildren(cell))
                            parents << cell;
                    }
            }
        }
    }
}

class GuideNames : public ProgramWindowTest {};

TEST_F(GuideNames, EveryWindowAndCaptionTheGuideNamesIsInTheProgram)
{
    const QString guide = UserGuideSource();
    ASSERT_FALSE(guide.isEmpty());
    static const QRegularExpression marked(QStringLiteral("<span class=\"(win|ui)\">([^<]+)</span>"));
    QStringList windowNames, otherNames;
    for (auto it = marked.globalMatch(guide); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        (m.captured(1) == u"win" ? windowNames : otherNames) << m.captured(2);
    }
    ASSERT_GT(windowNames.size(), 10);
    ASSERT_GT(otherNames.size(), 10);

    addOneRowOfEach();
    QSet<QString> windows, captions;
    for (const MainCommand &command : MainCommands())
        windows << command.caption;
    walkWindows([&](QWidget *window) {
        windows << window->windowTitle();
        CollectCaptions(window, &captions);
    });
    captions.unite(windows);

    QStringList missing;
    for (const QString &name : windowNames)
        if (!windows.contains(name))
            missing << QStringLiteral("window or command “%1”").arg(name);
    for (const QString &name : otherNames)
        if (!captions.contains(name))
            missing << QStringLiteral("“%1”").arg(name);
    missing.removeDuplicates();
    EXPECT_EQ(missing.join(u'\n').toStdString(), "") << "names of the guide the program does not show";
}

// A caption is read as the guide writes it.
TEST(GuideNamesCheck, PlainCaptionsAreReadAsTheGuideWritesThem)
{
    EXPECT_EQ(Plain(QStringLiteral("保存退出(&A)")), QStringLiteral("保存退出"));
    EXPECT_EQ(Plain(QStringLiteral("门牌号：")), QStringLiteral("门牌号"));
    EXPECT_EQ(Plain(QStringLiteral("  恢复(&O) ")), QStringLiteral("恢复"));
    EXPECT_EQ(Plain(QStringLiteral("&File")), QStringLiteral("File"));
}

} // namespace
