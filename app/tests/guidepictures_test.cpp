// The pictures of the clerk's guide (使用说明) show one house of one program
// folder, made by propfee-setup (start day 0), as the real program shows it
// on a 1366×768 desktop under openbox: the main window, the house's 业主资料,
// 收据开单 after the house pick (a meter's 止数 typed), the 收费编号 drop-down
// and what 保存 does with 打印单据 ticked in a new folder (the print
// preview). What each window shows is checked against the office's data
// (each line starts ON its row's paid-up day; 物业费 is 面积 × 单价 × 数量),
// each caption of the guide holds the phrases of its picture, and the
// pictures in the source tree carry the same phrases (else they are stale:
// regenerate them with scripts/guide-pictures.sh).
//
// Rendering for the guide: scripts/guide-pictures.sh runs this test with
// PROPFEE_GUIDE_FOLDER (the folder, at a path a clerk could have: the
// script gives it one in a mount namespace of its own) and
// PROPFEE_GUIDE_PICTURES (where the pictures go); without them the folder is
// temporary and the pictures go to <build>/screenshots/guide.
#include "guideoffice.h"
#include "guidepictures.h"
#include "startupdriver.h"

#include "admin/userguide.h"
#include "app/startup.h"
#include "core/auth/operator.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "receipts/ui/entry/frm_ss_saleinfo1.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "receipts/ui/reportpreview.h"
#include "registry/ui/frm_aa_houseedit1.h"
#include "registry/ui/frm_aa_houselist.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/main/frm_main.h"
#include "testsupport/guisupport.h"
#include "testsupport/realdesktop.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString kSourcePictures = QStringLiteral(PROPFEE_SOURCE_DIR "/screenshots");

QString Amount(double value) { return QString::number(value, 'f', 2); }
// A number as the captions write it: 135, 1, 162.5.
QString Plain(const QString &cell) { return QString::number(cell.toDouble()); }

// The text a grid shows in a cell of a data row, by field.
QString Cell(const DataGrid *grid, int row, const QString &field)
{
    const int column = grid->columnOfField(field);
    if (column < 0)
        return QStringLiteral("<no column %1>").arg(field);
    return grid->gridModel()->indexOfSourceRow(row, column).data(Qt::DisplayRole).toString();
}

// Opens the editor of the grid's cell as a clerk does (the cell made
// current, then edited) and returns it: the line edit shown over that cell,
// looked for in the grid itself (an editor closed before may not be gone).
QLineEdit *OpenCellEditor(DataGrid *grid, const QModelIndex &cell)
{
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    QLineEdit *editor = nullptr;
    const auto shownOverTheCell = [&] {
        for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible() && grid->visualRect(cell).contains(e->mapTo(grid->viewport(), e->rect().center())))
                editor = e;
        return editor != nullptr;
    };
    if (!WaitFor(shownOverTheCell, 10000))
        ADD_FAILURE() << "no editor over the cell of line " << cell.row() << ", column " << cell.column();
    return editor;
}

// The main window's child window of that kind, if one is open.
template <class T> T *ChildWindow(TFrm_Main *main)
{
    for (QMdiSubWindow *w : main->mdiArea()->subWindowList())
        if (auto *child = qobject_cast<T *>(w->widget()))
            return child;
    return nullptr;
}

// The text of the box of that name the window shows.
QString Shown(QWidget *window, const char *name)
{
    for (QLineEdit *box : window->findChildren<QLineEdit *>(QString::fromLatin1(name)))
        if (box->isVisible())
            return box->text();
    return QStringLiteral("<no box %1 shown>").arg(QString::fromLatin1(name));
}

// The row of the office a label (说明, else the item's name) names.
const GuideRow *RowLabelled(const QString &label)
{
    const GuideOffice &o = TheGuideOffice();
    for (const GuideRow &r : o.rows)
        if ((r.remark.isEmpty() ? o.item(r.item).name : r.remark) == label)
            return &r;
    return nullptr;
}

// The main window's part from its child windows' area down (its status bar
// too), without the ribbon the main window's own picture shows.
QRect BelowTheRibbon(QWidget *window)
{
    QRect part = RealFrameRect(window);
    if (auto *main = qobject_cast<TFrm_Main *>(window))
        part.setTop(main->mdiArea()->mapToGlobal(QPoint(0, 0)).y());
    return part;
}

// One picture of the walk: the screen's part it shows and what it shows.
struct Picture {
    QString file;
    QImage image;
    QStringList facts;
};

