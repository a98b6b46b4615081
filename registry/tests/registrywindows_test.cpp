// The windows registered as the program registers them: the house lookup's
// 新增 opens the house editor with the search text as the owner name, and
// the saved house lands in the lookup's list.
#include "houseeditorfixture.h"
#include "registrytestsupport.h"

#include "registry/ui/registrywindows.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookupeditors.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/windowregistry.h"

#include <QToolButton>

TEST_F(HouseEditorTest, LookupAddOpensTheEditorWithTheSearchTextAndListsTheSavedHouse)
{
    // Registering the registry windows gives 新增 an editor to open; the registry is reset again at
    // the end.
    ResetWindowRegistry();
    RegisterRegistryWindows();
    LookupBoxHost<TFrm_AA_TwoQuery> lookup(600);
    QWidget &host = lookup.host;
    PopupEditBox *box = lookup.box;
    QWidget *panel = lookup.panel;
    TFrm_AA_TwoQuery *two = lookup.frame;
    // The lookup is initialised only when the popup opens, over aa_house keyed by houseid with all
    // columns.
    QObject::connect(box, &PopupEditBox::initPopup, &host, [&] {
        two->InitLookup(0, nullptr, nullptr, {}, panel, box, nullptr, nullptr, nullptr, nullptr,
                        QStringLiteral("aa_house"), QStringLiteral("houseid"), QStringLiteral("*"),
                        QStringLiteral("houseid"), {});
    });
    host.resize(400, 100);
    host.show();
    box->showPopup();
    ASSERT_TRUE(WaitFor([two] { return !two->isLoading(); }));
    QLineEdit *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    // 王五 matches no house, so the list is empty before the add.
    TypeText(search, QStringLiteral("王五"));
    ASSERT_TRUE(WaitFor([two] { return !two->isLoading(); }));
    EXPECT_EQ(two->FDM_Pop.rowCount(), 0);

    QString shownName;
    // Runs while the modal editor is open: it records the prefilled name, enters house number
    // 9-909 and saves with BitBtn2.
    auto watch = WhenModalOpens<TFrm_AA_HouseEdit1>([&shownName](TFrm_AA_HouseEdit1 *e) {
        ASSERT_TRUE(WaitFor([e] { return !e->isBusy(); }));
        shownName = e->form()->Edit1->text();
        e->form()->Edit3->setText(QStringLiteral("9-909"));
        QTest::mouseClick(e->form()->BitBtn2, Qt::LeftButton);
    });
    // The checks below rely on the editor's save having finished by the time this click returns.
    QTest::mouseClick(two->findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
    EXPECT_EQ(shownName, QStringLiteral("王五"));
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_EQ(scalar(QStringLiteral("select name from aa_house where tablecode='9-909'")).toString(),
              QStringLiteral("王五"));
    // The saved house joins the open lookup's list without a new search.
    ASSERT_TRUE(two->FDM_Pop.locate(u"tablecode", QStringLiteral("9-909")));
    EXPECT_EQ(two->FDM_Pop.fieldText(u"name"), QStringLiteral("王五"));
    ResetWindowRegistry();
}
