// The designer as a clerk edits a receipt style: a field put into an
// expression in the expression's form, each deliberate change its own undo
// step, a tool used off the bands told where it can go, a text the preview
// would cut listed under 提醒.
#include "receipts/report/expression.h"
#include "receipts/report/templatechecks.h"
#include "receipts/reportfunctions.h"
#include "receipts/tests/designer_fixture.h"
#include "core/util/infobox.h"
#include "testsupport/fifowatchdog.h"
#include "receipts/ui/designer/propertypanel.h"
#include "receipts/ui/designer/texteditdialog.h"
#include "receipts/ui/designer/designerwidgets.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QApplication>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace report;
using namespace designertest;

namespace {

// The property panel's editor named `name`.
template <typename W> W *panel(const OpenDesigner &o, const char *name)
{
    return o.d->propertyPanel()->findChild<W *>(QLatin1String(name));
}

// The action of a tool button's menu (or one of its submenus) with `text`.
QAction *menuAction(QWidget *dialog, const QString &button, const QString &submenu, const QString &text)
{
    for (QToolButton *b : dialog->findChildren<QToolButton *>()) {
        if (b->text() != button || !b->menu())
            continue;
        QMenu *menu = b->menu();
        if (!submenu.isEmpty()) {
            menu = nullptr;
            for (QAction *a : b->menu()->actions())
                if (a->menu() && a->text() == submenu)
                    menu = a->menu();
        }
        for (QAction *a : menu ? menu->actions() : QList<QAction *>())
            if (a->text() == text || a->text().startsWith(text + QStringLiteral(" — ")))
                return a;
    }
    return nullptr;
}

QString labels(QWidget *w)
{
    QStringList all;
    for (QLabel *l : w->findChildren<QLabel *>())
        all.append(l->text());
    return all.join(QLatin1Char('\n'));
}

} // namespace

// 插入函数 AmtToCN leaves the cursor between its brackets; 插入字段 there
// writes the field as an argument, which the editor accepts and which
// prints the capitals. Outside an expression the field is a [...] part.
TEST(DesignerTextEditor, AFieldInsertedInsideAnExpressionTakesTheExpressionsForm)
{
    const DataSources fields = fixtures::emptySources();
    TextEditDialog dlg(QStringLiteral("大写："), fields, &ReceiptReportFunctions());
    dlg.show();
    QTextCursor end = dlg.editor()->textCursor();
    end.movePosition(QTextCursor::End);
    dlg.editor()->setTextCursor(end);
    QAction *amtToCn = menuAction(&dlg, QStringLiteral("插入函数"), QStringLiteral("小写金额转大写"), QStringLiteral("AmtToCN"));
    QAction *total = menuAction(&dlg, QStringLiteral("插入字段"), datasetCaption(QStringLiteral("frxDBDataset1")),
                                QStringLiteral("总金额"));
    ASSERT_TRUE(amtToCn && total);
    amtToCn->trigger();
    total->trigger();
    EXPECT_EQ(dlg.editor()->toPlainText(), QStringLiteral("大写：[AmtToCN(<frxDBDataset1.\"总金额\">)]"));
    EXPECT_FALSE(labels(&dlg).contains(QStringLiteral("无法识别"))) << labels(&dlg).toStdString();
    EXPECT_FALSE(labels(&dlg).contains(QStringLiteral("参数"))) << labels(&dlg).toStdString();
    EXPECT_TRUE(unknownNames(dlg.text(), fields, &ReceiptReportFunctions()).isEmpty());

    // after the closing bracket the next field is a part of its own
    end = dlg.editor()->textCursor();
    end.movePosition(QTextCursor::End);
    dlg.editor()->setTextCursor(end);
    total->trigger();
    EXPECT_EQ(dlg.editor()->toPlainText(),
              QStringLiteral("大写：[AmtToCN(<frxDBDataset1.\"总金额\">)][frxDBDataset1.\"总金额\"]"));

    struct Case {
        const char *text;
        int position;
        bool inside;
    };
    const Case cases[] = {{"[AmtToCN()]", 9, true}, {"[AmtToCN()]", 11, false}, {"a[b]c", 0, false},
                          {"a[b]c", 2, true},       {"a[b]c[", 6, true},       {"", 0, false}};
    for (const Case &c : cases)
        EXPECT_EQ(insideExpression(QString::fromUtf8(c.text), c.position), c.inside) << c.text << " " << c.position;
}

