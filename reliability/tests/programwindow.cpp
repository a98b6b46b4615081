/*
 * Sets up the program's main window on the fixture database, with an administrator published and
 * every window registered, and gives tests helpers to open and close child windows, dump every
 * table, count new error-log entries and walk all windows. SetUp must run before any helper;
 * TearDown releases the main window first, then the answerer, the registry and the data module. In
 * a walk, walkWindows runs each command and hands child windows to walkWindow. Dialogs are caught
 * by walkWhatOpens, whose timer spots a new modal widget while a blocking step runs. walkWindow
 * visits a window and clicks its opening buttons and tree entries, recursing through
 * walkWhatOpens; walking_ is the stack of windows open in the walk, so the timer skips modals
 * already being walked.
 */
#include "programwindow.h"

#include "app/startup.h"
#include "core/auth/operator.h"
#include "core/db/databasefiles.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "sms/smssender.h"

#include "shell/dialogs/workerdialog.h"
#include "shell/window/windowworkers.h"

#include <QAbstractButton>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

void ProgramWindowTest::SetUp()
{
    OperatorInfo op;
    op.id = 1;
    op.name = QStringLiteral("管理员");
    op.administrator = true;
    PublishOperator(op);
    gLoggedIn = true;
    Clt_DM1 = new TClt_DM1;
    ResetWindowRegistry();
    RegisterProgramWindows();
    // Every message box shown while a run is wrapped by the answerer gets No, so questions never
    // block the test.
    answerer_ = std::make_unique<MessageBoxAnswerer>(MessageBoxAnswerer::Answer::No);
    main_ = std::make_unique<TFrm_Main>();
    // Settings loading is replaced by a stub that reports success.
    main_->services().loadSystemSettings = [] { return true; };
    main_->resize(1280, 800);
    main_->show();
    WaitFor([this] { return !main_->isBusy(); });
    // The baseline must be taken after startup settles, so entries written by startup are not
    // counted as new.
    errorLogEntriesAtStart_ = int(fx.errorLogEntries().size());
}

void ProgramWindowTest::TearDown()
{
    closeChildren();
    JoinSmsSender(); // the main window starts it; the program joins it at its end too
    main_.reset();
    answerer_.reset();
    ResetWindowRegistry();
    delete Clt_DM1;
    Clt_DM1 = nullptr;
    PublishOperator({});
    gLoggedIn = false;
}

QWidget *ProgramWindowTest::openChild(const QString &command, QStringList *messages)
{
    // Counting beforehand lets a command that opens nothing return nullptr: with only the welcome
    // window open, before is 1 and after is 1.
    const qsizetype before = main_->mdiArea()->subWindowList().size();
    *messages = answerer_->run([&] { main_->RunCommand(command); });
    WaitFor([this] { return !main_->isBusy(); });
    const QList<QMdiSubWindow *> windows = main_->mdiArea()->subWindowList();
    if (windows.size() <= before)
        return nullptr;
    // The active subwindow is preferred; the last one in the list is used only when none is
    // active.
    QMdiSubWindow *sub = main_->mdiArea()->activeSubWindow() ? main_->mdiArea()->activeSubWindow() : windows.last();
    return sub->widget();
}

void ProgramWindowTest::closeChildren()
{
    if (!main_)
        return;
    for (QMdiSubWindow *w : main_->mdiArea()->subWindowList()) {
        // The welcome window stays open, which is why the wait below accepts one remaining
        // subwindow.
        if (w->widget() && w->widget()->windowTitle() == kWelcomeCaption)
            continue;
        w->close();
    }
    WaitFor([this] { return main_->mdiArea()->subWindowList().size() <= 1; }, 5000);
}

