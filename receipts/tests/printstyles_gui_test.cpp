// 打印配置 as the program opens it (the main window's command, the windows
// registered as the program registers them) on a fixture program folder with
// the factory styles and samples: new and imported styles with their numbers
// and files, renames, 导出样式, 恢复默认样式, 删除样式 with the files, the designer
// and the preview, and the refusals.
#include "entryhost.h"

#include "core/auth/operator.h"
#include "core/db/memtable.h"
#include "core/globals.h"
#include "core/paths.h"
#include "receipts/printstylefiles.h"
#include "receipts/printtemplates.h"
#include "receipts/testing/tools.h"
#include "receipts/ui/reportcomponent.h"
#include "receipts/ui/reportpreview.h"
#include "receipts/ui/styles/frm_pr_printcfgedit1.h"
#include "receipts/ui/styles/frm_pr_printcfglist.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/unwritablefile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QString kAllRights = QStringLiteral("0101802-0101803-0101804-0101805-0101806");
const QString kTemplateFilter = QStringLiteral("样式文件 (*.fr3 *.FR3)");

using fixtures::readBytes;

void WriteAll(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(fixtures::writeBytes(path, bytes)) << path.toStdString();
}

class PrintStyleWindows : public ::testing::Test {
protected:
    // The members are built in the order they are declared, so fx exists before db opens its data.
    // The constructor installs the factory templates into the fixture folder, logs in with every
    // right in kAllRights and shows the main window that each test drives.
    PrintStyleWindows() : db(fx.data())
    {
        QString error;
        EXPECT_TRUE(InstallFactoryPrintTemplates(fx.path(), &error)) << error.toStdString();
        logIn(kAllRights);
        ShowReceiptEntryHost(main);
    }
    ~PrintStyleWindows() override
    {
        // Resets the designer hook, because the design test installs a lambda that captures that
        // test's locals by reference and would otherwise outlive them.
        ReportComponent::SetDesigner({});
        CloseReceiptEntryHost(main);
    }

    void logIn(const QString &rights)
    {
        // Every test acts as this one operator; only the rights string differs between calls.
        OperatorInfo o;
        o.id = 2;
        o.name = QStringLiteral("收款员");
        o.rights = rights;
        // Publishing again replaces the previous operator, which is how the rights test narrows
        // the rights after construction.
        PublishOperator(o);
    }

    // The folders come from PrintFolder() and PrintBakFolder(), so they point into the fixture
    // installed by the constructor. The folder behind samplePath holds the samples that new styles
    // are copied from and that restore puts back.
    static QString printPath(const QString &name) { return QDir(PrintFolder()).filePath(name); }
    static QString samplePath(const QString &name) { return QDir(PrintBakFolder()).filePath(name); }
    QStringList printFiles() const
    {
        // Only plain files, sorted by name, so two listings taken before and after a refused
        // action compare equal exactly when nothing was written or removed.
        return QDir(PrintFolder()).entryList(QDir::Files, QDir::Name);
    }