// Each insertion follows the expression's syntax where the cursor is: inside
// an expression (even after a "]" in a quoted string) a field, a function
// and a variable go in bare, in the expression's form; outside, each as a
// [...] part of its own. Every text comes out as one the engine reads.
TEST(DesignerTextEditor, EveryInsertionFollowsTheExpressionWhereTheCursorIs)
{
    const DataSources fields = fixtures::emptySources();
    struct Case {
        const char *text;
        int left;             // Left presses from the end of the text
        const char *button;   // 插入字段, 插入函数 or 插入变量
        const char *submenu;  // the dataset or the function's category
        const char *item;
        const char *expected;
        int cursorFromEnd;    // where the cursor is left, counted from the end
    };
    const QString dataset = datasetCaption(QStringLiteral("frxDBDataset1"));
    const Case cases[] = {
        {"[IIF(1 = 1, '[合计]', )]", 2, "插入字段", nullptr, "总金额", "[IIF(1 = 1, '[合计]', <frxDBDataset1.\"总金额\">)]", 2},
        {"[AmtToCN()]", 2, "插入函数", "数字转大写", "NumToCN", "[AmtToCN(NumToCN())]", 3},
        {"[IIF(1 = 1, , '')]", 6, "插入变量", nullptr, "Page#", "[IIF(1 = 1, Page#, '')]", 6},
        {"第页 [IIF(1 = 1, ']', '')]", 0, "插入变量", nullptr, "Page#", "第页 [IIF(1 = 1, ']', '')][Page#]", 0},
        {"合计：", 0, "插入函数", "数字转大写", "NumToCN", "合计：[NumToCN()]", 2},
        {"[IIF(1 = 1, '[合计]', '')]", 0, "插入字段", nullptr, "总金额", "[IIF(1 = 1, '[合计]', '')][frxDBDataset1.\"总金额\"]", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TextEditDialog dlg(QString::fromUtf8(c.text), fields, &ReceiptReportFunctions());
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QPlainTextEdit *edit = dlg.editor();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < c.left; ++i)
            QTest::keyClick(edit, Qt::Key_Left);
        const QString button = QString::fromUtf8(c.button);
        const QString submenu = button == QStringLiteral("插入字段") ? dataset : QString::fromUtf8(c.submenu ? c.submenu : "");
        QAction *action = menuAction(&dlg, button, submenu, QString::fromUtf8(c.item));
        ASSERT_NE(action, nullptr);
        action->trigger();
        const QString text = dlg.editor()->toPlainText();
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
        EXPECT_EQ(text.size() - dlg.editor()->textCursor().position(), c.cursorFromEnd);
        QStringList warnings;
        compileText(text, true, warnings);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(unknownNames(text, fields, &ReceiptReportFunctions()).isEmpty());
    }

    // where the engine reads an expression: a "]" inside quotes closes none
    struct Inside {
        const char *text;
        int position;
        bool inside;
    };
    const Inside inside[] = {{"[IIF(1 = 1, '[合计]', )]", 20, true}, {"[IIF(1 = 1, '[合计]', )]", 22, false},
                             {"['a]' + \"]\"]", 10, true},          {"[a] ']' [", 7, false},
                             {"[a] ']' [", 9, true}};
    for (const Inside &c : inside)
        EXPECT_EQ(insideExpression(QString::fromUtf8(c.text), c.position), c.inside) << c.text << " " << c.position;
}