QMap<QString, QStringList> ProgramWindowTest::allRows() const
{
    QMap<QString, QStringList> out;
    SqlConnection c = fx.data();
    QStringList tables;
    SqlQuery t = c.query(QStringLiteral("select name from sqlite_master where type='table' order by name"));
    while (t.next())
        tables << t.textValue(0);
    for (const QString &table : tables) {
        // the names come from the schema itself
        SqlQuery q = c.query(QStringLiteral("select * from \"%1\" order by 1").arg(table));
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columnCount(); ++i)
                cells << q.textValue(i);
            // Cells are joined with the unit separator 0x1f, so each row compares as one string
            // and ordinary text cannot fake a column boundary.
            rows << cells.join(QChar(0x1f));
        }
        out.insert(table, rows);
    }
    return out;
}

QStringList ProgramWindowTest::newErrorLogEntries() const
{
    // mid returns an empty list when the log has no entries beyond the baseline.
    return fx.errorLogEntries().mid(errorLogEntriesAtStart_);
}

void ProgramWindowTest::screenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    widget->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png"));
}

void ProgramWindowTest::addOneRowOfEach()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    SqlConnection db = fx.data();
    db.execScript(StarterEntriesScript()); // what a new folder offers: payment methods, house states, formulas
    db.exec(QStringLiteral("insert into aa_step(stepid,name,namecode) values(1,'居民水费阶梯','JMSFJT')"));
    db.exec(QStringLiteral("insert into aa_stepitem(stepitemid,stepid,startqty,endqty,price) values(1,1,0,15,3.2)"));
    db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,useflag) values(1,'A101','张三',0)"));
    db.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,price,useflag) "
                           "values(1,'01','物业费',2.5,0)"));
    // The receipt is dated today so that period filters such as 今日 and 本月 list it.
    db.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,houseid,billstate,totalamt,op_name) "
                           "values(1,'SK0001',?,1,0,25,'管理员')"),
            {today});
    db.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,chargeitemid,qty,price,amt) "
                           "values(1,1,1,10,2.5,25)"));
    db.exec(QStringLiteral("insert into sm_sms(smsid,opname,createdate,content,mobile) "
                           "values(1,'管理员',?,'您好','13800000000')"),
            {today + QStringLiteral(" 08:00:00")});
    db.exec(QStringLiteral("insert into xt_log(logid,op_name,opdate,opcontent) values(1,'管理员',?,'登陆')"),
            {today + QStringLiteral(" 08:00:00")});
}

namespace {

// The walk goes this deep: a command's window, what its buttons open, and
// what theirs open (a dictionary entry's 编辑收费公式).
constexpr int kWalkDepth = 3;

// A button's caption as read: without its "(&S)" and "&".
QString ButtonCaption(const QAbstractButton *button)
{
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    // For example "保存(&S)" becomes "保存" and "&File" becomes "File".
    return QString(button->text()).remove(accelerator).remove(u'&').trimmed();
}

// A button that opens a window: 新增, 新增样式, 修改, 修改抬头, 编辑样式,
// 编辑收费公式 … (a save is 保存新增, so it never begins so).
bool OpensAWindow(const QAbstractButton *button)
{
    const QString caption = ButtonCaption(button);
    // This is a prefix test: "保存新增" contains 新增 but does not start with it, so it is not clicked.
    for (const char *word : {"新增", "修改", "编辑"})
        if (caption.startsWith(QString::fromUtf8(word)))
            return true;
    return false;
}

// Closes the window without saving; a dialog whose 取消 asks first (the
// lock window's "是否确定退出系统？", answered No) is ended all the same.
void CloseWindow(QWidget *window)
{
    // The guard tells whether rejecting the dialog destroyed it before it is touched again.
    QPointer<QWidget> open = window;
    if (auto *dialog = qobject_cast<QDialog *>(window)) {
        dialog->reject();
        // If the dialog's own reject kept it open, the base QDialog::done ends it without calling
        // that override.
        if (open && dialog->isVisible())
            dialog->QDialog::done(QDialog::Rejected);
    } else {
        window->close();
    }
}

} // namespace

