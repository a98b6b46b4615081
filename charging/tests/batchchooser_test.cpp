// The batch-update chooser 批量更新 in each of its modes, driven through its
// widgets.
#include "charging/ui/frm_aa_patchedit1.h"
#include "chargeitemfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Replaces the house status rows with four known ones, ids 1 to 4 in the listed order, with 空置 (id
// 3) given useflag 1. The mode-2 expectations show that it is left out of the choices.
class BatchChooserTest : public ChargeItemFixture {
protected:
    void SetUp() override
    {
        ChargeItemFixture::SetUp();
        SqlConnection c = db.data();
        c.exec(QStringLiteral("delete from aa_housestatus"));
        int id = 0;
        for (const auto &[name, stopped] : {std::pair{u"自住", 0}, std::pair{u"出租", 0}, std::pair{u"空置", 1},
                                            std::pair{u"装修", 0}})
            c.exec(QStringLiteral("insert into aa_housestatus(housestatusid,name,namecode,useflag) values(?,?,'',?)"),
                   {++id, QString::fromUtf16(name), stopped});
    }
};

// The chooser, shown (not modal) and loaded.
class Chooser {
public:
    // Mode is set first. The window is then shown, not run modally, so the test keeps control. It
    // is made active so key clicks reach it. Finally the test waits until isBusy clears, so the
    // combo box holds its loaded items.
    explicit Chooser(int mode)
    {
        w.Mode = mode;
        w.show();
        QApplication::setActiveWindow(&w);
        WaitFor([this] { return !w.isBusy(); });
    }
    QComboBox *box() { return w.findChild<QComboBox *>(QStringLiteral("BoxGoodsFlag")); }
    QPushButton *button(const char *name) { return w.findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Writes each item as "text:value", the form the case tables use. The empty first item comes
    // out as ":0".
    QStringList items()
    {
        QStringList out;
        for (int i = 0; i < box()->count(); ++i)
            out << box()->itemText(i) + u':' + QString::number(box()->itemData(i).toInt());
        return out;
    }

    TFrm_AA_PatchEdit1 w;
};

TEST_F(BatchChooserTest, EachModeOffersItsItems)
{
    // The placeholders take the fixture's formula ids in the order the items appear by name, which
    // is not the order the fixture stores them.
    const QString formulaItems = QStringLiteral(":0|(止数-起数)*倍率*单价:%3|数量*单价:%1|面积*单价:%2")
                                     .arg(formulas.at(0))
                                     .arg(formulas.at(1))
                                     .arg(formulas.at(2));
    struct Case {
        int mode;
        const char16_t *prompt;
        QString items; // "text:value" joined by "|"
        int chosen;
        const char *textField;
    };
    // Modes 0 to 2 read database tables, start on the empty item, and name the text field to
    // update. The negative modes offer fixed lists with no empty item, start on index 1, and have
    // no text field.
    const Case cases[] = {
        {0, u"更新收费公式为：", formulaItems, 0, "by_calcformula"},
        {1, u"更新阶梯方案为：", QStringLiteral(":0|商业阶梯电价:%1|居民阶梯水价:%2").arg(plans.at(1)).arg(plans.at(0)), 0,
         "by_step"},
        {2, u"更新物业状态为：", QStringLiteral(":0|出租:2|自住:1|装修:4"), 0, "housestatus_name"},
        {-10, u"更新收费周期为：", QStringLiteral("天:0|月:1|季:2|年:3|吨:4|度:5|立方:6|张:7|个:8|次:9|平方:10|其它:11"), 1, ""},
        {-11, u"更新收费标志为：", QStringLiteral("启用:0|停用:1"), 1, ""},
        {-12, u"更新业主标志为：", QStringLiteral("启用:0|停用:1"), 1, ""},
    };
    for (const Case &c : cases) {
        Chooser ch(c.mode);
        EXPECT_EQ(ch.w.findChild<QLabel *>(QStringLiteral("Label4"))->text(), QString::fromUtf16(c.prompt)) << c.mode;
        // the entries in use by name (the database's text order), after the empty item
        EXPECT_EQ(ch.items().join(u'|'), c.items) << c.mode;
        EXPECT_EQ(ch.box()->currentIndex(), c.chosen) << c.mode;
        EXPECT_EQ(ch.w.TextField, QString::fromLatin1(c.textField)) << c.mode;
        // Opening the chooser must not confirm anything.
        EXPECT_EQ(ch.w.Confirmed, 0);
    }
}

TEST_F(BatchChooserTest, ChoicesComeBackOnlyAfterOk)
{
    struct Case {
        int mode;
        int pick; // index to choose, -1: as shown
        const char *how;  // "ok", "cancel", "esc", "enter"
        int confirmed, value;
        const char16_t *text;
    };
    // Each case ends the dialog one way. Only OK and the two-step Return confirm, and value and
    // text are compared only then. Confirming mode 0's empty item gives value 0 and empty text.
    const Case cases[] = {
        {-10, 3, "ok", 1, 3, u"年"},  {-12, -1, "ok", 1, 1, u"停用"}, {0, -1, "ok", 1, 0, u""},
        {-11, 0, "enter", 1, 0, u"启用"}, {-10, 3, "cancel", 0, 0, u""}, {2, 1, "esc", 0, 0, u""},
    };
    for (const Case &c : cases) {
        Chooser ch(c.mode);
        if (c.pick >= 0)
            ch.box()->setCurrentIndex(c.pick);
        const std::string how = c.how;
        if (how == "ok") {
            QTest::mouseClick(ch.button("BitBtn2"), Qt::LeftButton);
        } else if (how == "cancel") {
            QTest::mouseClick(ch.button("BitBtn3"), Qt::LeftButton);
        } else if (how == "esc") {
            QTest::keyClick(ch.box(), Qt::Key_Escape);
        } else {
            // Return on the combo box only moves focus to 确定 (BitBtn2) and leaves the window open.
            // A second Return on that button closes the dialog and confirms.
            ch.box()->setFocus();
            QTest::keyClick(ch.box(), Qt::Key_Return); // to 确定, still open
            EXPECT_TRUE(ch.button("BitBtn2")->hasFocus());
            EXPECT_TRUE(ch.w.isVisible());
            QTest::keyClick(ch.button("BitBtn2"), Qt::Key_Return);
        }
        // Every way of ending the dialog, confirmed or not, is expected to hide the window.
        EXPECT_FALSE(ch.w.isVisible()) << c.mode << " " << how;
        EXPECT_EQ(ch.w.Confirmed, c.confirmed) << c.mode << " " << how;
        if (c.confirmed) {
            EXPECT_EQ(ch.w.ChosenValue, c.value) << c.mode << " " << how;
            EXPECT_EQ(ch.w.ChosenText, QString::fromUtf16(c.text)) << c.mode << " " << how;
        }
    }
}

TEST_F(BatchChooserTest, AFailedReadOffersTheEmptyItemAlone)
{
    // Dropping the step table makes mode 1's read fail. The chooser is still expected to open with
    // only the empty item, and OK confirms value 0 with empty text.
    db.data().exec(QStringLiteral("drop table aa_step"));
    Chooser ch(1);
    EXPECT_EQ(ch.items(), QStringList{QStringLiteral(":0")});
    QTest::mouseClick(ch.button("BitBtn2"), Qt::LeftButton);
    EXPECT_EQ(ch.w.Confirmed, 1);
    EXPECT_EQ(ch.w.ChosenValue, 0);
    EXPECT_EQ(ch.w.ChosenText, QString());
}

TEST_F(BatchChooserTest, ChooseBatchValueAnswersTheChoiceOrNothing)
{
    {
        // The callback handles the dialog that ChooseBatchValue opens modally. It waits for the
        // load, picks index 2, which is 自住 (value 1) after the empty item and 出租, saves a
        // screenshot, and accepts. The returned object is held for the whole block.
        auto answer = WhenModalOpens<TFrm_AA_PatchEdit1>([](TFrm_AA_PatchEdit1 *d) {
            WaitFor([d] { return !d->isBusy(); });
            d->findChild<QComboBox *>(QStringLiteral("BoxGoodsFlag"))->setCurrentIndex(2);
            screenshot(d, QStringLiteral("charging-batch-chooser.png"));
            d->onAccept();
        });
        const std::optional<BatchChoice> c = ChooseBatchValue(nullptr, 2);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->value, 1);
        EXPECT_EQ(c->text, QStringLiteral("自住"));
        EXPECT_EQ(c->textField, QStringLiteral("housestatus_name"));
    }
    {
        // A cancelled dialog makes ChooseBatchValue return an empty optional.
        auto answer = WhenModalOpens<TFrm_AA_PatchEdit1>([](TFrm_AA_PatchEdit1 *d) { d->onCancel(); });
        EXPECT_FALSE(ChooseBatchValue(nullptr, -11));
    }
}

} // namespace