// 黑体, then B: two steps; one 撤销 takes back B only, the next 黑体.
// Typing a size, digit by digit, stays one step.
TEST(DesignerUndo, EachDeliberateChangeIsItsOwnStep)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    const ObjectRef house = findRef(o.doc(), QStringLiteral("mHouse"));
    o.d->scene()->selectRefs({house});
    settle();
    const FontSpec before = o.doc()->fontOf(house);
    ASSERT_FALSE(before.style & FontBold);
    auto *family = panel<QComboBox>(o, "fontName");
    auto *bold = panel<QToolButton>(o, "fontBold");
    auto *size = panel<QDoubleSpinBox>(o, "fontSize");
    ASSERT_TRUE(family && family->lineEdit() && bold && size);

    family->lineEdit()->setFocus();
    family->lineEdit()->setText(QStringLiteral("黑体"));
    QTest::keyClick(family->lineEdit(), Qt::Key_Return);
    settle();
    QTest::mouseClick(bold, Qt::LeftButton);
    settle();
    EXPECT_EQ(o.doc()->fontOf(house).name, QStringLiteral("黑体"));
    EXPECT_TRUE(o.doc()->fontOf(house).style & FontBold);
    EXPECT_EQ(o.doc()->undoStack()->count(), 2);

    QAction *undo = o.d->action(QStringLiteral("actUndo"));
    undo->trigger();
    settle();
    EXPECT_EQ(o.doc()->fontOf(house).name, QStringLiteral("黑体"));
    EXPECT_FALSE(o.doc()->fontOf(house).style & FontBold);
    undo->trigger();
    settle();
    EXPECT_EQ(o.doc()->fontOf(house).name, before.name);

    // a size typed in the box: "1", "14" is one change
    o.d->scene()->selectRefs({house});
    settle();
    size->setFocus();
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("14"));
    QTest::keyClick(size, Qt::Key_Return);
    settle();
    EXPECT_EQ(o.doc()->fontOf(house).height, -19);
    EXPECT_EQ(o.doc()->undoStack()->index(), 1);
    undo->trigger();
    settle();
    EXPECT_EQ(o.doc()->fontOf(house).height, before.height);

    // 14 Enter, a click elsewhere, 12 Enter: two steps, each undone alone;
    // each arrow step of the box is one more
    auto typeSize = [&](const QString &pt) {
        QTest::mouseClick(size, Qt::LeftButton, {}, QPoint(8, size->height() / 2));
        size->selectAll();
        QTest::keyClicks(size, pt);
        QTest::keyClick(size, Qt::Key_Return);
        settle();
    };
    const int steps = o.doc()->undoStack()->index();
    typeSize(QStringLiteral("14"));
    clickOnPage(o.view(), o.centreOf(house));
    typeSize(QStringLiteral("12"));
    EXPECT_EQ(o.doc()->fontOf(house).height, -16);
    EXPECT_EQ(o.doc()->undoStack()->index(), steps + 2);
    QTest::keyClick(size, Qt::Key_Up);
    QTest::keyClick(size, Qt::Key_Up);
    QTest::keyClick(size, Qt::Key_Up);
    QTest::keyClick(size, Qt::Key_Return);
    settle();
    EXPECT_EQ(o.doc()->fontOf(house).height, -19) << "three steps of about 1 pt, in whole pixels";
    EXPECT_EQ(o.doc()->undoStack()->index(), steps + 5);
    for (const int height : {-18, -17, -16}) {
        undo->trigger();
        settle();
        EXPECT_EQ(o.doc()->fontOf(house).height, height);
    }
    undo->trigger();
    settle();
    EXPECT_EQ(o.doc()->fontOf(house).height, -19) << "one 撤销 goes back from 12 to 14";
    undo->trigger();
    settle();
    EXPECT_EQ(o.doc()->fontOf(house).height, before.height);
}