    // A style row with its template (a copy of the kind's sample).
    void addStyle(int id, const QString &name, int flag, int curno, int isDefault = 0, const QString &title = {})
    {
        // The flag indexes FactorySamples(), and the template name is the kind's prefix plus the
        // number. For example, flag 0 with curno 2 gives "ss_receipt2.fr3", and the tests rely on
        // that name.
        const FactorySample &kind = FactorySamples().at(flag);
        const QString file = kind.prefix + QString::number(curno) + QStringLiteral(".fr3");
        db.exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,remark,PrintFile,"
                               "curno,flag,defaultstyle) values(?,?,?,?,'',?,?,?,?)"),
                {id, name, kind.kindName, title.isEmpty() ? kind.kindName : title, file, curno, flag, isDefault});
        // max() only ever raises the recorded key for pr_printcfg to at least the id inserted by
        // hand; it never lowers it.
        db.exec(QStringLiteral("update xt_tablekey set maxkey=max(maxkey,?) where tablename='pr_printcfg'"), {id});
        // The template is a byte copy of the kind's sample, the same content a style created
        // through the window would get.
        QFile::copy(samplePath(kind.sampleFile), printPath(file));
    }
    QVariant styleValue(const QString &name, const QString &column)
    {
        // The column name is spliced into the SQL text and only the style name is bound. Callers
        // pass fixed column names.
        return db.scalar(QStringLiteral("select ") + column + QStringLiteral(" from pr_printcfg where stylename=?"),
                         {name});
    }

    // Opens 打印配置 through the main window and runs the step once the list
    // has loaded; the window is closed afterwards.
    void inList(const std::function<void(TFrm_PR_PrintCfgList *)> &step)
    {
        // Records whether the window opened at all, so a command that shows no list fails the test
        // instead of passing silently.
        bool ran = false;
        auto watch = WhenModalOpens<TFrm_PR_PrintCfgList>([&](TFrm_PR_PrintCfgList *w) {
            ran = true;
            // The step runs only once the list has loaded. The window is closed whether or not the
            // step ran, which ends the modal loop so RunCommand returns.
            if (idle(w))
                step(w);
            w->close();
        });
        // The list is opened by the main window's command, not constructed directly, so the
        // command's own checks and setup take part in every test.
        main.RunCommand(QStringLiteral("B_T_Dypz"));
        EXPECT_TRUE(ran);
    }
    static bool idle(TFrm_PR_PrintCfgList *w)
    {
        // Loaded means no background work is running and the master dataset is active. The result
        // of WaitFor is passed on so callers can assert on a timeout.
        return WaitFor([w] { return !w->isBusy() && w->FDM_Master1.isActive(); });
    }
    static QPushButton *button(QWidget *w, const char *name)
    {
        return w->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    static QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    static void chooseKind(TFrm_PR_PrintCfgList *w, int kind)
    {
        // The top-level items are indexed like FactorySamples(), so kind 1 here matches
        // FactorySamples().at(1) in the assertions.
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        tree->setCurrentItem(tree->topLevelItem(kind));
        // onKindChosen is called directly after changing the current item, and then idle waits for
        // the list to reload for that kind.
        w->onKindChosen();
        idle(w);
    }
    static QStringList listed(TFrm_PR_PrintCfgList *w)
    {
        QStringList names;
        // Names come from the dataset in its row order. That order is what the sorting assertions
        // compare, and makeCurrent uses the same index as a source row.
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            names << w->FDM_Master1.value(r, u"stylename").toString();
        return names;
    }
    static void makeCurrent(TFrm_PR_PrintCfgList *w, const QString &name)
    {
        const qsizetype row = listed(w).indexOf(name);
        // A name that is not listed stops the calling test here, rather than selecting row -1.
        ASSERT_GE(row, 0) << name.toStdString();
        // The grid takes a source row, so the index from listed() selects the right record even if
        // the view orders rows differently.
        w->list().grid()->setCurrentSourceRow(int(row));
    }

    // What the editor opened by the button showed, and the messages of its save.
    struct EditorRun {
        // Stays false when the button showed no editor, for example after a refusal that comes
        // before the editor opens.
        bool opened = false;
        QString kind, name, title, file;
        // Whether the kind combo box could be changed; the new, rename and import tests expect it
        // to be disabled.
        bool kindEnabled = true;
        // Only the message boxes raised by this run's save; earlier texts in boxes are cut off
        // with mid(before).
        QStringList messages;
        // True when the editor was still visible after the save click, which the tests read as a
        // refused save.
        bool stayedOpen = false;
    };
    // Clicks the button, fills the editor (`fill`) once it has loaded and saves.
    EditorRun runEditor(QPushButton *opener, const std::function<void(TFrm_PR_PrintCfgEdit1 *)> &fill)
    {
        EditorRun run;
        auto watch = WhenModalOpens<TFrm_PR_PrintCfgEdit1>([&](TFrm_PR_PrintCfgEdit1 *e) {
            run.opened = true;
            // The fields are read only after the editor's loading has finished, so they show its
            // proposed kind, name, title and file.
            WaitFor([e] { return !e->isBusy(); });
            auto *kind = e->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
            run.kind = kind->currentText();
            run.kindEnabled = kind->isEnabled();
            run.name = edit(e, "Edit1")->text();
            run.title = edit(e, "Edit2")->text();
            run.file = edit(e, "Edit3")->text();
            // An empty fill saves the editor exactly as it opened, which the unchanged rename test
            // relies on.
            if (fill)
                fill(e);
            const qsizetype before = boxes.texts().size();
            QTest::mouseClick(button(e, "BitBtn1"), Qt::LeftButton);
            WaitFor([e] { return !e->isBusy(); });
            run.messages = boxes.texts().mid(before);
            run.stayedOpen = e->isVisible();
            // A refused save leaves the modal editor open. Rejecting it ends the modal loop so the
            // click below returns.
            if (run.stayedOpen)
                e->reject();
        });
        // The watch stays alive until this click's modal editor has closed, so its callback fills
        // in run before the function returns.
        QTest::mouseClick(opener, Qt::LeftButton);
        return run;
    }
    static std::function<void(TFrm_PR_PrintCfgEdit1 *)> named(const QString &name)
    {
        return [name](TFrm_PR_PrintCfgEdit1 *e) {
            QLineEdit *box = edit(e, "Edit1");
            // Clearing first makes the typed text replace the proposed name instead of being
            // appended to it.
            box->clear();
            TypeText(box, name);
        };
    }

    // The fixture program folder and its data; PrintFolder() and the samples used above live
    // inside it.
    FixtureDb fx;
    SqlConnection db;
    // Answers each message box Yes unless setAnswer changes it, and records each box's text for
    // texts() and run().
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
    TFrm_Main main;
};

