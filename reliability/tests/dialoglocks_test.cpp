// Every file dialog the program opens, shown on the program folder while the
// databases are open in WAL mode: none of SQLite's locks goes. A dialog whose
// list read a database, its -wal or its -shm (Qt's file model guesses a
// file's type from its first bytes) would drop them all when it closed the
// file, and an outside SQLite client could then delete the live WAL.
// The print dialog too, with a printer installed: the program started from
// its folder, which is also the home folder (where Qt's own print dialog
// proposes its output file and lists files for its name box), it names and
// lists no file, so no database can be chosen or written, and the print
// goes to the printer.
#include "programwindow.h"

#include "admin/ui/frm_clt_bakcfg.h"
#include "admin/ui/frm_clt_restorefile.h"
#include "admin/ui/frm_clt_syslog.h"
#include "admin/ui/manualbackup.h"
#include "core/db/databasefiles.h"
#include "receipts/printtemplates.h"
#include "receipts/report/prepared.h"
#include "receipts/ui/designer/reportdesigner.h"
#include "receipts/ui/frm_clt_frxexport1.h"
#include "receipts/ui/reportpreview.h"
#include "receipts/ui/styles/frm_pr_printcfglist.h"
#include "registry/ui/frm_aa_inputdata1.h"
#include "shell/dialogs/workerdialog.h"
#include "shell/main/frm_main.h"
#include "sms/ui/frm_clt_sm_send1.h"
#include "testsupport/folderlisting.h"
#include "testsupport/posixlocks.h"
#include "testsupport/printserver.h"
#include "testsupport/qtprinters.h"

#include <QAbstractButton>
#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

#include <sys/stat.h>

namespace {

class DialogsOnTheProgramFolder : public ProgramWindowTest {
protected:
    // Runs `open`, which makes the program open a file dialog; the dialog is
    // shown the program folder, its list filled, the locks read, and closed.
    void look(const QString &what, const std::function<void()> &open)
    {
        SCOPED_TRACE(what.toStdString());
        bool opened = false, listed = false;
        std::string during;
        auto watch = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
            opened = true;
            listed = ShowFolderInFileDialog(d, fx.path());
            during = DatabaseLocks(fx.dataPath());
            screenshot(d, QStringLiteral("programfolder-dialog-") + what);
            d->reject();
        });
        answerer_->run(open);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(listed);
        EXPECT_EQ(LostLocks(held_, during), "") << during;
        EXPECT_EQ(LostLocks(held_, DatabaseLocks(fx.dataPath())), "");
        ++looked_;
    }
    // Shows a window whose work runs behind its busy window, until it is
    // done (a click meanwhile would find it disabled).
    static void showIdle(WorkerDialog &window)
    {
        window.show();
        WaitFor([&] { return !window.isBusy(); });
    }
    static void click(QWidget *window, const char *button)
    {
        auto *b = window->findChild<QAbstractButton *>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void trigger(QWidget *window, const QString &action)
    {
        QAction *found = window->findChild<QAction *>(action);
        for (QAction *a : window->findChildren<QAction *>())
            if (!found && a->text() == action)
                found = a;
        ASSERT_NE(found, nullptr) << action.toStdString();
        found->trigger();
    }

    // What a write would change of a file, read without opening it (a
    // close would drop SQLite's locks): its size, its change time, its inode.
    static std::string stamp(const QString &path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return "(missing)";
        return std::to_string(st.st_size) + " bytes, changed " + std::to_string(st.st_mtim.tv_sec) + "."
               + std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ctim.tv_nsec) + ", inode "
               + std::to_string(st.st_ino);
    }

    // Runs `open`, which shows a preview; its 打印 is clicked as a person
    // does, with the program started from its folder and that folder as the
    // home folder. The dialog that comes is looked at on the program folder
    // (whatever it lists has listed it), the locks read, and its 打印
    // clicked; the print must reach the printer and leave the database
    // files as they were.
    void lookAtPrintDialog(const QString &what, const std::function<void()> &open)
    {
        SCOPED_TRACE(what.toStdString());
        ASSERT_TRUE(printers_.ok()) << printers_.error().toStdString();
        const std::string database = stamp(fx.dataPath());
        const std::string log = stamp(fx.dataPath() + QStringLiteral("-wal"));
        const QString startedIn = QDir::currentPath();
        const QByteArray home = qgetenv("HOME");
        QDir::setCurrent(fx.path());
        qputenv("HOME", QFile::encodeName(fx.path()));

        bool opened = false, printed = false, previewed = false;
        QStringList ways;
        std::string during;
        int fileDialogs = 0;
        auto noFileDialog = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
            ++fileDialogs;
            d->reject();
        });
        auto preview = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
            // the next modal dialog above the preview, whatever it is
            QTimer watch;
            watch.setInterval(10);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (!dialog || dialog == d)
                    return;
                watch.stop();
                opened = true;
                ways = WaysToNameAFile(dialog);
                // a file model of the dialog has its time to list the folder
                for (QFileSystemModel *m : dialog->findChildren<QFileSystemModel *>())
                    WaitFor([&] {
                        const QModelIndex i = m->index(fx.dataPath() + QStringLiteral("-wal"));
                        return i.isValid() && !m->type(i).isEmpty();
                    }, 10000);
                (void)dialog->grab();
                during = DatabaseLocks(fx.dataPath());
                screenshot(dialog, QStringLiteral("programfolder-dialog-") + what);
                if (auto *print = dialog->findChild<QPushButton *>(QStringLiteral("print")))
                    QTest::mouseClick(print, Qt::LeftButton);
                else
                    dialog->accept();
            });
            watch.start();
            EXPECT_TRUE(ClickToolBarAction(d, QStringLiteral("print")));
            printed = d->printed();
            d->reject();
            previewed = true;
        });
        // the preview comes once the window's worker has read the style
        const QStringList said = answerer_->run([&] {
            open();
            answerer_->waitUntil([&] { return previewed; }, 60000);
        });
        QDir::setCurrent(startedIn);
        qputenv("HOME", home);

        EXPECT_TRUE(previewed) << said.join(u'|').toStdString();
        EXPECT_TRUE(opened);
        EXPECT_EQ(said, QStringList());
        EXPECT_EQ(ways, QStringList());
        EXPECT_EQ(LostLocks(held_, during), "") << during;
        EXPECT_EQ(LostLocks(held_, DatabaseLocks(fx.dataPath())), "");
        EXPECT_EQ(fileDialogs, 0);
        EXPECT_TRUE(printed);
        const QString paper = printers_.waitForPrinted([](const QString &t) { return t.contains(QStringLiteral("业主姓名")); });
        EXPECT_TRUE(paper.contains(QStringLiteral("业主姓名"))) << paper.toStdString();
        EXPECT_EQ(stamp(fx.dataPath()), database);
        EXPECT_EQ(stamp(fx.dataPath() + QStringLiteral("-wal")), log);
        ++looked_;
    }

    TestPrintServer printers_; // asked for printers before anything else
    std::string held_;
    int looked_ = 0;
};

} // namespace