class Walk {
public:
    Walk(QString folder, QString out) : folder_(std::move(folder)), out_(std::move(out)) {}

    void run(TFrm_Main *main);
    const QList<Picture> &pictures() const { return pictures_; }
    QStringList seen; // what went wrong on the way, for the failure text

private:
    void mainWindow(TFrm_Main *main);
    void houseEditor(TFrm_Main *main);
    void lookAtHouseEditor(TFrm_AA_HouseEdit1 *editor);
    void receipt(TFrm_Main *main);
    void codeList(TFrm_SS_SaleInfo1 *f);
    void typeCell(TFrm_SS_SaleInfo1 *f, int row, const QString &field, const QString &text);
    void saveAndPreview(TFrm_SS_SaleInfo1 *f);
    void lookAtPreview(ReportPreviewDialog *preview);
    // Takes the screen's part under the window (its frame, inside the screen).
    void take(const QString &file, QWidget *window, const QStringList &facts, QRect part = {});

    QString folder_, out_;
    QList<Picture> pictures_;
    SqlConnection db() const
    {
        return SqlConnection::openFile(QDir(folder_).filePath(QStringLiteral("TP_datacfg22.1.db")));
    }
};

void Walk::take(const QString &file, QWidget *window, const QStringList &facts, QRect part)
{
    QApplication::processEvents();
    if (part.isEmpty())
        part = RealFrameRect(window);
    part &= window->screen()->geometry();
    ASSERT_FALSE(part.isEmpty()) << file.toStdString();
    QImage image = window->screen()->grabWindow(0, part.x(), part.y(), part.width(), part.height()).toImage();
    image = FewColours(image.convertToFormat(QImage::Format_RGB32));
    image.setText(kGuideFactsKey, facts.join(u'\n'));
    image.setText(kGuideFolderKey, folder_);
    QImageWriter writer(QDir(out_).filePath(file), "png");
    writer.setQuality(0); // the most compressed: the guide holds its pictures inside
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    pictures_.append({file, image, facts});
}

void Walk::run(TFrm_Main *main)
{
    ASSERT_EQ(CurrentSettings().autoAddStartDays, 0) << "a new folder starts the next period on the paid-up day";
    mainWindow(main);
    houseEditor(main);
    receipt(main);
}

void Walk::mainWindow(TFrm_Main *main)
{
    ASSERT_TRUE(WaitUntilFramed(main));
    // the status bar names the folder the program runs on
    EXPECT_EQ(main->statusPanel(2)->text(), QStringLiteral("安装目录：") + QDir::toNativeSeparators(folder_));
    take(QStringLiteral("guide-main-window.png"), main, {});
}

void Walk::houseEditor(TFrm_Main *main)
{
    main->RunCommand(QStringLiteral("B_B_HouseList"));
    TFrm_AA_HouseList *list = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        list = ChildWindow<TFrm_AA_HouseList>(main);
        return list && !list->isBusy() && list->FDM_Master1.rowCount() == 1;
    })) << "业主目录 lists the office's one house";
    auto *grid = list->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    ASSERT_NE(grid, nullptr);
    grid->setCurrentSourceRow(0);
    bool looked = false;
    auto watch = WhenModalOpens<TFrm_AA_HouseEdit1>([&](TFrm_AA_HouseEdit1 *e) {
        lookAtHouseEditor(e);
        looked = true;
        QTest::mouseClick(e->findChild<QPushButton *>(QStringLiteral("BitBtn3")), Qt::LeftButton); // 取消退出
    });
    QTest::mouseClick(list->findChild<QToolButton *>(QStringLiteral("SpBtEdit")), Qt::LeftButton); // 修改
    ASSERT_TRUE(WaitFor([&] { return looked; })) << "修改 opened no 业主资料";
    for (QMdiSubWindow *w : main->mdiArea()->subWindowList())
        if (w->widget() == list)
            w->close();
}