TEST_F(PrintStyleWindows, NewStylesTakeTheNextNumberAndACopyOfTheKindsSample)
{
    // Removing the factory receipt style and its template leaves kind 0 empty, so the first new
    // style must be numbered 1.
    db.exec(QStringLiteral("delete from pr_printcfg where flag=0"));
    QFile::remove(printPath(QStringLiteral("ss_receipt1.fr3")));
    inList([&](TFrm_PR_PrintCfgList *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("打印配置"));
        EXPECT_TRUE(listed(w).isEmpty());
        EditorRun first = runEditor(button(w, "BitBtn2"), named(QStringLiteral("月结收据")));
        ASSERT_TRUE(first.opened);
        EXPECT_EQ(first.kind, QStringLiteral("收据"));
        EXPECT_FALSE(first.kindEnabled);
        EXPECT_EQ(first.title, QStringLiteral("收据"));
        EXPECT_EQ(first.file, QStringLiteral("ss_receipt1.fr3"));
        // An accepted save raises no message box and closes the editor.
        EXPECT_TRUE(first.messages.isEmpty()) << first.messages.join(u'|').toStdString();
        EXPECT_FALSE(first.stayedOpen);
        EXPECT_EQ(listed(w), QStringList{QStringLiteral("月结收据")}); // the saved row, without a reload

        EditorRun second = runEditor(button(w, "BitBtn2"), [](TFrm_PR_PrintCfgEdit1 *e) {
            TypeText(edit(e, "Edit1"), QStringLiteral("大号收据"));
            edit(e, "Edit2")->setText(QStringLiteral("收款收据"));
            TypeText(edit(e, "Edit4"), QStringLiteral("二等分纸"));
        });
        // Numbering continues from the highest existing number in the kind: 1 was just taken, so 2
        // follows.
        EXPECT_EQ(second.file, QStringLiteral("ss_receipt2.fr3"));
        EXPECT_FALSE(second.stayedOpen);

        // Kinds 1 and 2 still have their factory styles as number 1 (ss_deposit_s1.fr3 and
        // ss_deposit_t1.fr3), so each new style there gets number 2.
        for (int kind : {1, 2}) {
            chooseKind(w, kind);
            // The same name is used in both kinds; the final count of 2 shows that a name only has
            // to be unique within its kind.
            EditorRun deposit = runEditor(button(w, "BitBtn2"), named(QStringLiteral("押金单")));
            EXPECT_EQ(deposit.kind, FactorySamples().at(kind).kindName);
            EXPECT_EQ(deposit.title, FactorySamples().at(kind).kindName);
            EXPECT_EQ(deposit.file, FactorySamples().at(kind).prefix + QStringLiteral("2.fr3"));
            EXPECT_FALSE(deposit.stayedOpen) << deposit.messages.join(u'|').toStdString();
        }
    });
    EXPECT_EQ(styleValue(QStringLiteral("月结收据"), QStringLiteral("curno")).toInt(), 1);
    EXPECT_EQ(styleValue(QStringLiteral("月结收据"), QStringLiteral("PrintFile")).toString(),
              QStringLiteral("ss_receipt1.fr3"));
    EXPECT_EQ(styleValue(QStringLiteral("月结收据"), QStringLiteral("DefaultName")).toString(), QStringLiteral("收据"));
    EXPECT_EQ(styleValue(QStringLiteral("月结收据"), QStringLiteral("MydefineName")).toString(),
              QStringLiteral("收据"));
    EXPECT_EQ(styleValue(QStringLiteral("大号收据"), QStringLiteral("MydefineName")).toString(),
              QStringLiteral("收款收据"));
    EXPECT_EQ(styleValue(QStringLiteral("大号收据"), QStringLiteral("remark")).toString(), QStringLiteral("二等分纸"));
    // Each new template must be a byte copy of its kind's sample.
    EXPECT_EQ(readBytes(printPath(QStringLiteral("ss_receipt1.fr3"))),
              readBytes(samplePath(QStringLiteral("Sample_Receipt.fr3"))));
    EXPECT_EQ(readBytes(printPath(QStringLiteral("ss_deposit_s2.fr3"))),
              readBytes(samplePath(QStringLiteral("Sample_Deposit_S.fr3"))));
    EXPECT_EQ(readBytes(printPath(QStringLiteral("ss_deposit_t2.fr3"))),
              readBytes(samplePath(QStringLiteral("Sample_Deposit_T.fr3"))));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from pr_printcfg where stylename='押金单'")).toInt(), 2);
}