// The size box as a clerk uses it: three clicks on its up arrow are three
// steps, and Ctrl+Z pressed in the box (where the focus stays after the
// clicks) takes them back one by one, then the redo keys bring one again. A
// size typed without Enter is typing of the box's own: Ctrl+Z takes that
// back in the box and leaves the page as it is.
TEST(DesignerUndo, EachArrowClickOnTheSizeBoxIsAStepThatCtrlZInTheBoxTakesBack)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    const ObjectRef house = o.select(QStringLiteral("mHouse"));
    auto *size = panel<QDoubleSpinBox>(o, "fontSize");
    ASSERT_TRUE(size && size->isVisible());
    const double before = size->value();
    const int heightBefore = o.doc()->fontOf(house).height;
    const int steps = o.doc()->undoStack()->index();

    QStyleOptionSpinBox option;
    option.initFrom(size);
    option.frame = size->hasFrame();
    option.buttonSymbols = size->buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame
                         | QStyle::SC_SpinBoxEditField;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = size->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, size);
    ASSERT_TRUE(up.isValid());
    QList<double> shown{before}; // the box after each click (whole pixels: about 1 pt a click)
    for (int i = 1; i <= 3; ++i) {
        QTest::mouseClick(size, Qt::LeftButton, {}, up.center());
        settle();
        EXPECT_GT(size->value(), shown.last());
        shown << size->value();
        EXPECT_EQ(o.doc()->undoStack()->index(), steps + i) << "one step per click";
    }
    ASSERT_TRUE(size->hasFocus());

    for (int i = 2; i >= 0; --i) {
        QTest::keyClick(size, Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_EQ(o.doc()->undoStack()->index(), steps + i);
        EXPECT_DOUBLE_EQ(size->value(), shown[i]) << "the box shows the size taken back";
    }
    EXPECT_EQ(o.doc()->fontOf(house).height, heightBefore);
    QTest::keySequence(size, QKeySequence(QKeySequence::Redo));
    settle();
    EXPECT_EQ(o.doc()->undoStack()->index(), steps + 1);
    EXPECT_DOUBLE_EQ(size->value(), shown[1]);

    // typing not yet taken goes first
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("2"));
    settle();
    QTest::keyClick(size, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(o.doc()->undoStack()->index(), steps + 1) << "the page keeps its size";
    EXPECT_DOUBLE_EQ(size->valueFromText(size->text()), shown[1]) << size->text().toStdString();
}