void Walk::lookAtHouseEditor(TFrm_AA_HouseEdit1 *e)
{
    ASSERT_TRUE(WaitFor([e] { return !e->isBusy(); }));
    ASSERT_TRUE(WaitUntilFramed(e));
    auto *pages = e->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    ASSERT_NE(pages, nullptr);
    QTabBar *tabs = pages->tabBar();
    const int page = pages->indexOf(e->findChild<QWidget *>(QStringLiteral("TabSheet2")));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center()); // 固定收费项目
    ASSERT_EQ(pages->currentIndex(), page);
    auto *g = e->findChild<DataGrid *>(QStringLiteral("cxGrid2"));
    const GuideOffice &o = TheGuideOffice();
    ASSERT_TRUE(WaitFor([&] { return g->dataRowCount() == o.rows.size(); })) << g->dataRowCount();

    const QString code = Shown(e, "Edit3"), owner = Shown(e, "Edit1");
    EXPECT_EQ(code, o.houseCode);
    EXPECT_EQ(owner, o.owner);
    QStringList facts{HousePhrase(code, owner)};
    for (int row = 0; row < g->dataRowCount(); ++row) {
        const QString remark = Cell(g, row, QStringLiteral("remark"));
        const QString label = remark.isEmpty() ? Cell(g, row, QStringLiteral("by_chargeitemname")) : remark;
        const GuideRow *r = RowLabelled(label);
        ASSERT_NE(r, nullptr) << "a row the office does not hold: " << label.toStdString();
        EXPECT_EQ(Cell(g, row, QStringLiteral("enddate")), r->paidUpTo) << label.toStdString();
        if (o.item(r->item).chargeFlag == 1) {
            EXPECT_EQ(Cell(g, row, QStringLiteral("endqty")).toDouble(), r->endReading) << label.toStdString();
            facts << ReadingPhrase(label, Plain(Cell(g, row, QStringLiteral("endqty"))));
        } else {
            facts << PaidUpPhrase(label, Cell(g, row, QStringLiteral("enddate")));
        }
    }
    take(QStringLiteral("guide-house-editor.png"), e, facts);
}

void Walk::receipt(TFrm_Main *main)
{
    main->RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        auto *add = ChildWindow<TFrm_AA_ModalAdd1>(main);
        f = add ? add->Frame : nullptr;
        return f && !f->isLoading() && f->isEnabled();
    })) << "收据开单 did not open";
    // a new folder's 管理员: 打印单据 ticked as the window opens
    EXPECT_TRUE(f->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked());

    // the house, picked from 门牌号's drop-down
    auto *box = f->findChild<QLineEdit *>(QStringLiteral("Box_House"));
    ASSERT_NE(box, nullptr);
    const GuideOffice &o = TheGuideOffice();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    TFrm_AA_TwoQuery *two = f->twoColumnLookup();
    ASSERT_TRUE(WaitFor([two] { return !two->isLoading(); }));
    QLineEdit *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    TypeText(search, o.houseCode);
    ASSERT_TRUE(WaitFor([two] { return !two->isLoading() && two->FDM_Pop.rowCount() == 1; }));
    QTest::keyClick(search, Qt::Key_Return);
    auto *g = f->findChild<DataGrid *>(QStringLiteral("cxGrid2"));
    ASSERT_TRUE(WaitFor([&] { return !f->isLoading() && f->FDM_Detail1.rowCount() == o.rows.size(); }))
        << f->FDM_Detail1.rowCount() << " lines";

    // the kitchen meter read
    const GuideRow &meter = *std::find_if(o.rows.begin(), o.rows.end(), [&](const GuideRow &r) { return r.id == o.readMeterRow; });
    int meterLine = -1;
    for (int row = 0; row < f->FDM_Detail1.rowCount(); ++row)
        if (Cell(g, row, QStringLiteral("d_remark")) == meter.remark)
            meterLine = row;
    ASSERT_GE(meterLine, 0) << "no line of " << meter.remark.toStdString();
    typeCell(f, meterLine, QStringLiteral("endqty"), o.typedReading);
    ASSERT_TRUE(WaitFor([&] { return Cell(g, meterLine, QStringLiteral("endqty")).toDouble() == o.typedReading.toDouble(); }));

    const QString code = Shown(f, "Box_House"), owner = Shown(f, "Edit_Company"), area = Shown(f, "Edit8");
    EXPECT_EQ(code, o.houseCode);
    EXPECT_EQ(owner, o.owner);
    EXPECT_EQ(area.toDouble(), o.area);
    QStringList facts{HousePhrase(code, owner)};
    double total = 0;
    for (int row = 0; row < g->dataRowCount(); ++row) {
        const QString remark = Cell(g, row, QStringLiteral("d_remark"));
        const QString name = Cell(g, row, QStringLiteral("by_chargeitemname"));
        const QString label = remark.isEmpty() ? name : remark;
        const GuideRow *r = RowLabelled(label);
        ASSERT_NE(r, nullptr) << "a line the office does not hold: " << label.toStdString();
        const GuideItem &item = o.item(r->item);
        const QString start = Cell(g, row, QStringLiteral("startdate")), end = Cell(g, row, QStringLiteral("enddate"));
        const QString price = Cell(g, row, QStringLiteral("price")), amount = Cell(g, row, QStringLiteral("amt"));
        const QString qty = Cell(g, row, QStringLiteral("qty"));
        total += amount.toDouble();
        // start day 0: every line starts ON its row's paid-up day
        EXPECT_EQ(start, r->paidUpTo) << label.toStdString();
        EXPECT_EQ(price.toDouble(), r->price) << label.toStdString();
        if (item.chargeFlag == 1) {
            const QString from = Cell(g, row, QStringLiteral("startqty")), to = Cell(g, row, QStringLiteral("endqty"));
            EXPECT_EQ(from.toDouble(), r->endReading) << label.toStdString(); // from where the meter stands
            if (r->id == o.readMeterRow) {
                EXPECT_EQ(amount, Amount((to.toDouble() - from.toDouble()) * r->price));
                facts << MeterAmountPhrase(label, Plain(from), Plain(to), price, amount);
            } else {
                EXPECT_EQ(amount, Amount(0));
                facts << StartReadingPhrase(label, Plain(from));
            }
        } else {
            facts << PeriodPhrase(label, start, end);
            const double expected = (item.formula == 1 ? o.area : 1) * r->price * qty.toDouble();
            EXPECT_EQ(amount, Amount(expected)) << label.toStdString();
            if (item.formula == 1) // 面积*单价*数量
                facts << AreaAmountPhrase(Plain(area), price, Plain(qty), amount);
        }
    }
    facts << TotalPhrase(Amount(total));
    take(QStringLiteral("guide-receipt-house-picked.png"), main, facts, BelowTheRibbon(main));
    codeList(f);
    saveAndPreview(f);
}

