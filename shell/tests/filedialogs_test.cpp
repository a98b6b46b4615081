// The program's file dialogs on the program folder: listing it opens none of
// its files, so SQLite's locks on a database in WAL mode stay as they were
// (closing any descriptor of a file drops every POSIX lock the process holds
// on it).
#include "shell/dialogs/filedialogs.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/folderlisting.h"
#include "testsupport/posixlocks.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Look = std::function<void(QFileDialog *)>;

// Opens a dialog of one form and has `look` look at it while it is shown.
struct DialogForm {
    const char *what;
    std::function<void(const QString &folder, const Look &look)> open;
};

// The dialog opened modally: `look` runs from its own event loop.
void WhileOpen(const std::function<void()> &exec, const Look &look)
{
    auto watch = WhenModalOpens<QFileDialog>([look](QFileDialog *d) {
        look(d);
        d->reject();
    });
    exec();
}

QList<DialogForm> Forms()
{
    return {
        {"ChooseFileName to open a text",
         [](const QString &, const Look &look) {
             WhileOpen(
                 [] {
                     ChooseFileName(nullptr, QFileDialog::AcceptOpen, QString(), QDir::tempPath(),
                                    QStringLiteral("文本文件(*.txt *.TXT)"));
                 },
                 look);
         }},
        {"ChooseFileName to save, proposing a name",
         [](const QString &, const Look &look) {
             WhileOpen(
                 [] {
                     ChooseFileName(nullptr, QFileDialog::AcceptSave, QStringLiteral("导出"),
                                    QDir::tempPath() + QStringLiteral("/report.pdf"), QStringLiteral("PDF 文件 (*.pdf)"));
                 },
                 look);
         }},
        {"a folder chooser",
         [](const QString &, const Look &look) {
             ProgramFileDialog dialog(nullptr, QStringLiteral("请选择本地备份路径："), QDir::tempPath());
             dialog.setFileMode(QFileDialog::Directory);
             dialog.setOption(QFileDialog::ShowDirsOnly);
             WhileOpen([&] { dialog.exec(); }, look);
         }},
        {"a dialog made on a file of the program folder",
         [](const QString &folder, const Look &look) {
             // its name is proposed: the dialog looks at that very file first
             ProgramFileDialog dialog(nullptr, QStringLiteral("打开"), QDir(folder).filePath("TP_datacfg22.1.db-wal"));
             dialog.show();
             look(&dialog);
         }},
    };
}

} // namespace

TEST(ProgramFileDialogs, ListingTheProgramFolderKeepsSqlitesLocks)
{
    FixtureDb fx;
    SqlConnection db = fx.data(); // open in WAL mode, as the program's connections are
    db.scalar("select count(*) from xt_accountset");
    const std::string held = DatabaseLocks(fx.dataPath());
    ASSERT_FALSE(held.empty());
    const QString pictures = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(pictures);
    int shown = 0;
    for (const DialogForm &form : Forms()) {
        SCOPED_TRACE(form.what);
        bool listed = false;
        std::string during;
        QImage seen;
        form.open(fx.path(), [&](QFileDialog *d) {
            listed = ShowFolderInFileDialog(d, fx.path());
            during = DatabaseLocks(fx.dataPath());
            seen = d->grab().toImage();
        });
        EXPECT_TRUE(listed);
        EXPECT_EQ(LostLocks(held, during), "") << during;
        EXPECT_EQ(LostLocks(held, DatabaseLocks(fx.dataPath())), "");
        // the folder as a person sees it: build/screenshots/programfolder_dialog_<n>.png
        EXPECT_TRUE(seen.save(pictures + QStringLiteral("/programfolder_dialog_%1.png").arg(++shown)));
    }
}