TEST_F(PrintStyleWindows, ANewStyleIsRefusedBeforeAnyFileIsWritten)
{
    // A receipt style numbered 2 means every refused attempt below still proposes ss_receipt3.fr3.
    addStyle(10, QStringLiteral("月结收据"), 0, 2);
    const QStringList filesBefore = printFiles();
    struct Case {
        const char *what;
        QString name;
        bool removeSample;
        QString message;
    };
    // The cases cover a missing sample, a name of spaces only (treated as empty), a name already
    // used in the kind, and the factory style's own name.
    const Case cases[] = {
        {"missing sample", QStringLiteral("新样式"), true, QStringLiteral("模板报表文件不存在或丢失！")},
        {"empty name", QStringLiteral("  "), false, QStringLiteral("样式名称不能为空，请重新输入！")},
        {"name used in the kind", QStringLiteral("月结收据"), false, QStringLiteral("样式名称重复！")},
        {"the factory style's name", QStringLiteral("收据"), false, QStringLiteral("样式名称重复！")},
    };
    const QByteArray sample = readBytes(samplePath(QStringLiteral("Sample_Receipt.fr3")));
    inList([&](TFrm_PR_PrintCfgList *w) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            if (c.removeSample)
                QFile::remove(samplePath(QStringLiteral("Sample_Receipt.fr3")));
            EditorRun run = runEditor(button(w, "BitBtn2"), named(c.name));
            EXPECT_EQ(run.file, QStringLiteral("ss_receipt3.fr3"));
            EXPECT_EQ(run.messages, QStringList{c.message});
            EXPECT_TRUE(run.stayedOpen);
            // Each refusal comes before any template is written into Print.
            EXPECT_EQ(printFiles(), filesBefore);
            if (c.removeSample)
                WriteAll(samplePath(QStringLiteral("Sample_Receipt.fr3")), sample);
        }
        // the same name in another kind is a style of its own
        chooseKind(w, 1);
        EditorRun other = runEditor(button(w, "BitBtn2"), named(QStringLiteral("月结收据")));
        EXPECT_TRUE(other.messages.isEmpty()) << other.messages.join(u'|').toStdString();
        EXPECT_FALSE(other.stayedOpen);
    });
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from pr_printcfg where stylename='月结收据'")).toInt(), 2);
    // Five rows are the three factory styles, the style added above and the one saved in kind 1.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from pr_printcfg")).toInt(), 5);
}

TEST_F(PrintStyleWindows, RenamesAreCheckedAndAnUnchangedEditWritesNothing)
{
    addStyle(10, QStringLiteral("月结收据"), 0, 2);
    addStyle(11, QStringLiteral("大号收据"), 0, 3, 0, QStringLiteral("收款收据"));
    // The trigger adds a row to style_writes for each update of pr_printcfg, which counts the
    // saves that actually wrote to the table.
    db.exec(QStringLiteral("create table style_writes(n integer)"));
    db.exec(QStringLiteral("create trigger count_style_writes after update on pr_printcfg "
                           "begin insert into style_writes values(1); end"));
    inList([&](TFrm_PR_PrintCfgList *w) {
        EXPECT_EQ(listed(w), (QStringList{QStringLiteral("收据"), QStringLiteral("月结收据"), QStringLiteral("大号收据")}));
        makeCurrent(w, QStringLiteral("大号收据"));
        // Saving the editor with no change must not update the row: the count is still 0
        // afterwards.
        EditorRun same = runEditor(button(w, "BitBtn8"), {});
        EXPECT_EQ(same.name, QStringLiteral("大号收据"));
        EXPECT_EQ(same.title, QStringLiteral("收款收据"));
        EXPECT_EQ(same.file, QStringLiteral("ss_receipt3.fr3"));
        EXPECT_EQ(same.kind, QStringLiteral("收据"));
        EXPECT_FALSE(same.kindEnabled);
        EXPECT_FALSE(same.stayedOpen);
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from style_writes")).toInt(), 0);

        EditorRun taken = runEditor(button(w, "BitBtn8"), named(QStringLiteral("月结收据")));
        // A rename gets a different message from a new style: the duplicate text is prefixed with
        // 保存失败！.
        EXPECT_EQ(taken.messages, QStringList{QStringLiteral("保存失败！样式名称重复！")});
        EXPECT_TRUE(taken.stayedOpen);

        // a second default: both defaults first, the lower number leading
        EditorRun marked = runEditor(button(w, "BitBtn8"), [](TFrm_PR_PrintCfgEdit1 *e) {
            e->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
            edit(e, "Edit2")->setText(QStringLiteral("收款收据（大）"));
        });
        EXPECT_FALSE(marked.stayedOpen);
        // The edited title shows in the current row straight away. The refresh below then checks
        // the order as it is loaded from the table.
        EXPECT_EQ(w->FDM_Master1.value(w->list().grid()->currentSourceRow(), u"MydefineName").toString(),
                  QStringLiteral("收款收据（大）"));
        w->list().refresh();
        idle(w);
        EXPECT_EQ(listed(w), (QStringList{QStringLiteral("收据"), QStringLiteral("大号收据"), QStringLiteral("月结收据")}));
    });
    EXPECT_EQ(styleValue(QStringLiteral("大号收据"), QStringLiteral("defaultstyle")).toInt(), 1);
    EXPECT_EQ(styleValue(QStringLiteral("大号收据"), QStringLiteral("PrintFile")).toString(),
              QStringLiteral("ss_receipt3.fr3"));
    // Exactly one update: only the save that set the default and the title wrote, and the
    // unchanged and refused saves wrote nothing.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from style_writes")).toInt(), 1);
}

