/*
 * Tests the company-name rules, the load and save of the single company row, and the
 * company-information dialog. Each test gets a fixture database and sets gUserInfoOwnerless first.
 * A MessageBoxAnswerer answers every message box and records its text so tests can compare them.
 * The dialog tests always call open before touching fields, use setName to replace the name, and
 * use save to click the save button and wait for the work to finish.
 */
#include "admin/companyinfo.h"
#include "admin/ui/frm_clt_userinfo.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/qtprinters.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Finds a named child of type T; if it is missing, the test fails with that name and the helper
// returns null.
template <class T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

class CompanyInfoTest : public ::testing::Test {
protected:
    // fx is declared before db, so the fixture database exists before db takes its connection from
    // it. The first-start test expects a successful save to clear gUserInfoOwnerless.
    CompanyInfoTest() : db(fx.data()) { gUserInfoOwnerless = true; }
    QString column(const char *name)
    {
        // Reads the column from the row with the lowest userinfoid, as text. The name is pasted
        // straight into the SQL, so only column names belong here.
        return db.scalar(QStringLiteral("select %1 from xt_userinfo order by userinfoid limit 1").arg(name)).toString();
    }
    // Opens the dialog and waits for its load.
    void open(TFrm_Clt_UserInfo &w)
    {
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        // The dialog loads its row after showing, so field checks must wait until isBusy turns
        // false.
        EXPECT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    }
    void setName(TFrm_Clt_UserInfo &w, const QString &name)
    {
        auto *e = child<QLineEdit>(&w, "Edit3");
        // Clearing first makes insert replace the whole text rather than add to it.
        e->clear();
        e->insert(name);
    }
    void save(TFrm_Clt_UserInfo &w)
    {
        // BitBtn2 is the save button. The wait keeps later checks from running before the save
        // ends.
        QTest::mouseClick(child<QPushButton>(&w, "BitBtn2"), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    }
    FixtureDb fx;
    SqlConnection db;
    MessageBoxAnswerer boxes;
};

} // namespace

// Each name's refusal, and what the window's field shows of it when stored.
TEST_F(CompanyInfoTest, NamesAreCheckedBeforeAnyDatabaseWork)
{
    // An empty refusal means the name is accepted. shown is what CompanyNameToEdit puts in the
    // field: a blank name like "   " passes and is shown unchanged, while every refused name is
    // shown empty.
    const struct {
        const char *name;
        const char *refusal;
        const char *shown;
    } cases[] = {
        {"", "公司名称不能为空，请重新输入！", ""},
        {"   ", "", "   "},
        {"朔禾软件（请填写您的公司名称）", "请正确填写您的公司或个人信息！", ""},
        {"朔禾物业", "请正确填写您的公司或个人信息！", ""},
        {"阳光朔禾", "请正确填写您的公司或个人信息！", ""},
        {"阳光物业", "", "阳光物业"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CheckCompanyName(QString::fromUtf8(c.name)), QString::fromUtf8(c.refusal)) << c.name;
        EXPECT_EQ(CompanyNameToEdit(QString::fromUtf8(c.name)), QString::fromUtf8(c.shown)) << c.name;
    }
}

TEST_F(CompanyInfoTest, OnlyAdministratorsAreAskedAndOnlyWhileTheFactoryEntryStands)
{
    // The factory entry is the username stored in the fixture's first row.
    const QString factory = column("username");
    EXPECT_TRUE(factory.contains("朔禾"));
    EXPECT_TRUE(CompanyPromptDue("管理员权限", factory));
    EXPECT_FALSE(CompanyPromptDue("其他权限", factory));
    EXPECT_FALSE(CompanyPromptDue("管理员权限", "阳光物业"));
    EXPECT_FALSE(CompanyPromptDue("", factory));
}

TEST_F(CompanyInfoTest, AnEmptyTableGetsItsRowOnTheFirstSaveAndUpdatesAfterwards)
{
    // With no row, LoadCompanyInfo returns nothing, so the first save has to insert.
    db.exec("delete from xt_userinfo");
    EXPECT_FALSE(LoadCompanyInfo().has_value());
    CompanyInfo info;
    info.username = "O'Brien 物业";
    info.remark = "第一行\n第二行 www.example.org";
    EXPECT_EQ(SaveCompanyInfo(info), "");
    // Saving the same id-less record again would add a second row, and it is refused as a
    // duplicate.
    EXPECT_EQ(SaveCompanyInfo(info), "公司名称重复！"); // a second first row is refused
    std::optional<CompanyInfo> loaded = LoadCompanyInfo();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_GT(loaded->id, 0);
    EXPECT_EQ(loaded->username, "O'Brien 物业");
    EXPECT_EQ(loaded->remark, info.remark);
    loaded->phone = "0571-1234'5678";
    EXPECT_EQ(SaveCompanyInfo(*loaded), "");
    EXPECT_EQ(column("phone"), "0571-1234'5678");
    EXPECT_EQ(db.scalar("select count(*) from xt_userinfo").toInt(), 1);
    // No row has id 99, so the update is refused instead of inserting a row.
    loaded->id = 99;
    EXPECT_EQ(SaveCompanyInfo(*loaded), "保存失败！该资料不存在！");
}

namespace {

// Pixels of a picture whose red stands well above their green and blue (the
// bold red of a typed name), and grey ones darker than the field's white
// (the placeholder's letters).
struct InkCount {
    int red = 0;
    int grey = 0;
};
// A pixel is red when its red channel exceeds the larger of green and blue by more than 60;
// (200,50,50) qualifies. Otherwise it is grey when its value is under 200 and red is within 40 of
// both blue and green; (120,120,125) qualifies and white (255,255,255) does not.
InkCount CountInk(const QImage &picture)
{
    InkCount n;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() - std::max(c.green(), c.blue()) > 60)
                ++n.red;
            else if (c.value() < 200 && std::abs(c.red() - c.blue()) < 40 && std::abs(c.red() - c.green()) < 40)
                ++n.grey;
        }
    }
    return n;
}

} // namespace

