// Hostile text pasted into the text fields of every master-data editor the
// main window reaches (houses, charge items, staff, departments, dictionary
// entries, print styles): each is saved without a message, stored as the
// field showed it, and shown unchanged when the record is opened again; no
// other row changes and no statement fails (nothing new in the error log).
// Texts that are no plain decimal number typed into the number fields of
// those editors are stored as 0, never as infinity or NaN.
#include "shell/dialogs/memobox.h"
#include "programwindow.h"
#include "testsupport/hostiletext.h"

#include "core/db/sqlconnection.h"
#include "core/util/numbertext.h"
#include "receipts/printtemplates.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/frm_main.h"
#include "shell/window/editordialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

// One editor: the command of its list, the buttons that open it, the fields
// that take the text and the columns they are stored in.
struct EditorCase {
    const char *area;
    QString command;
    QString treeNode; // chosen in the list's TreeView1 first ("" none)
    const char *addButton;
    const char *editButton;
    const char *saveButton;
    QList<QPair<const char *, QString>> fields; // control → column
    QString table;
    QString key;
    std::function<void(EditorDialog *)> fillRequired{};
};

// What the field can hold of a text: a line edit keeps its maximum length,
// a multi-line box takes at most its own from a paste and ends its lines
// with LF.
QString Expected(const QWidget *field, const QString &text)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return text.left(line->maxLength());
    int longest = int(text.size());
    if (auto *memo = qobject_cast<const MemoBox *>(field))
        longest = memo->maxLength();
    else if (auto *plain = qobject_cast<const PlainMemoBox *>(field))
        longest = plain->maxLength();
    return text.left(longest).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The editor's own field of that name (not a hidden lookup's box of the
// same name).
QWidget *Field(QWidget *editor, const char *name)
{
    for (QWidget *w : editor->findChildren<QWidget *>(QString::fromLatin1(name)))
        if (w->isVisibleTo(editor))
            return w;
    return nullptr;
}