void ProgramWindowTest::waitIdle(QWidget *window) const
{
    WaitFor(
        [this, window] {
            // its loads (and those of every other window) have returned
            auto *worker = qobject_cast<WorkerDialog *>(window);
            // Idle means enabled, no worker-dialog load running, the main window not busy and no
            // window workers running anywhere.
            return window->isEnabled() && (!worker || !worker->isBusy()) && !main_->isBusy()
                   && WindowWorkers::runningEverywhere() == 0;
        },
        10000);
}

void ProgramWindowTest::walkWhatOpens(const std::function<void()> &step, const std::function<void(QWidget *)> &visit,
                                     int depth)
{
    QTimer watch;
    watch.setInterval(10);
    // The timer fires inside the nested event loop that a modal dialog runs, so it can act while
    // step is still blocked.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // Modals already on the walk stack, such as the window whose button was clicked, are
        // ignored.
        if (!modal || walking_.contains(modal))
            return;
        // Stopping at once means only the first new modal opened by this step is walked.
        watch.stop();
        QPointer<QWidget> opened = modal;
        waitIdle(modal);
        // The window may have closed itself while loading, so it is checked again before the walk
        // and again before closing.
        if (opened)
            walkWindow(opened, visit, depth);
        if (opened)
            CloseWindow(opened);
    });
    watch.start();
    // The step returns only after the modal it opened has been closed by the timer handler.
    step();
    watch.stop();
}

void ProgramWindowTest::walkWindow(QWidget *window, const std::function<void(QWidget *)> &visit, int depth)
{
    walking_ << window;
    visit(window);
    // Command windows start at depth 1, so their buttons open depth 2, and those windows' buttons
    // open depth 3, where no buttons are clicked.
    if (depth < kWalkDepth) {
        const auto openEach = [&] {
            // The buttons are held by guarded pointers because an earlier click can destroy later
            // buttons; each is checked again before it is clicked.
            QList<QPointer<QAbstractButton>> openers;
            for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
                if (b->window() == window->window() && b->isVisible() && b->isEnabled() && OpensAWindow(b))
                    openers << b;
            for (const QPointer<QAbstractButton> &b : openers)
                if (b && b->isVisible() && b->isEnabled())
                    walkWhatOpens([&] { answerer_->run([&] { QTest::mouseClick(b, Qt::LeftButton); }); }, visit,
                                  depth + 1);
        };
        openEach();
        for (QTreeWidget *tree : window->findChildren<QTreeWidget *>()) {
            if (tree->window() != window->window() || !tree->isVisible())
                continue;
            tree->expandAll();
            QList<QTreeWidgetItem *> entries;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                entries << *it;
            for (QTreeWidgetItem *entry : entries) {
                tree->scrollToItem(entry);
                tree->setCurrentItem(entry);
                // The entry is clicked at its centre, not only made current, so the window's click
                // handling loads the entry before the visit.
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(entry).center());
                waitIdle(window);
                visit(window); // as the entry shows it
                openEach();
            }
        }
    }
    walking_.removeLast();
}

void ProgramWindowTest::walkWindows(const std::function<void(QWidget *window)> &visit)
{
    visit(main_.get()); // its own commands are the walk
    for (const MainCommand &command : MainCommands()) {
        if (kCommandsNotRunHere.contains(command.name))
            continue;
        SCOPED_TRACE(command.name.toStdString());
        if (command.kind == CommandKind::ChildWindow) {
            QStringList messages;
            if (QWidget *child = openChild(command.name, &messages)) {
                waitIdle(child);
                walkWindow(child, visit, 1);
            }
            // Each command's windows are closed before the next command runs, so openChild's
            // before-count starts from the welcome window alone.
            closeChildren();
        } else {
            // a dialog, or an action that may open one (更换操作员, 手动备份's file dialog)
            walkWhatOpens([&] { answerer_->run([&] { main_->RunCommand(command.name); }); }, visit, 1);
            // Workers started by the action must finish before the next command runs.
            WaitFor([this] { return !main_->isBusy() && main_->runningWorkers() == 0; });
        }
    }
}