// The field's bold red is for the name: its prompt, while the field is empty,
// reads grey and regular like every other prompt, and a name typed over it
// is bold and red again (also after it was cleared).
TEST_F(CompanyInfoTest, TheNamePromptIsGreyAndRegularAndATypedNameBoldRed)
{
    TFrm_Clt_UserInfo w;
    w.MakeFirstStartRequest();
    open(w);
    auto *name = child<QLineEdit>(&w, "Edit3");
    ASSERT_EQ(name->text(), "");
    // the field without its border, where the text is drawn
    const auto letters = [name] { return name->grab(name->rect().adjusted(4, 4, -4, -4)).toImage(); };
    const InkCount prompt = CountInk(letters());
    EXPECT_EQ(prompt.red, 0);
    // More than 20 grey pixels shows that the placeholder was actually drawn.
    EXPECT_GT(prompt.grey, 20);
    EXPECT_FALSE(name->font().bold());
    // The folder is created first, because saving a picture into a missing directory fails.
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    w.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/company-prompt-placeholder-grey-regular.png"));

    // The second round checks that bold red comes back after the field was cleared.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TypeText(name, "阳光物业");
        const InkCount typed = CountInk(letters());
        EXPECT_GT(typed.red, 20);
        EXPECT_TRUE(name->font().bold());
        name->clear();
        EXPECT_EQ(CountInk(letters()).red, 0);
        EXPECT_FALSE(name->font().bold());
    }
}

TEST_F(CompanyInfoTest, TheFirstStartRequestSavesWithoutAMessage)
{
    TFrm_Clt_UserInfo w;
    w.MakeFirstStartRequest();
    open(w);
    EXPECT_EQ(w.windowTitle(), "请填写您的公司或个人信息");
    EXPECT_EQ(child<QPushButton>(&w, "BitBtn1")->text(), "下次再说(&C)");
    // At first start the window has no close button and no system menu, so it can only be left
    // through its own buttons.
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowSystemMenuHint);
    // the factory entry is no name to type over: the field is empty and asks
    auto *name = child<QLineEdit>(&w, "Edit3");
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(name->placeholderText(), "请填写您的公司名称");
    EXPECT_TRUE(name->hasFocus());
    w.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/company-dialog.png"));
    TypeText(name, "阳光物业");
    EXPECT_EQ(name->text(), "阳光物业");

    // Each refused name keeps the dialog open and raises one box, giving the two texts checked
    // next.
    for (const char *refused : {"", "朔禾物业"}) {
        setName(w, QString::fromUtf8(refused));
        save(w);
        EXPECT_TRUE(w.isVisible());
    }
    EXPECT_EQ(boxes.texts(), QStringList({"公司名称不能为空，请重新输入！", "请正确填写您的公司或个人信息！"}));

    setName(w, "阳光物业");
    child<QLineEdit>(&w, "Edit1")->setText("O'Brien");
    child<QTextEdit>(&w, "Memo1")->setPlainText("官网 https://sun.example.com");
    save(w);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.SavedFlag, 1);
    // The count stays at two because a successful first-start save shows no message.
    EXPECT_EQ(boxes.texts().size(), 2); // no "保存成功！" at the first start
    EXPECT_EQ(column("username"), "阳光物业");
    EXPECT_EQ(column("linkman"), "O'Brien");
    EXPECT_EQ(column("remark"), "官网 https://sun.example.com");
    EXPECT_FALSE(gUserInfoOwnerless);
}

TEST_F(CompanyInfoTest, FromTheMainWindowASaveIsConfirmedAndLeavingSavesNothing)
{
    {
        TFrm_Clt_UserInfo w;
        w.OpenedFromMainWindow = 1;
        open(w);
        EXPECT_EQ(w.windowTitle(), "公司信息");
        EXPECT_EQ(child<QPushButton>(&w, "BitBtn1")->text(), "退出(&C)");
        setName(w, "改了但不保存");
        // Escape closes the dialog without saving. The enclosing scope destroys it before the row
        // is checked.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.SavedFlag, 0);
    }
    EXPECT_TRUE(column("username").contains("朔禾"));
    TFrm_Clt_UserInfo w;
    w.OpenedFromMainWindow = 1;
    open(w);
    // From the main window a blank name is accepted and stored exactly as typed.
    setName(w, "  ");
    save(w);
    EXPECT_EQ(boxes.texts(), QStringList{"保存成功！"});
    EXPECT_EQ(w.SavedFlag, 1);
    EXPECT_EQ(column("username"), "  ");
}

TEST_F(CompanyInfoTest, EnterWalksTheFieldsFromNameToDescription)
{
    TFrm_Clt_UserInfo w;
    open(w);
    // The expected focus order: each Return moves focus to the next field, and after the last one
    // focus lands on Memo1.
    const char *order[] = {"Edit3", "Edit1", "Edit2", "Edit4", "Edit5", "Edit6"};
    for (const char *name : order) {
        auto *e = child<QLineEdit>(&w, name);
        EXPECT_TRUE(e->hasFocus()) << name;
        QTest::keyClick(e, Qt::Key_Return);
    }
    EXPECT_TRUE(child<QTextEdit>(&w, "Memo1")->hasFocus());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty());
}