void Walk::typeCell(TFrm_SS_SaleInfo1 *f, int row, const QString &field, const QString &text)
{
    auto *grid = f->findChild<DataGrid *>(QStringLiteral("cxGrid2"));
    const QModelIndex cell = grid->gridModel()->indexOfSourceRow(row, grid->columnOfField(field));
    QLineEdit *editor = OpenCellEditor(grid, cell);
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    grid->commitOpenEditor();
}

// The 收费编号 drop-down of the first parking space's line: an entry per row
// the house holds, with its 截止日期, 止码 and 说明.
void Walk::codeList(TFrm_SS_SaleInfo1 *f)
{
    const GuideOffice &o = TheGuideOffice();
    auto *grid = f->findChild<DataGrid *>(QStringLiteral("cxGrid2"));
    int line = -1;
    for (int row = 0; row < f->FDM_Detail1.rowCount() && line < 0; ++row)
        if (Cell(grid, row, QStringLiteral("d_remark")) == o.rows[3].remark)
            line = row;
    ASSERT_GE(line, 0);
    const QModelIndex cell = grid->gridModel()->indexOfSourceRow(line, grid->columnOfField(QStringLiteral("by_chargeitemno")));
    QLineEdit *editor = OpenCellEditor(grid, cell);
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(editor->actions().isEmpty());
    editor->actions().first()->trigger(); // the cell's arrow
    TFrm_AA_TwoQuery *two = f->twoColumnLookup();
    ASSERT_TRUE(WaitFor([two] { return two->isVisible() && !two->isLoading(); }));
    auto *list = two->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitFor([&] { return list->dataRowCount() >= o.rows.size(); })) << list->dataRowCount();
    QStringList facts{HousePhrase(Shown(f, "Box_House"), Shown(f, "Edit_Company"))};
    int held = 0;
    for (int row = 0; row < list->dataRowCount(); ++row) {
        const QString remark = Cell(list, row, QStringLiteral("hc_remark"));
        const QString label = remark.isEmpty() ? Cell(list, row, QStringLiteral("name")) : remark;
        const GuideRow *r = RowLabelled(label);
        if (!r)
            continue;
        ++held;
        EXPECT_EQ(Cell(list, row, QStringLiteral("hc_enddate")), r->paidUpTo) << label.toStdString();
        if (r->remark.isEmpty())
            continue;
        facts << (o.item(r->item).chargeFlag == 1
                      ? ReadingPhrase(label, Plain(Cell(list, row, QStringLiteral("hc_endqty"))))
                      : PaidUpPhrase(label, Cell(list, row, QStringLiteral("hc_enddate"))));
    }
    EXPECT_EQ(held, o.rows.size()) << "an entry per row of the house";
    take(QStringLiteral("guide-receipt-code-list.png"), f->window(), facts, BelowTheRibbon(f->window()));
    QTest::keyClick(two->findChild<QLineEdit *>(QStringLiteral("Edit1")), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([two] { return !two->isVisible(); }));
    grid->commitOpenEditor();
}