class HostileEditors : public ProgramWindowTest {
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        // the charge item editor needs a formula to pick
        fx.data().exec(QStringLiteral("insert into aa_calcformula(calcformulaid,name) values(1,'数量*单价')"));
        // a new print style is a copy of its kind's sample
        QString error;
        ASSERT_TRUE(InstallFactoryPrintTemplates(fx.path(), &error)) << error.toStdString();
    }

    static QAbstractButton *Button(QWidget *in, const char *name)
    {
        return in->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    static bool Idle(QWidget *w)
    {
        return WaitFor([w] {
            auto *d = qobject_cast<WorkerDialog *>(w);
            return w->isEnabled() && (!d || !d->isBusy());
        });
    }

    // Runs `work` on the list window of the command: a child window at once,
    // a dialog from inside its own event loop, closed afterwards.
    void WithList(const EditorCase &c, const std::function<void(QWidget *)> &work)
    {
        const MainCommand *command = FindCommand(c.command);
        ASSERT_NE(command, nullptr);
        const auto choose = [&c](QWidget *list) {
            Idle(list);
            if (c.treeNode.isEmpty())
                return;
            auto *tree = list->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
            QTreeWidgetItem *node = tree->findItems(c.treeNode, Qt::MatchExactly).value(0);
            ASSERT_NE(node, nullptr);
            tree->setCurrentItem(node);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
            Idle(list);
        };
        if (command->kind == CommandKind::ChildWindow) {
            QStringList messages;
            QWidget *list = openChild(c.command, &messages);
            ASSERT_NE(list, nullptr) << messages.join(u'|').toStdString();
            choose(list);
            work(list);
            closeChildren();
            return;
        }
        bool ran = false;
        auto watch = WhenModalOpens<QDialog>([&](QDialog *list) {
            choose(list);
            work(list);
            ran = true;
            list->reject();
        });
        answerer_->run([&] { main()->RunCommand(c.command); });
        EXPECT_TRUE(ran);
    }

    // 新增 with the text pasted into every field of the case and saved: what
    // the fields showed before the save, and the messages of the save.
    struct Added {
        QStringList shown, messages;
        bool closed = false;
    };
    Added Add(QWidget *list, const EditorCase &c, const HostileText &h)
    {
        Added a;
        auto watch = WhenModalOpens<EditorDialog>([&](EditorDialog *e) {
            Idle(e);
            for (const auto &[name, column] : c.fields) {
                QWidget *field = Field(e, name);
                ASSERT_NE(field, nullptr) << name;
                PasteText(field, h.text);
                a.shown << FieldText(field);
                EXPECT_EQ(a.shown.last(), Expected(field, h.text)) << name;
            }
            if (c.fillRequired)
                c.fillRequired(e);
            if (QByteArrayView(h.what) == "outside the BMP")
                screenshot(e, QStringLiteral("hostile-editor-") + QString::fromLatin1(c.area));
            MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::No);
            a.messages = boxes.run([&] {
                QTest::mouseClick(Button(e, c.saveButton), Qt::LeftButton);
                WaitFor([e] { return !e->isVisible() || (!e->isBusy() && e->isEnabled()); });
            });
            a.closed = !e->isVisible();
            if (!a.closed)
                e->reject();
        });
        QTest::mouseClick(Button(list, c.addButton), Qt::LeftButton);
        return a;
    }

    // 修改 of the list's current row: the record's key and what the fields show.
    std::pair<QVariant, QStringList> Reopen(QWidget *list, const EditorCase &c)
    {
        QVariant key;
        QStringList shown;
        auto watch = WhenModalOpens<EditorDialog>([&](EditorDialog *e) {
            Idle(e);
            key = e->recordKey();
            for (const auto &field : c.fields)
                shown << FieldText(Field(e, field.first));
            e->reject();
        });
        QTest::mouseClick(Button(list, c.editButton), Qt::LeftButton);
        return {key, shown};
    }

    QStringList Stored(const EditorCase &c, const QVariant &key) const
    {
        QStringList columns;
        for (const auto &field : c.fields)
            columns << field.second;
        // table and column names come from the cases above
        SqlConnection db = fx.data();
        SqlQuery q = db.query(QStringLiteral("select %1 from %2 where %3=?").arg(columns.join(u','), c.table, c.key), {key});
        QStringList out;
        if (q.next())
            for (int i = 0; i < columns.size(); ++i)
                out << q.textValue(i);
        return out;
    }
};

void PickFormula(EditorDialog *e)
{
    auto *formula = e->findChild<PopupEditBox *>(QStringLiteral("Box_Formula"));
    formula->setTag(1);
    formula->setText(QStringLiteral("数量*单价"));
}