TEST_F(PrintStyleWindows, ImportProposesTheFileNameAndRefusesWhatIsNoTemplate)
{
    QTemporaryDir outside;
    const QByteArray imported = readBytes(samplePath(QStringLiteral("Sample_Deposit_S.fr3")));
    // The file to import is a copy of a deposit sample under a style name, so its bytes can be
    // traced after the import.
    WriteAll(QDir(outside.path()).filePath(QStringLiteral("月结收据.fr3")), imported);
    WriteAll(QDir(outside.path()).filePath(QStringLiteral("坏样式.fr3")), "<html><body>no template</body></html>");
    const QStringList filesBefore = printFiles();
    {
        // a file of 4 GB is never read: its refusal names the limit
        QFile huge(QDir(outside.path()).filePath(QStringLiteral("巨大.fr3")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // Resizing makes a 4 GB file without writing it. The refusal must come from the size
        // alone, since the message names the 16 MB limit.
        ASSERT_TRUE(huge.resize(qint64(4) << 30)); // sparse
    }
    inList([&](TFrm_PR_PrintCfgList *w) {
        const std::pair<const char *, QString> refused[] = {
            {"坏样式.fr3", QStringLiteral("样式文件格式错误！")},
            {"巨大.fr3", QStringLiteral("样式文件“巨大.fr3”超过 16 MB，不能使用！")}};
        // Both refusals come before the editor opens and before anything is copied into Print.
        for (const auto &[name, message] : refused) {
            SCOPED_TRACE(name);
            // AnswerFileDialog chooses the given file in the next file dialog, filtered to
            // template files.
            auto bad = AnswerFileDialog(outside.path(), QString::fromUtf8(name), kTemplateFilter);
            bool editorOpened = false;
            auto editor = WhenModalOpens<TFrm_PR_PrintCfgEdit1>([&](TFrm_PR_PrintCfgEdit1 *e) {
                editorOpened = true;
                e->reject();
            });
            EXPECT_EQ(boxes.run([&] { QTest::mouseClick(button(w, "BitBtn10"), Qt::LeftButton); }),
                      QStringList{message});
            EXPECT_FALSE(editorOpened);
            EXPECT_EQ(printFiles(), filesBefore);
        }
        auto good = AnswerFileDialog(outside.path(), QStringLiteral("月结收据.fr3"), kTemplateFilter);
        EditorRun run = runEditor(button(w, "BitBtn10"), {});
        // The proposed style name is the imported file's name without its extension.
        EXPECT_EQ(run.name, QStringLiteral("月结收据"));
        // The template gets the kind's next number (the factory receipt holds 1), not the imported
        // file's own name, which the last check confirms.
        EXPECT_EQ(run.file, QStringLiteral("ss_receipt2.fr3"));
        EXPECT_FALSE(run.stayedOpen) << run.messages.join(u'|').toStdString();
    });
    EXPECT_EQ(styleValue(QStringLiteral("月结收据"), QStringLiteral("PrintFile")).toString(),
              QStringLiteral("ss_receipt2.fr3"));
    EXPECT_EQ(readBytes(printPath(QStringLiteral("ss_receipt2.fr3"))), imported);
    EXPECT_FALSE(QFileInfo::exists(printPath(QStringLiteral("月结收据.fr3"))));
}

TEST_F(PrintStyleWindows, ExportCopiesTheTemplateAndSaysWhenItCannot)
{
    QTemporaryDir outside;
    const QString target = QDir(outside.path()).filePath(QStringLiteral("收据样式.fr3"));
    inList([&](TFrm_PR_PrintCfgList *w) {
        QString proposed;
        // proposed receives the file name the export dialog suggested, while the dialog answers
        // with the name given here.
        auto dialog = AnswerFileDialog(outside.path(), QStringLiteral("收据样式.fr3"), kTemplateFilter, &proposed);
        EXPECT_EQ(boxes.run([&] {
            QTest::mouseClick(button(w, "BitBtn4"), Qt::LeftButton);
            WaitFor([w] { return !w->isBusy(); });
        }),
                  QStringList{QStringLiteral("导出成功！")});
        // The suggestion is the current style's name plus .fr3. The row current on opening is the
        // factory receipt style.
        EXPECT_EQ(proposed, QStringLiteral("收据.fr3")); // the style's name
        EXPECT_EQ(readBytes(target), readBytes(printPath(QStringLiteral("ss_receipt1.fr3"))));

        WriteAll(target, "an older export");
        UnwritableFile locked(target);
        // Where no file can be made unwritable, the rest of the test cannot be checked and is
        // skipped.
        if (!locked.ok())
            GTEST_SKIP() << "no way to make a file unwritable here";
        auto again = AnswerFileDialog(outside.path(), QStringLiteral("收据样式.fr3"), kTemplateFilter);
        EXPECT_EQ(boxes.run([&] {
            QTest::mouseClick(button(w, "BitBtn4"), Qt::LeftButton);
            WaitFor([w] { return !w->isBusy(); });
        }),
                  QStringList{QStringLiteral("导出失败！\n无法写入“收据样式.fr3”：没有写入权限")});
        // A failed export leaves the earlier export's bytes in place.
        EXPECT_EQ(readBytes(target), QByteArray("an older export"));
    });
}

TEST_F(PrintStyleWindows, RestorePutsTheSampleBackOrLeavesTheOldTemplate)
{
    addStyle(10, QStringLiteral("月结收据"), 0, 2, 0, QStringLiteral("月结"));
    const QString file = printPath(QStringLiteral("ss_receipt2.fr3"));
    const QByteArray sample = readBytes(samplePath(QStringLiteral("Sample_Receipt.fr3")));
    // A minimal template differing from the sample, so a successful restore can be told from the
    // file being left alone.
    WriteAll(file, "<TfrxReport Version=\"6.0\"></TfrxReport>");
    inList([&](TFrm_PR_PrintCfgList *w) {
        makeCurrent(w, QStringLiteral("月结收据"));
        {
            // The lock lasts only for this block, so the restore after it can write.
            UnwritableFile locked(file);
            if (locked.ok()) {
                EXPECT_EQ(boxes.run([&] {
                    QTest::mouseClick(button(w, "BitBtn9"), Qt::LeftButton);
                    WaitFor([w] { return !w->isBusy(); });
                }),
                          (QStringList{QStringLiteral("是否确定恢复默认样式？"),
                                       QStringLiteral("恢复失败！\n无法写入“ss_receipt2.fr3”：没有写入权限")}));
                EXPECT_EQ(readBytes(file), QByteArray("<TfrxReport Version=\"6.0\"></TfrxReport>"));
            }
        }
        EXPECT_EQ(w->FDM_Master1.value(w->list().grid()->currentSourceRow(), u"stylename").toString(), QStringLiteral("月结收据"));
        // Hidden files are listed too: a refused restore must leave no extra file whose name
        // contains ss_receipt2 in Print.
        EXPECT_EQ(QDir(PrintFolder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("ss_receipt2")),
                  QStringList{QStringLiteral("ss_receipt2.fr3")}); // no temporary copy left behind
        EXPECT_EQ(boxes.run([&] {
            QTest::mouseClick(button(w, "BitBtn9"), Qt::LeftButton);
            WaitFor([w] { return !w->isBusy(); });
        }),
                  (QStringList{QStringLiteral("是否确定恢复默认样式？"), QStringLiteral("恢复成功！")}));
        EXPECT_EQ(readBytes(file), sample);

        // Answering No to the confirmation must leave the template untouched.
        boxes.setAnswer(MessageBoxAnswerer::Answer::No);
        WriteAll(file, "kept");
        boxes.run([&] { QTest::mouseClick(button(w, "BitBtn9"), Qt::LeftButton); });
        EXPECT_EQ(readBytes(file), QByteArray("kept"));
        boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);

        // The empty file name is set only in the window's data. The final checks show the table
        // still holds ss_receipt2.fr3, and restore then asks for a style to be chosen.
        w->FDM_Master1.edit();
        w->FDM_Master1.setFieldValue(QStringLiteral("PrintFile"), QString());
        w->FDM_Master1.post();
        EXPECT_EQ(boxes.run([&] { QTest::mouseClick(button(w, "BitBtn9"), Qt::LeftButton); }),
                  (QStringList{QStringLiteral("是否确定恢复默认样式？"), QStringLiteral("请选择您要恢复的样式！")}));
    });
    // Restoring replaces only the template file; the row's title, number and file name stay the
    // same.
    EXPECT_EQ(styleValue(QStringLiteral("月结收据"), QStringLiteral("MydefineName")).toString(), QStringLiteral("月结"));
    EXPECT_EQ(styleValue(QStringLiteral("月结收据"), QStringLiteral("curno")).toInt(), 2);
    EXPECT_EQ(styleValue(QStringLiteral("月结收据"), QStringLiteral("PrintFile")).toString(),
              QStringLiteral("ss_receipt2.fr3"));
}

TEST_F(PrintStyleWindows, DeleteRemovesTheRowsWithTheirFilesAndListsTheRefused)
{
    // Four receipt styles numbered 2 to 5. The row with id 13 is then pointed at a file outside
    // Print through a relative path.
    addStyle(10, QStringLiteral("样式二"), 0, 2);
    addStyle(11, QStringLiteral("样式三"), 0, 3);
    addStyle(12, QStringLiteral("样式四"), 0, 4);
    addStyle(13, QStringLiteral("外部"), 0, 5);
    db.exec(QStringLiteral("update pr_printcfg set PrintFile='../x.fr3' where printcfgid=13"));
    WriteAll(QDir(fx.path()).filePath(QStringLiteral("x.fr3")), "outside Print");
    // The trigger aborts the delete of id 11 only, so one ticked row fails while the others are
    // removed.
    db.exec(QStringLiteral("create trigger keep_style before delete on pr_printcfg when old.printcfgid=11 "
                           "begin select raise(abort,'样式被占用'); end"));
    QString failures;
    inList([&](TFrm_PR_PrintCfgList *w) {
        DataGrid *grid = w->list().grid();
        for (const QString &name : {QStringLiteral("样式二"), QStringLiteral("样式三"), QStringLiteral("样式四")})
            grid->setTicked(int(listed(w).indexOf(name)), true);
        auto dialog = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
            failures = d->text();
            d->close();
        });
        QTest::mouseClick(button(w, "BitBtn7"), Qt::LeftButton);
        // The wait needs both the end of the background work and the failure text, since the
        // dialog appears while the deletes run.
        ASSERT_TRUE(WaitFor([&] { return !w->isBusy() && !failures.isEmpty(); }));
        EXPECT_EQ(listed(w), (QStringList{QStringLiteral("收据"), QStringLiteral("样式三"), QStringLiteral("外部")}));

        // With no rows ticked, the delete applies to the current row only.
        grid->setAllTicked(false);
        makeCurrent(w, QStringLiteral("外部"));
        QTest::mouseClick(button(w, "BitBtn7"), Qt::LeftButton);
        WaitFor([w] { return !w->isBusy(); });
        EXPECT_EQ(listed(w), (QStringList{QStringLiteral("收据"), QStringLiteral("样式三")}));
    });
    // Only the row with the blocking trigger is named in the failure text.
    EXPECT_EQ(failures, QStringLiteral("序号3：删除失败！"));
    // ss_receipt2 and ss_receipt4 are removed with their rows. ss_receipt3 stays because its row
    // was kept, and ss_receipt5 stays because its row named the outside file.
    EXPECT_EQ(printFiles(), (QStringList{QStringLiteral("ss_deposit_s1.fr3"), QStringLiteral("ss_deposit_t1.fr3"),
                                         QStringLiteral("ss_receipt1.fr3"), QStringLiteral("ss_receipt3.fr3"),
                                         QStringLiteral("ss_receipt5.fr3")}));
    // The file reached through ../ outside Print survives the delete of its row.
    EXPECT_TRUE(QFileInfo::exists(QDir(fx.path()).filePath(QStringLiteral("x.fr3"))));
    EXPECT_EQ(db.scalar(QStringLiteral("select group_concat(printcfgid) from pr_printcfg where flag=0")).toString(),
              QStringLiteral("1,11"));
}