// 插入字段, 插入函数 and 插入变量 at every kind of cursor position of a memo's
// text, through the text editor's menus: the result is a text the engine
// reads without a fault, prints what the clerk meant and is one step of the
// editor's Ctrl+Z; where no insertion can follow the syntax, a message says
// why and the text stays. "|" marks the cursor, before and after.
TEST(DesignerTextEditor, InsertionFollowsTheExpressionAtEveryCursorPosition)
{
    const DataSources fields = fixtures::emptySources();
    const DataSources data = fixtures::sources(fixtures::r1()); // 总金额 767.3
    const QString dataset = datasetCaption(QStringLiteral("frxDBDataset1"));
    struct Case {
        const char *text;    // "|": the cursor
        const char *button;  // 插入字段, 插入函数 or 插入变量
        const char *item;    // a field of frxDBDataset1, a function or a variable
        const char *expected; // "|": the cursor; empty: refused
        const char *printed;  // with receipt r1; null: not looked at
        const char *refusal = nullptr; // part of the message
    };
    const Case cases[] = {
        // outside a part
        {"合计：|", "插入字段", "总金额", "合计：[frxDBDataset1.\"总金额\"]|", "合计：767.3"},
        {"|合计", "插入变量", "Page#", "[Page#]|合计", nullptr},
        // after a closing quote: a part of its own after the expression
        {"['合计：'|]", "插入字段", "总金额", "['合计：'][frxDBDataset1.\"总金额\"]|", "合计：767.3"},
        {"['x'|]", "插入函数", "AmtToCN", "['x'][AmtToCN(|)]", nullptr},
        {"['合计：' |]", "插入变量", "Line#", "['合计：' ][Line#]|", "合计：0"},
        {"['合计：'|", "插入字段", "总金额", "['合计：'][frxDBDataset1.\"总金额\"]|", "合计：767.3"},
        {"[<frxDBDataset1.\"门牌号\">|]", "插入字段", "总金额",
         "[<frxDBDataset1.\"门牌号\">][frxDBDataset1.\"总金额\"]|", "3-2-101767.3"},
        // before a whole expression at the part's start: a part before it
        {"[|'元']", "插入字段", "总金额", "[frxDBDataset1.\"总金额\"]|['元']", "767.3元"},
        // inside a string: split around the field
        {"[IIF(1 = 1, '|', 0)]", "插入字段", "总金额", "[IIF(1 = 1, <frxDBDataset1.\"总金额\">|, 0)]", "767.3"},
        {"[IIF(1 = 1, '合计|', 0)]", "插入字段", "总金额", "[IIF(1 = 1, '合计' + <frxDBDataset1.\"总金额\">|, 0)]",
         "合计767.3"},
        {"[IIF(1 = 1, '共|元', 0)]", "插入函数", "AmtToCN", "[IIF(1 = 1, '共' + AmtToCN(|) + '元', 0)]", nullptr},
        {"['合计：|元']", "插入字段", "总金额", "['合计：'][frxDBDataset1.\"总金额\"]|['元']", "合计：767.3元"},
        {"['|合计']", "插入变量", "Page#", "[Page#]|['合计']", nullptr},
        {"['it''s|']", "插入字段", "总金额", "['it''s'][frxDBDataset1.\"总金额\"]|", "it's767.3"},
        {"[IIF(1 = 1, '12|34', 0)]", "插入字段", "总金额", "", nullptr, "按数值相加"},
        // joined by "+" to a string "+" would add (blank or a number): refused
        {"[' '| + <frxDBDataset1.\"单据编号\">]", "插入字段", "总金额", "", nullptr, "“' '”用“+”相连"},
        {"[' ' + |<frxDBDataset1.\"单据编号\">]", "插入字段", "总金额", "", nullptr, "“' '”用“+”相连"},
        {"['1e5'| + 'x']", "插入字段", "总金额", "", nullptr, "“'1e5'”用“+”相连"},
        {"['x' + |'inf']", "插入变量", "Page#", "", nullptr, "“'inf'”用“+”相连"},
        {"[' ' + '|x']", "插入字段", "总金额", "", nullptr, "按数值相加"},
        {"['1e5'|]", "插入字段", "总金额", "['1e5'][frxDBDataset1.\"总金额\"]|", "1e5767.3"},
        // after an operand within an expression: joined by "+"
        {"[IIF(1 = 1, 'a'|, 0)]", "插入字段", "总金额", "[IIF(1 = 1, 'a' + <frxDBDataset1.\"总金额\">|, 0)]", "a767.3"},
        {"['a'| + 'b']", "插入字段", "总金额", "['a' + <frxDBDataset1.\"总金额\">| + 'b']", "a767.3b"},
        // where an operand may stand
        {"[|]", "插入字段", "总金额", "[frxDBDataset1.\"总金额\"]|", "767.3"},
        {"['共' +|]", "插入字段", "总金额", "['共' + <frxDBDataset1.\"总金额\">|]", "共767.3"},
        {"[AmtToCN(|)]", "插入字段", "总金额", "[AmtToCN(<frxDBDataset1.\"总金额\">|)]", "柒佰陆拾柒元叁角"},
        {"[AmtToCN(|)]", "插入函数", "NumToCN", "[AmtToCN(NumToCN(|))]", nullptr},
        {"[IIF(|'a' = 'a', 1, 0)]", "插入字段", "总金额", "[IIF(<frxDBDataset1.\"总金额\">| + 'a' = 'a', 1, 0)]", "0"},
        // inside a name, a field or between a function and its bracket
        {"[AmtTo|CN(1)]", "插入字段", "总金额", "", nullptr, "“AmtToCN”中间"},
        {"[AmtToCN|(1)]", "插入变量", "Page#", "", nullptr, "“AmtToCN(”中间"},
        {"[frxDBDataset1.\"总|金额\"]", "插入字段", "总金额", "", nullptr, "中间"},
        {"[12|5]", "插入函数", "AmtToCN", "", nullptr, "“125”中间"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.item);
        const QString marked = QString::fromUtf8(c.text);
        const QString original = QString(marked).remove(QLatin1Char('|'));
        TextEditDialog dlg(original, fields, &ReceiptReportFunctions());
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QPlainTextEdit *edit = dlg.editor();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < marked.indexOf(QLatin1Char('|')); ++i)
            QTest::keyClick(edit, Qt::Key_Right);
        ASSERT_EQ(edit->textCursor().position(), marked.indexOf(QLatin1Char('|')));

        const QString button = QString::fromUtf8(c.button);
        QString submenu = dataset;
        if (button == QStringLiteral("插入函数"))
            submenu = ReceiptReportFunctions().find(QString::fromUtf8(c.item))->category;
        else if (button == QStringLiteral("插入变量"))
            submenu.clear();
        QAction *action = menuAction(&dlg, button, submenu, QString::fromUtf8(c.item));
        ASSERT_NE(action, nullptr);
        QStringList shown;
        const InfoBoxHandler previous = SetInfoBoxHandler([&](const QString &text) { shown << text; });
        action->trigger();
        SetInfoBoxHandler(previous);
        const QString text = edit->toPlainText();

        if (c.refusal) {
            EXPECT_EQ(text, original) << "nothing put in";
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.refusal))) << shown[0].toStdString();
            continue;
        }
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(text, QString(expected).remove(QLatin1Char('|')));
        EXPECT_EQ(edit->textCursor().position(), expected.indexOf(QLatin1Char('|')));
        QStringList warnings;
        const CompiledText compiled = compileText(text, true, warnings);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(unknownNames(text, fields, &ReceiptReportFunctions()).isEmpty());
        if (c.printed) {
            EvalContext context;
            context.data = &data;
            context.functions = &ReceiptReportFunctions();
            EXPECT_EQ(evaluateText(compiled, context, {}, false).toStdString(), c.printed);
        }
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(edit->toPlainText(), original) << "one Ctrl+Z takes the insertion back";
    }
}