const QList<EditorCase> &Cases()
{
    static const QList<EditorCase> cases{
        {"house", QStringLiteral("B_B_HouseList"), {}, "SpBtAdd", "SpBtEdit", "BitBtn2",
         {{"Edit1", QStringLiteral("name")}, {"Edit9", QStringLiteral("linkman")}, {"Memo1", QStringLiteral("remark")}},
         QStringLiteral("aa_house"), QStringLiteral("houseid")},
        {"chargeitem", QStringLiteral("B_B_ChargeList"), {}, "SpBtAdd", "SpBtEdit", "BitBtn2",
         {{"Edit1", QStringLiteral("name")}, {"Memo1", QStringLiteral("remark")}}, QStringLiteral("aa_chargeitem"),
         QStringLiteral("chargeitemid"), PickFormula},
        {"staff", QStringLiteral("B_B_StaffList"), {}, "SpBtAdd", "SpBtEdit", "BitBtn2",
         {{"Edit1", QStringLiteral("name")}, {"Edit11", QStringLiteral("adr")}, {"Memo1", QStringLiteral("remark")}},
         QStringLiteral("aa_staff"), QStringLiteral("staffid")},
        {"department", QStringLiteral("B_B_DepartmentList"), {}, "SpBtAdd", "SpBtEdit", "BitBtn2",
         {{"Edit1", QStringLiteral("name")}, {"Edit2", QStringLiteral("controller")}, {"Edit3", QStringLiteral("remark")}},
         QStringLiteral("aa_department"), QStringLiteral("departmentid")},
        {"receiptremark", QStringLiteral("B_B_BaseList"), QStringLiteral("收据备注"), "SpBtAdd", "SpBtEdit", "BitBtn2",
         {{"Edit1", QStringLiteral("name")}}, QStringLiteral("aa_remark"), QStringLiteral("remarkid")},
        {"smsphrase", QStringLiteral("B_B_BaseList"), QStringLiteral("常用短信"), "SpBtAdd", "SpBtEdit", "BitBtn2",
         {{"Edit1", QStringLiteral("name")}}, QStringLiteral("aa_phrase"), QStringLiteral("phraseid")},
        {"printstyle", QStringLiteral("B_T_Dypz"), {}, "BitBtn2", "BitBtn8", "BitBtn1",
         {{"Edit1", QStringLiteral("stylename")}, {"Edit2", QStringLiteral("MydefineName")},
          {"Edit4", QStringLiteral("remark")}},
         QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid")},
    };
    return cases;
}

TEST_F(HostileEditors, EveryEditorStoresAndShowsEveryTextAsTyped)
{
    const QMap<QString, QStringList> before = allRows();
    for (const EditorCase &c : Cases()) {
        SCOPED_TRACE(c.area);
        WithList(c, [&](QWidget *list) {
            for (const HostileText &h : HostileTexts()) {
                SCOPED_TRACE(h.what);
                const Added a = Add(list, c, h);
                EXPECT_TRUE(a.closed);
                EXPECT_EQ(a.messages.join(u'|').toStdString(), "");
                EXPECT_EQ(newErrorLogEntries().join(u'\n').toStdString(), "");
                if (!a.closed)
                    continue;
                const auto [key, shown] = Reopen(list, c);
                ASSERT_TRUE(key.isValid());
                EXPECT_EQ(Stored(c, key), a.shown);
                EXPECT_EQ(shown, a.shown);
            }
        });
    }
    // no other row changed: the editors' tables kept every row they had and
    // the other tables are as they were, but for the key counters and the
    // house list's search index and kept counts
    const QMap<QString, QStringList> after = allRows();
    QSet<QString> edited;
    for (const EditorCase &c : Cases())
        edited << c.table;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        const QString &table = it.key();
        if (table == u"xt_tablekey" || table == u"aa_house_count" || table == u"aa_house_typecount" ||
            table.startsWith(u"aa_house_fts"))
            continue;
        const QStringList &now = after.value(table);
        if (!edited.contains(table)) {
            EXPECT_EQ(now, it.value()) << table.toStdString();
            continue;
        }
        for (const QString &row : it.value())
            EXPECT_TRUE(now.contains(row)) << table.toStdString() << " lost or changed a row";
    }
}

