#include "programwindow.h"

#include "app/startup.h"
#include "core/auth/operator.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "sms/smssender.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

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
    answerer_ = std::make_unique<MessageBoxAnswerer>(MessageBoxAnswerer::Answer::No);
    main_ = std::make_unique<TFrm_Main>();
    main_->services().loadSystemSettings = [] { return true; };
    main_->resize(1280, 800);
    main_->show();
    WaitFor([this] { return !main_->isBusy(); });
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
    const qsizetype before = main_->mdiArea()->subWindowList().size();
    *messages = answerer_->run([&] { main_->RunCommand(command); });
    WaitFor([this] { return !main_->isBusy(); });
    const QList<QMdiSubWindow *> windows = main_->mdiArea()->subWindowList();
    if (windows.size() <= before)
        return nullptr;
    QMdiSubWindow *sub = main_->mdiArea()->activeSubWindow() ? main_->mdiArea()->activeSubWindow() : windows.last();
    return sub->widget();
}

void ProgramWindowTest::closeChildren()
{
    if (!main_)
        return;
    for (QMdiSubWindow *w : main_->mdiArea()->subWindowList()) {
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
            rows << cells.join(QChar(0x1f));
        }
        out.insert(table, rows);
    }
    return out;
}

QStringList ProgramWindowTest::newErrorLogEntries() const
{
    return fx.errorLogEntries().mid(errorLogEntriesAtStart_);
}

void ProgramWindowTest::screenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    widget->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png"));
}