// The same in the designer itself: 文字 of a memo opened by a double click,
// the field put after the closing quote, 确定; the page's memo prints the
// label and the amount.
TEST(DesignerTextEditor, AFieldPutAfterAClosingQuoteReachesTheMemo)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    const ObjectRef house = o.select(QStringLiteral("mHouse"));
    ReportObject labelled = *o.doc()->object(house);
    labelled.text = QStringLiteral("['合计：']");
    o.doc()->replaceObject(house, labelled, QStringLiteral("文字"));
    settle();
    bool edited = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TextEditDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        QPlainTextEdit *edit = dlg->editor();
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Left);
        menuAction(dlg, QStringLiteral("插入字段"), datasetCaption(QStringLiteral("frxDBDataset1")),
                   QStringLiteral("总金额"))
            ->trigger();
        edited = true;
        dlg->accept();
    });
    const QPoint at = viewPoint(o.view(), o.centreOf(house));
    QTest::mouseDClick(o.view()->viewport(), Qt::LeftButton, {}, at);
    settle();
    ASSERT_TRUE(edited) << "the text editor did not open";
    EXPECT_EQ(o.doc()->object(house)->text, QStringLiteral("['合计：'][frxDBDataset1.\"总金额\"]"));
    const DataSources data = fixtures::sources(fixtures::r1());
    QStringList warnings;
    EvalContext context;
    context.data = &data;
    EXPECT_EQ(evaluateText(compileText(o.doc()->object(house)->text, true, warnings), context, {}, false),
              QStringLiteral("合计：767.3"));
    EXPECT_TRUE(warnings.isEmpty());
}