// 保存 with 打印单据 ticked, in a new folder: the receipt is shown in the
// print preview (管理员's 打印单据前先预览); the house's rows move on.
void Walk::saveAndPreview(TFrm_SS_SaleInfo1 *f)
{
    bool previewed = false;
    auto watch = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *preview) {
        lookAtPreview(preview);
        previewed = true;
        preview->reject();
    });
    MessageBoxAnswerer boxes;
    QTest::mouseClick(f->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton); // 保存
    ASSERT_TRUE(boxes.waitUntil([&] { return previewed; })) << boxes.texts().join(u'|').toStdString();
    ASSERT_TRUE(boxes.waitUntil([f] { return !f->isLoading() && f->isEnabled(); }));
    EXPECT_EQ(boxes.texts(), QStringList());
}

void Walk::lookAtPreview(ReportPreviewDialog *preview)
{
    ASSERT_TRUE(WaitUntilFramed(preview));
    ASSERT_TRUE(WaitFor([preview] { return preview->pageCount() >= 1; }));
    // saved: each row of the house paid on; the receipt is counted as
    // printed only when the preview's 打印 hands it to the printer
    const GuideOffice &o = TheGuideOffice();
    SqlConnection c = db();
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from ss_sale")).toInt(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("select printqty from ss_sale")).toInt(), 0);
    const QString paid = c.scalar(QStringLiteral("select enddate from aa_housechargeitem where housechargeitemid=?"),
                                  {o.rows[0].id})
                             .toString();
    QStringList facts{QStringLiteral("打印预览"), PaidUpPhrase(o.item(o.rows[0].item).name, paid)};
    take(QStringLiteral("guide-receipt-preview.png"), preview, facts);
}