TEST_F(PrintStyleWindows, DesignAndPreviewOpenTheStylesTemplate)
{
    addStyle(10, QStringLiteral("月结收据"), 0, 2, 0, QStringLiteral("月结收款凭证"));
    QString designed;
    QStringList headerFields;
    int lineRows = -1;
    // The hook takes the place of the designer and captures what it is given: the template path
    // and the data sources, the header set first and the line set second. Returning false for the
    // result ends the design step.
    ReportComponent::SetDesigner([&](QWidget *, const QString &path, const report::DataSources &data) {
        designed = path;
        headerFields = data.datasets.value(0).fields;
        lineRows = int(data.datasets.value(1).rows.size());
        return false;
    });
    QStringList previewTexts;
    int previewPages = 0;
    inList([&](TFrm_PR_PrintCfgList *w) {
        makeCurrent(w, QStringLiteral("月结收据"));
        QTest::mouseClick(button(w, "BitBtn1"), Qt::LeftButton);
        // The template and its sample rows are read on a worker, so idle waits before the preview
        // watch is set up.
        idle(w); // the template and its sample rows are read on a worker
        auto preview = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
            previewPages = d->pageCount();
            for (const report::PreparedPage &page : d->report().pages)
                for (const report::DrawItem &item : page.items)
                    if (item.object && item.object->name == QStringLiteral("Title"))
                        previewTexts << item.text;
            d->reject();
        });
        QTest::mouseClick(button(w, "BitBtn5"), Qt::LeftButton);
        idle(w);

        // a template that is gone, and a name that is not a bare file name of Print
        QFile::remove(printPath(QStringLiteral("ss_receipt2.fr3")));
        EXPECT_EQ(boxes.run([&] {
                      QTest::mouseClick(button(w, "BitBtn1"), Qt::LeftButton);
                      idle(w);
                  }),
                  QStringList{kTemplateMissingText});
        w->FDM_Master1.edit();
        // The path resolves to an existing template, yet preview refuses it with the
        // missing-template text because it is not a bare file name in Print.
        w->FDM_Master1.setFieldValue(QStringLiteral("PrintFile"), QStringLiteral("../Print/ss_receipt1.fr3"));
        w->FDM_Master1.post();
        EXPECT_EQ(boxes.run([&] {
                      QTest::mouseClick(button(w, "BitBtn5"), Qt::LeftButton);
                      idle(w);
                  }),
                  QStringList{kTemplateMissingText});
        // no style in the kind
        chooseKind(w, 2);
        // Deleting the kind's rows behind the window and refreshing leaves the kind with no style,
        // so both buttons ask for a style to be chosen.
        db.exec(QStringLiteral("delete from pr_printcfg where flag=2"));
        w->list().refresh();
        idle(w);
        EXPECT_EQ(boxes.run([&] {
            QTest::mouseClick(button(w, "BitBtn1"), Qt::LeftButton);
            QTest::mouseClick(button(w, "BitBtn5"), Qt::LeftButton);
        }),
                  (QStringList{QStringLiteral("请选择您要编辑的样式！"), QStringLiteral("请选择您要预览的样式！")}));
    });
    EXPECT_EQ(designed, printPath(QStringLiteral("ss_receipt2.fr3")));
    EXPECT_TRUE(headerFields.contains(QStringLiteral("单据编号")));
    // The line set is passed to the designer with its fields but without rows.
    EXPECT_EQ(lineRows, 0);
    EXPECT_GE(previewPages, 1);
    ASSERT_EQ(previewTexts.size(), 1);
    EXPECT_TRUE(previewTexts.first().endsWith(QStringLiteral("月结收款凭证"))) << previewTexts.first().toStdString();
}