// An armed tool clicked off the bands (the margin, the gap under the last
// band) places nothing and says where an object can go; the tool stays
// armed, and a click on a band then places the object.
TEST(DesignerTools, AClickOffTheBandsSaysWhereAnObjectCanBePlaced)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    QLabel *status = o.d->statusLine();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    const int header = bandOfKind(o.doc(), BandKind::PageHeader);
    const int objects = int(o.doc()->band(header)->objects.size());
    int total = 0;
    for (int b = 0; b < o.doc()->bandCount(); ++b)
        total += int(o.doc()->band(b)->objects.size());

    o.d->action(QStringLiteral("actAddText"))->trigger();
    settle();
    EXPECT_TRUE(status->text().contains(QStringLiteral("带区"))) << status->text().toStdString();
    const QRectF page = o.d->scene()->pageRect();
    for (const QPointF &off : {QPointF(page.left() + 8, page.top() + 8), QPointF(page.center().x(), page.bottom() - 4)}) {
        ASSERT_LT(o.d->scene()->bandAt(off), 0);
        clickOnPage(o.d->view(), off);
        EXPECT_TRUE(status->text().contains(QStringLiteral("不在带区内"))) << status->text().toStdString();
        EXPECT_TRUE(status->text().contains(QStringLiteral("页眉"))) << status->text().toStdString();
        EXPECT_EQ(o.d->scene()->armedTool(), DesignerScene::Tool::Text);
        EXPECT_TRUE(o.d->action(QStringLiteral("actAddText"))->isChecked());
    }
    int after = 0;
    for (int b = 0; b < o.doc()->bandCount(); ++b)
        after += int(o.doc()->band(b)->objects.size());
    EXPECT_EQ(after, total);

    clickOnPage(o.d->view(), o.d->scene()->bandArea(header).topLeft() + QPointF(300, 40));
    EXPECT_EQ(o.doc()->band(header)->objects.size(), objects + 1);
    EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
}

// A memo whose text, at the values the preview shows, does not fit its box
// even wrapped is listed under 提醒: the capitals of an amount in a box that
// holds only its caption, with the field lists of a fresh installation (no
// rows) and with a receipt's values.
TEST(DesignerWarnings, AMemoWhoseTextIsCutInPrintIsListed)
{
    for (const DataSources &fields : {fixtures::emptySources(), fixtures::sources(fixtures::r1())}) {
        OpenDesigner o(QStringLiteral("Sample_Receipt.fr3"), fields);
        ASSERT_TRUE(o.d->isLoaded());
        EXPECT_FALSE(warningsText(*o.d).contains(QStringLiteral("mHouse"))) << warningsText(*o.d).toStdString();
        const ObjectRef house = findRef(o.doc(), QStringLiteral("mHouse"));
        o.d->scene()->selectRefs({house});
        settle();
        auto *text = panel<QLineEdit>(o, "text");
        ASSERT_NE(text, nullptr);
        text->setFocus();
        text->setText(QStringLiteral("本单合计金额人民币（大写）：[AmtToCN(<frxDBDataset1.\"总金额\">)]"));
        QTest::keyClick(text, Qt::Key_Return);
        settle();
        const QString all = warningsText(*o.d);
        EXPECT_TRUE(all.contains(QStringLiteral("mHouse：文字显示不全：本单合计金额人民币（大写）："))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("没有发现问题")));

        // widened to the body, it fits and the line goes
        auto *width = panel<QDoubleSpinBox>(o, "width");
        ASSERT_NE(width, nullptr);
        width->setValue(o.doc()->tmpl().page.bodyWidthPx() / kPxPerMm - o.doc()->object(house)->left / kPxPerMm);
        settle();
        EXPECT_FALSE(warningsText(*o.d).contains(QStringLiteral("mHouse"))) << warningsText(*o.d).toStdString();
    }
}

// A picture chosen for the style that is a FIFO is refused in the words of
// every chosen file that is none, without waiting; nothing is added.
TEST(DesignerPictures, APictureThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(MakeFifo(fifo));
    QStringList shown;
    const InfoBoxHandler previous = SetInfoBoxHandler([&](const QString &text) { shown << text; });
    const int objects = o.doc()->band(0)->objects.size();
    ObjectRef added;
    {
        FifoWatchdog watchdog(fifo);
        added = o.d->addPicture(fifo);
        EXPECT_FALSE(watchdog.fired()) << "the designer waited on the FIFO";
    }
    SetInfoBoxHandler(previous);
    EXPECT_EQ(shown, QStringList{QStringLiteral("不能读取“logo.png”：它是设备、管道等特殊文件，不是普通文件，请另选文件！")});
    EXPECT_EQ(o.doc()->band(0)->objects.size(), objects);
}