// The number fields of the editors (house: 建筑面积, 单元, 楼层; charge item:
// 单价, 公摊比例, 电表倍率) read what is typed with the one strict reader: a
// plain decimal is stored as it reads. What it cannot read is refused at
// save with the field's name (the house's numbers, and the charge item's
// rates, which lock once saved: there an empty or a negative rate too); only
// 单价 still becomes 0 (a negative price as 0 too, unless negative amounts
// are allowed). Stored values are finite and the reopened editor shows them
// as plain decimals.
TEST_F(HostileEditors, EveryNumberFieldStoresOnlyPlainDecimals)
{
    const auto named = [](const char *name) {
        return [name](EditorDialog *e) {
            PasteText(Field(e, "Edit1"), QString::fromUtf8(name));
            if (Field(e, "Box_Formula"))
                PickFormula(e);
        };
    };
    const QList<EditorCase> cases{
        {"house", QStringLiteral("B_B_HouseList"), {}, "SpBtAdd", "SpBtEdit", "BitBtn2",
         {{"Edit4", QStringLiteral("marea")}, {"Edit5", QStringLiteral("units")}, {"Edit6", QStringLiteral("floors")}},
         QStringLiteral("aa_house"), QStringLiteral("houseid"), named("业主")},
        {"chargeitem", QStringLiteral("B_B_ChargeList"), {}, "SpBtAdd", "SpBtEdit", "BitBtn2",
         {{"Edit4", QStringLiteral("price")}, {"Edit6", QStringLiteral("gtrate")}, {"Edit10", QStringLiteral("dfrate")}},
         QStringLiteral("aa_chargeitem"), QStringLiteral("chargeitemid"), named("收费项目")},
    };
    struct Typed {
        const char *text;
        double stored;      // in every field
        double storedPrice; // in 单价
        const char *houseRefused, *itemRefused; // the message, "" when saved
    };
    const char *areaUnread = "面积不是有效的数字，请重新输入！";
    const char *rateUnread = "公摊比例不是有效的数字，请重新输入！";
    const Typed typed[] = {{"inf", 0, 0, areaUnread, rateUnread},
                           {"nan", 0, 0, areaUnread, rateUnread},
                           {"1e3", 0, 0, areaUnread, rateUnread},
                           {"1e400", 0, 0, areaUnread, rateUnread},
                           {"abc", 0, 0, areaUnread, rateUnread},
                           {"", 0, 0, "", rateUnread},
                           {"-5", -5, 0, "", "公摊比例不能为负数，请重新输入！"},
                           {"12.5", 12.5, 12.5, "", ""}};
    for (const EditorCase &c : cases) {
        SCOPED_TRACE(c.area);
        WithList(c, [&](QWidget *list) {
            for (const Typed &t : typed) {
                SCOPED_TRACE(t.text);
                QStringList messages;
                auto watch = WhenModalOpens<EditorDialog>([&](EditorDialog *e) {
                    Idle(e);
                    for (const auto &field : c.fields) {
                        QWidget *edit = Field(e, field.first);
                        ASSERT_NE(qobject_cast<QLineEdit *>(edit), nullptr) << field.first;
                        // emptied first: a paste the field's validator refuses leaves it empty
                        static_cast<QLineEdit *>(edit)->clear();
                        PasteText(edit, QString::fromLatin1(t.text));
                    }
                    c.fillRequired(e);
                    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::No);
                    messages = boxes.run([&] {
                        QTest::mouseClick(Button(e, c.saveButton), Qt::LeftButton);
                        WaitFor([e] { return !e->isVisible() || (!e->isBusy() && e->isEnabled()); });
                    });
                    if (e->isVisible())
                        e->reject();
                });
                QTest::mouseClick(Button(list, c.addButton), Qt::LeftButton);
                const std::string refused = c.table == u"aa_house" ? t.houseRefused : t.itemRefused;
                EXPECT_EQ(messages.join(u'|').toStdString(), refused);
                if (!refused.empty())
                    continue; // nothing saved
                const auto [key, shown] = Reopen(list, c);
                ASSERT_TRUE(key.isValid());
                SqlConnection db = fx.data();
                for (int i = 0; i < c.fields.size(); ++i) {
                    const QString column = c.fields[i].second;
                    const double expected = column == u"price" ? t.storedPrice : t.stored;
                    // table and column names come from the cases above
                    const QVariant stored = db.scalar(
                        QStringLiteral("select %1 from %2 where %3=?").arg(column, c.table, c.key), {key});
                    EXPECT_EQ(stored.typeId(), QMetaType::Double) << column.toStdString();
                    EXPECT_EQ(stored.toDouble(), expected) << column.toStdString();
                    EXPECT_EQ(shown.value(i), GeneralNumberText(expected)) << column.toStdString();
                }
            }
        });
    }
    EXPECT_EQ(newErrorLogEntries().join(u'\n').toStdString(), "");
}

} // namespace