TEST(GuidePictures, OneHouseOfOneNewFolderAsTheProgramShowsIt)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    QTemporaryDir temporary, runtime;
    ASSERT_TRUE(temporary.isValid() && runtime.isValid());
    const QString folder = qEnvironmentVariable("PROPFEE_GUIDE_FOLDER", temporary.filePath(QStringLiteral("office")));
    const QString out = qEnvironmentVariable("PROPFEE_GUIDE_PICTURES", QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/guide"));
    const bool forTheGuide = qEnvironmentVariableIsSet("PROPFEE_GUIDE_PICTURES");
    ASSERT_TRUE(QDir().mkpath(out));
    QString error;
    ASSERT_TRUE(MakeGuideOffice(folder, &error)) << error.toStdString();
    if (forTheGuide) {
        ASSERT_FALSE(IsTemporaryFolder(folder)) << "the guide shows a folder a clerk could have, not " << folder.toStdString();
    }

    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("PROPFEE_HOME", folder.toLocal8Bit());
    MessageBoxAnswerer boxes;
    Walk walk(folder, out);
    StartupDriver driver(QStringLiteral("管理员"), QString(), [&](TFrm_Main *main) {
        walk.run(main);
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(RunProgram(*qApp), 0);
    qunsetenv("PROPFEE_HOME");
    PublishOperator({});
    gLoggedIn = false;
    if (HasFailure())
        return;

    // every caption holds the phrases of its picture
    const QString guide = UserGuideSource();
    ASSERT_EQ(walk.pictures().size(), kGuidePictures.size());
    for (const Picture &p : walk.pictures()) {
        SCOPED_TRACE(p.file.toStdString());
        const QString caption = GuideCaptionOf(guide, p.file);
        ASSERT_FALSE(caption.isNull()) << "the guide does not show it";
        for (const QString &fact : p.facts)
            EXPECT_TRUE(caption.contains(fact)) << "the caption “" << caption.toStdString() << "” does not say “"
                                                << fact.toStdString() << "”";
        // the tree's picture shows the same
        if (!forTheGuide) {
            const QImage committed(QDir(kSourcePictures).filePath(p.file));
            EXPECT_EQ(GuidePictureFacts(committed), p.facts)
                << "the guide's picture is stale: regenerate it with scripts/guide-pictures.sh " PROPFEE_BINARY_DIR;
        }
    }
}

// The guide's pictures in the tree: each carries the phrases the captions
// must hold, each caption holds them, and no status bar shows a temporary
// folder.
TEST(GuidePictures, EachCaptionSaysWhatItsPictureShows)
{
    const QString guide = UserGuideSource();
    ASSERT_FALSE(guide.isEmpty());
    for (const QString &file : kGuidePictures) {
        SCOPED_TRACE(file.toStdString());
        const QString caption = GuideCaptionOf(guide, file);
        ASSERT_FALSE(caption.isNull()) << "the guide does not show it";
        QImageReader reader(QDir(kSourcePictures).filePath(file));
        const QImage picture = reader.read();
        ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
        const QString folder = GuidePictureFolder(picture);
        EXPECT_FALSE(folder.isEmpty());
        EXPECT_FALSE(IsTemporaryFolder(folder)) << folder.toStdString();
        for (const QString &fact : GuidePictureFacts(picture))
            EXPECT_TRUE(caption.contains(fact)) << "the caption “" << caption.toStdString() << "” does not say “"
                                                << fact.toStdString() << "”";
    }
    // the house pick's picture names the house, its lines and their amounts
    const QStringList picked =
        GuidePictureFacts(QImage(QDir(kSourcePictures).filePath(QStringLiteral("guide-receipt-house-picked.png"))));
    EXPECT_GE(picked.size(), 1 + TheGuideOffice().rows.size() + 2) << picked.join(u'|').toStdString();
}

// A picture of few colours keeps each exactly; of more, the frequent ones
// stay exact and a rare shade becomes the nearest colour of the palette.
TEST(GuidePictures, FewColoursKeepsAWindowsOwnColoursAndDrawsRareShadesNearby)
{
    QImage few(4, 2, QImage::Format_RGB32);
    few.fill(qRgb(255, 255, 255));
    few.setPixel(0, 0, qRgb(200, 30, 30));
    few.setPixel(3, 1, qRgb(30, 30, 200));
    const QImage kept = FewColours(few);
    EXPECT_EQ(kept.format(), QImage::Format_Indexed8);
    EXPECT_EQ(kept.convertToFormat(QImage::Format_RGB32), few);

    // 300 greys, one pixel each, under a white of many pixels and a red
    QImage many(300, 3, QImage::Format_RGB32);
    many.fill(qRgb(255, 255, 255));
    for (int x = 0; x < 300; ++x)
        many.setPixel(x, 0, qRgb(x * 255 / 299, x * 255 / 299, x * 255 / 299));
    for (int x = 0; x < 100; ++x)
        many.setPixel(x, 2, qRgb(220, 0, 0));
    const QImage drawn = FewColours(many).convertToFormat(QImage::Format_RGB32);
    EXPECT_LE(FewColours(many).colorCount(), 256);
    EXPECT_EQ(drawn.pixel(150, 1), qRgb(255, 255, 255));
    EXPECT_EQ(drawn.pixel(0, 2), qRgb(220, 0, 0));
    int worst = 0;
    for (int x = 0; x < 300; ++x)
        worst = std::max(worst, std::abs(qGray(drawn.pixel(x, 0)) - qGray(many.pixel(x, 0))));
    EXPECT_LE(worst, 4) << "a grey drawn far from itself";
}

TEST(GuidePictures, ACaptionIsReadAsPlainTextAndTemporaryFoldersAreKnown)
{
    const QString guide = QStringLiteral("<figure><img src=\"../../screenshots/a.png\" alt=\"x\">\n"
                                         "<figcaption>第 <span class=\"ui\">1-101</span>\n 户</figcaption></figure>");
    EXPECT_EQ(GuideCaptionOf(guide, QStringLiteral("a.png")), QStringLiteral("第 1-101 户"));
    EXPECT_TRUE(GuideCaptionOf(guide, QStringLiteral("b.png")).isNull());
    EXPECT_TRUE(IsTemporaryFolder(QStringLiteral("/tmp/m1walk/home")));
    EXPECT_TRUE(IsTemporaryFolder(QStringLiteral("/tmp")));
    EXPECT_TRUE(IsTemporaryFolder(QDir::tempPath() + QStringLiteral("/x")));
    EXPECT_FALSE(IsTemporaryFolder(QStringLiteral("/srv/office")));
    EXPECT_FALSE(IsTemporaryFolder(QStringLiteral("/tmpfiles/office")));
}

} // namespace