TEST_F(DialogsOnTheProgramFolder, NoDialogLoosensSqlitesLocks)
{
    QString error;
    ASSERT_TRUE(InstallFactoryPrintTemplates(fx.path(), &error)) << error.toStdString();
    SqlConnection live = fx.data(); // open in WAL mode, as the program's connections are
    live.exec(QStringLiteral("insert into xt_log(logid,op_name,opdate,opcontent) values(1,'管理员',?,'登陆')"),
              {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 08:00:00"))});
    held_ = DatabaseLocks(fx.dataPath());
    ASSERT_FALSE(held_.empty());

    look(QStringLiteral("手动备份"), [&] { ManualBackup(main()); });
    {
        TFrm_Clt_BakCfg settings(main());
        showIdle(settings);
        look(QStringLiteral("备份配置-本地备份路径"), [&] { trigger(&settings, QStringLiteral("Edit_OldPathButton")); });
    }
    {
        TFrm_Clt_RestoreFile restore(main());
        showIdle(restore);
        look(QStringLiteral("恢复数据"), [&] { click(&restore, "SpBtAdd"); });
    }
    {
        QStringList messages;
        QWidget *log = openChild(QStringLiteral("B_S_SysLog"), &messages);
        ASSERT_NE(log, nullptr) << messages.join(u'/').toStdString();
        WaitFor([&] { return log->isEnabled(); });
        look(QStringLiteral("列表导出"), [&] { trigger(log, QStringLiteral("导出数据")); });
        closeChildren();
    }
    {
        TFrm_PR_PrintCfgList styles(main());
        styles.show();
        WaitFor([&] { return !styles.isBusy() && styles.FDM_Master1.isActive(); });
        look(QStringLiteral("导入样式"), [&] { click(&styles, "BitBtn10"); });
        look(QStringLiteral("导出样式"), [&] { click(&styles, "BitBtn4"); });
        lookAtPrintDialog(QStringLiteral("预览样式-打印"), [&] { click(&styles, "BitBtn5"); });
    }
    {
        ReportDesigner designer(QDir(PrintBakFolder()).filePath(FactorySamples().at(0).sampleFile), {}, main());
        designer.show();
        look(QStringLiteral("样式设计-图片"), [&] { trigger(&designer, QStringLiteral("actAddPicture")); });
    }
    {
        ReportPreviewDialog preview(report::PreparedReport{}, main());
        preview.show();
        look(QStringLiteral("预览-导出"), [&] { trigger(&preview, QStringLiteral("exportPDF")); });
    }
    {
        TFrm_Clt_FrxExport1 images(main());
        images.show();
        look(QStringLiteral("导出图片-路径"), [&] { trigger(&images, QStringLiteral("Edit_OldPathButton")); });
    }
    {
        TFrm_AA_InputData1 import(main());
        showIdle(import);
        look(QStringLiteral("导入资料"), [&] { click(&import, "SpeedButton1"); });
    }
    {
        TFrm_Clt_SM_Send1 sms(main());
        showIdle(sms);
        look(QStringLiteral("发送短信-导入文本"), [&] { click(&sms, "SpeedButton4"); });
    }
    EXPECT_EQ(looked_, 12);
}