TEST_F(PrintStyleWindows, EachCommandNeedsItsRight)
{
    // With only the first right of kAllRights, the list opens and shows only the factory receipt,
    // but each button below is refused.
    logIn(QStringLiteral("0101802"));
    // Builds the refusal text for one action; only the bracketed action name differs between
    // buttons.
    const auto refusal = [](const QString &action) {
        return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->打印配置中添加【") +
               action + QStringLiteral("】权限！");
    };
    const struct {
        const char *button;
        QString action;
    } cases[] = {
        {"BitBtn2", QStringLiteral("新增")}, {"BitBtn10", QStringLiteral("新增")}, {"BitBtn1", QStringLiteral("修改")},
        {"BitBtn8", QStringLiteral("修改")}, {"BitBtn9", QStringLiteral("修改")}, {"BitBtn7", QStringLiteral("删除")},
        {"BitBtn4", QStringLiteral("导出")},
    };
    inList([&](TFrm_PR_PrintCfgList *w) {
        EXPECT_EQ(listed(w), QStringList{QStringLiteral("收据")});
        for (const auto &c : cases)
            EXPECT_EQ(boxes.run([&] { QTest::mouseClick(button(w, c.button), Qt::LeftButton); }),
                      QStringList{refusal(c.action)})
                << c.button;
    });
    // No refused command added or removed a row: the three factory styles remain.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from pr_printcfg")).toInt(), 3);

    logIn(QStringLiteral("0101801"));
    // With this right alone, running the command raises a single message box instead of showing
    // the list.
    EXPECT_EQ(boxes.run([&] { main.RunCommand(QStringLiteral("B_T_Dypz")); }).size(), 1); // 打印配置 itself
}

TEST_F(PrintStyleWindows, Screenshot)
{
    addStyle(10, QStringLiteral("月结收据"), 0, 2, 0, QStringLiteral("物业费月结收据"));
    // A default style with a remark next to plain ones, so the captures show the default ordering
    // and every column filled in.
    addStyle(11, QStringLiteral("大号收据（二等分）"), 0, 3, 1, QStringLiteral("收款收据"));
    addStyle(12, QStringLiteral("水电费收据"), 0, 4, 0, QStringLiteral("水电费收款凭证"));
    db.exec(QStringLiteral("update pr_printcfg set remark='二等分纸，针式打印机' where printcfgid=11"));
    inList([&](TFrm_PR_PrintCfgList *w) {
        w->resize(900, 420);
        // The captures go under the build folder; mkpath creates the folder if it is missing.
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        EXPECT_TRUE(w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/receipts-print-styles.png")));
        EXPECT_EQ(listed(w).first(), QStringLiteral("收据"));
        makeCurrent(w, QStringLiteral("月结收据"));
        auto editor = WhenModalOpens<TFrm_PR_PrintCfgEdit1>([](TFrm_PR_PrintCfgEdit1 *e) {
            WaitFor([e] { return !e->isBusy(); });
            EXPECT_TRUE(e->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/receipts-print-style-editor.png")));
            e->reject();
        });
        // The editor's capture is taken inside the watch once loading has finished; the editor is
        // then rejected so the click returns.
        QTest::mouseClick(button(w, "BitBtn8"), Qt::LeftButton);
    });
}

} // namespace
