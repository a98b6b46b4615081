// Expressions and display formats: one table of (template text, format,
// expected string) over the R1 fixture.
#include "receipts/testing/fixtures.h"
#include "receipts/report/expression.h"
#include "receipts/report/expressioninsert.h"
#include "receipts/report/templateio.h"
#include "receipts/report/layout.h"
#include "receipts/report/valuetext.h"
#include "receipts/reportfunctions.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

struct Case {
    QString text;
    QString expected;
    FormatKind kind = FormatKind::None;
    QString format{};
    bool hideZeros = false;
    bool warns = false;
};

QString eval(const Case &c, const DataSources &data, QStringList &warnings, int line = 0)
{
    const CompiledText ct = compileText(c.text, true, warnings);
    EvalContext ctx;
    ctx.data = &data;
    ctx.functions = &ReceiptReportFunctions();
    ctx.warnings = &warnings;
    ctx.line = line;
    return evaluateText(ct, ctx, DisplayFormat{c.kind, c.format}, c.hideZeros);
}

QString h(const char *field) { return QStringLiteral("[frxDBDataset1.\"%1\"]").arg(QString::fromUtf8(field)); }

} // namespace

TEST(Expressions, TableOfTextsOverTheReceiptFixture)
{
    fixtures::Receipt r = fixtures::r1();
    r.owner = QStringLiteral("[frxDBDataset1.\"单据编号\"]"); // a value is never evaluated again
    const DataSources data = fixtures::sources(r);
    const QList<Case> cases{
        {h("单据编号"), QStringLiteral("SK20230818001")},
        {QStringLiteral("No.[<frxDBDataset1.\"单据编号\">]"), QStringLiteral("No.SK20230818001")},
        {QStringLiteral("[FRXDBDATASET1.\"门牌号\"]"), QStringLiteral("3-2-101")},
        {h("业主姓名"), QStringLiteral("[frxDBDataset1.\"单据编号\"]")},
        {QStringLiteral("[frxDBDataset2.\"名称\"]"), QStringLiteral("物业费")}, // outside its band: the first row
        {h("面积"), QStringLiteral("89.5")},
        {QStringLiteral("[12.5]"), QStringLiteral("12.5")},
        {QStringLiteral("[frxDBDataset2.\"单价\"]"), QStringLiteral("150")},
        // the three user functions, names in any case
        {QStringLiteral("[AmtToCN(0)]"), QStringLiteral("零元整")},
        {QStringLiteral("[AmtToCN(12.5)]"), QStringLiteral("壹拾贰元伍角")},
        {QStringLiteral("[amttocn(10.05)]"), QStringLiteral("壹拾元零伍分")},
        {QStringLiteral("[AmtToCN(100010000)]"), QStringLiteral("壹亿零壹万元整")},
        {QStringLiteral("[AmtToCN(-12.5)]"), QStringLiteral("负壹拾贰元伍角")},
        {QStringLiteral("[AmtToCN(-0.004)]"), QStringLiteral("零元整")},
        {QStringLiteral("[AmtToCN(<frxDBDataset1.\"总金额\">)]"), QStringLiteral("柒佰陆拾柒元叁角")},
        {QStringLiteral("[AmtToCN('12.5')]"), QStringLiteral("壹拾贰元伍角")},
        {QStringLiteral("[AmtToCN('')]"), QStringLiteral("零元整")},
        {QStringLiteral("[AmtToCN('abc')]"), QStringLiteral("零元整"), FormatKind::None, {}, false, true},
        {QStringLiteral("[NumToCN('7')]"), QStringLiteral("柒")},
        {QStringLiteral("[NUMTOCN('-')]"), QStringLiteral("负")},
        {QStringLiteral("[NumToCN('')]"), QStringLiteral("零")},
        {QStringLiteral("[NumToCN('¥')]"), QStringLiteral("零")},
        {QStringLiteral("[NumToCN('12')]"), QStringLiteral("零")},
        {QStringLiteral("[AmtToNum(2, 1234.5)]"), QStringLiteral("4")},
        {QStringLiteral("[amttonum(2, 1234.5)]"), QStringLiteral("4")},
        {QStringLiteral("[AmtToNum(0,123456789.5)][AmtToNum(1,123456789.5)][AmtToNum(8,123456789.5)]|[AmtToNum(9,123456789.5)]"), QStringLiteral("053|12")},
        {QStringLiteral("[AmtToNum(10, 123456789.5)]"), QString()},
        // IIF evaluates only the branch taken; comparisons; + rules
        {QStringLiteral("[IIF(<frxDBDataset1.\"作废人\"> <> '', '作废', '')]"), QString()},
        {QStringLiteral("[IIF(1 = 1, 'a', AmtToCN('x'))]"), QStringLiteral("a")},
        {QStringLiteral("[IIF(2 > 10, 'big', 'small')]"), QStringLiteral("small")},
        {QStringLiteral("[IIF('2' > '10', 'text', 'number')]"), QStringLiteral("text")},
        {QStringLiteral("[1 + 2]"), QStringLiteral("3")},
        {QStringLiteral("['a' + 'b']"), QStringLiteral("ab")},
        {QStringLiteral("['12' + 3]"), QStringLiteral("15")},
        {QStringLiteral("['x' + 3]"), QStringLiteral("x3")},
        {QStringLiteral("[<frxDBDataset1.\"打印次数\"> + 1]"), QStringLiteral("1")},
        {QStringLiteral("[<frxDBDataset1.\"备注\"> + 1]"), QStringLiteral("1")},
        {QStringLiteral("[(1 + 2) * -3]"), QStringLiteral("-9")},
        {QStringLiteral("[7 / 2]"), QStringLiteral("3.5")},
        {QStringLiteral("[1 / 0]"), QString(), FormatKind::None, {}, false, true},
        {QStringLiteral("['it''s']"), QStringLiteral("it's")},
        {QStringLiteral("['[a]' + ']']"), QStringLiteral("[a]]")},
        // unknown names give "" and a warning
        {QStringLiteral("[frxDBDataset1.\"没有\"]"), QString(), FormatKind::None, {}, false, true},
        {QStringLiteral("[frxDBDataset9.\"单据编号\"]"), QString(), FormatKind::None, {}, false, true},
        {QStringLiteral("[NoSuchFunc(1)]"), QString(), FormatKind::None, {}, false, true},
        {QStringLiteral("[ScriptVar]"), QString(), FormatKind::None, {}, false, true},
        {QStringLiteral("a [1 + ] b"), QStringLiteral("a  b"), FormatKind::None, {}, false, true},
        {QStringLiteral("unclosed [bracket"), QStringLiteral("unclosed [bracket")},
        // display formats
        {QStringLiteral("[1234.5]"), QStringLiteral("1234.50"), FormatKind::Numeric, QStringLiteral("%2.2f")},
        {QStringLiteral("[1234.5]"), QStringLiteral("1234.50"), FormatKind::Numeric, QStringLiteral("%.2f")},
        {QStringLiteral("[1234.5]"), QStringLiteral("1,234.50"), FormatKind::Numeric, QStringLiteral("%2.2n")},
        {QStringLiteral("¥[frxDBDataset1.\"总金额\"]"), QStringLiteral("¥767.30"), FormatKind::Numeric, QStringLiteral("%2.2n")},
        {QStringLiteral("[1234.5]"), QStringLiteral("1,234.50"), FormatKind::Numeric, QStringLiteral("#,##0.00")},
        {QStringLiteral("[89.5]"), QStringLiteral("89.5"), FormatKind::Numeric, QStringLiteral("0.##")},
        {QStringLiteral("[0]"), QString(), FormatKind::Numeric, QStringLiteral("#.##")},
        {QStringLiteral("[3.7]"), QStringLiteral("4"), FormatKind::Numeric, QStringLiteral("%d")},
        {QStringLiteral("[100]"), QStringLiteral("100"), FormatKind::Numeric, QStringLiteral("%g")},
        {QStringLiteral("[0]"), QString(), FormatKind::Numeric, QStringLiteral("0.00"), true},
        {QStringLiteral("[frxDBDataset2.\"起码\"]"), QString(), FormatKind::None, {}, true},
        {h("收款日期"), QStringLiteral("2023年08月18日"), FormatKind::DateTime, QStringLiteral("yyyy年mm月dd日")},
        {h("收款日期"), QStringLiteral("2023-08-18"), FormatKind::DateTime, QStringLiteral("yyyy-mm-dd")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.format.toStdString());
        QStringList warnings;
        EXPECT_EQ(eval(c, data, warnings), c.expected);
        EXPECT_EQ(!warnings.isEmpty(), c.warns) << warnings.join(QLatin1Char('|')).toStdString();
    }
}

TEST(Expressions, LineNumberAndLiteralMode)
{
    const DataSources data = fixtures::sources(fixtures::r1());
    QStringList w;
    EXPECT_EQ(eval({QStringLiteral("[Line#]."), {}}, data, w, 7), QStringLiteral("7."));
    const CompiledText literal = compileText(QStringLiteral("[1 + 2]"), false, w);
    EvalContext ctx;
    EXPECT_EQ(evaluateText(literal, ctx, {}, false), QStringLiteral("[1 + 2]"));
}

TEST(Expressions, TitleIsLiteralEvenWithBrackets)
{
    Template t = fixtures::layoutTemplate();
    ReportObject title;
    title.name = QStringLiteral("TITLE");
    title.text = QStringLiteral("收据");
    title.visible = false;
    title.width = 300;
    title.height = 30;
    t.bands().first()->objects.append(title);
    setTitle(t, QStringLiteral("[阳光]物业[1+1]收据"));
    PreparedReport rep;
    prepareReport(t, fixtures::sources(fixtures::r1()), &ReceiptReportFunctions(), rep, true);
    bool found = false;
    for (const DrawItem &it : rep.pages.first().items)
        if (it.object->name == QLatin1String("TITLE")) {
            EXPECT_EQ(it.text, QStringLiteral("[阳光]物业[1+1]收据"));
            found = true;
        }
    EXPECT_TRUE(found) << "the hidden Title is made visible";
}

TEST(Expressions, LimitsStopHostileExpressions)
{
    QString err;
    EXPECT_EQ(parseExpression(QString(5000, QLatin1Char('1')), &err), nullptr);
    EXPECT_EQ(parseExpression(QString(200, QLatin1Char('(')) + QStringLiteral("1") + QString(200, QLatin1Char(')')), &err), nullptr);
    EXPECT_EQ(parseExpression(QString(200, QLatin1Char('-')) + QStringLiteral("1"), &err), nullptr);
    EXPECT_NE(parseExpression(QStringLiteral("((((1))))"), &err), nullptr);
}

// The tokens the designer's insertions read, as the parser reads them: a
// "<" where an operand may begin opens a field and elsewhere compares, a
// field with blanks before its dot is still one token, a name before "("
// is a function's, a string or field left open runs to the end.
TEST(Expressions, TokensAreReadAsTheParserReadsThem)
{
    struct Case {
        const char *source;
        const char *tokens; // kind letter and text of each, blank-separated
    };
    const Case cases[] = {
        {"<ds.\"a\"> < <ds.\"b\">", "F<ds.\"a\"> O< F<ds.\"b\">"},
        {"1 <> -2", "N1 O<> O- N2"},
        {"ds .\"a b\" + 'it''s'", "Fds .\"a b\" O+ S'it''s'"},
        {"AmtToCN (x, Page#)", "CAmtToCN ( Vx , VPage# )"},
        {"'open", "s'open"},
        {"<ds.\"a", "f<ds.\"a"},
        {"1.5e+3*.5/ ?", "N1.5e+3 O* N.5 O/ U?"},
    };
    for (const Case &c : cases) {
        const QString source = QString::fromUtf8(c.source);
        QStringList seen;
        for (const ExpressionToken &t : tokenizeExpression(source)) {
            static const char kinds[] = "NSFVO(),U";
            QChar kind = QLatin1Char(kinds[t.kind]);
            if (t.kind == ExpressionToken::Name && t.call)
                kind = QLatin1Char('C');
            if (!t.closed)
                kind = kind.toLower();
            const QString text = source.mid(t.start, t.end - t.start);
            seen << (t.kind == ExpressionToken::Open || t.kind == ExpressionToken::Close || t.kind == ExpressionToken::Comma
                         ? text
                         : kind + text);
        }
        EXPECT_EQ(seen.join(QLatin1Char(' ')), QString::fromUtf8(c.tokens)) << c.source;
    }
}

// The designer's insertion at every cursor position of every text of the
// factory samples (and of a few texts with quotes, brackets and calls), for
// a field, a call and a variable: either it is refused (the cursor inside a
// name, a number, a field; a "+" that would add the operand; an operator
// that would take it for its operand) and the text stays, or a text the engine read without a fault comes out still without
// one, holding the operand once more, the cursor inside the text.
TEST(Expressions, InsertionAtEveryPositionKeepsATextThatReadsWithoutAFault)
{
    QStringList texts{QStringLiteral("['合计：' + <frxDBDataset1.\"总金额\"> + '元']"),
                      QStringLiteral("[IIF(<frxDBDataset1.\"作废人\"> <> '', 'it''s ''void''', '')] 第[Page#]页"),
                      QStringLiteral("[AmtToNum(3, -<frxDBDataset1.\"总金额\">) ]\n[ (1.5e+3 * 2) / 4 ]"),
                      QStringLiteral("['[' + ']'] [frxDBDataset1 .\"单据编号\"]")};
    for (const QString &sample : {QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("Sample_Deposit_S.fr3"),
                                  QStringLiteral("Sample_Deposit_T.fr3")}) {
        const LoadResult loaded = loadTemplate(fixtures::sampleFile(sample));
        ASSERT_TRUE(loaded.ok()) << sample.toStdString();
        for (const Band *band : loaded.tmpl.bands())
            for (const ReportObject &o : band->objects)
                if (o.kind == ObjectKind::Memo && o.allowExpressions && !o.text.isEmpty())
                    texts << o.text;
    }
    const QList<InsertedOperand> operands{
        {QStringLiteral("<frxDBDataset1.\"总金额\">"), 21, QStringLiteral("frxDBDataset1.\"总金额\"")},
        {QStringLiteral("AmtToCN()"), 8},
        {QStringLiteral("Line#"), 5}};
    for (const QString &text : texts) {
        QStringList warnings;
        compileText(text, true, warnings);
        ASSERT_TRUE(warnings.isEmpty()) << text.toStdString();
        for (qsizetype at = 0; at <= text.size(); ++at)
            for (const InsertedOperand &operand : operands) {
                const TextInsertion r = insertOperand(text, at, operand);
                const std::string where = text.left(at).toStdString() + "|" + text.mid(at).toStdString();
                if (!r.refusal.isEmpty()) {
                    EXPECT_EQ(r.text, text) << where;
                    EXPECT_TRUE(r.refusal.contains(QStringLiteral("中间")) || r.refusal.contains(QStringLiteral("按数值相加"))
                                || r.refusal.contains(QStringLiteral("运算的对象")))
                        << where << ": " << r.refusal.toStdString();
                    continue;
                }
                compileText(r.text, true, warnings);
                EXPECT_TRUE(warnings.isEmpty()) << where << " -> " << r.text.toStdString() << ": "
                                                << warnings.join(QLatin1Char(' ')).toStdString();
                warnings.clear();
                const QString name = operand.text.left(operand.text.indexOf(QLatin1Char('(')));
                const QString bare = name.startsWith(QLatin1Char('<')) ? operand.alone : name;
                EXPECT_EQ(r.text.count(bare), text.count(bare) + 1) << where << " -> " << r.text.toStdString();
                EXPECT_TRUE(r.cursor >= 0 && r.cursor <= r.text.size()) << where;
            }
    }
}

namespace {

// What a memo written as quoted strings joined by "+" prints with `value`
// put in at `position`: the strings' contents side by side, the value where
// the cursor was (in a string, between its characters; elsewhere, between
// the strings); the text outside parts as it is.
QString writtenWithValue(const QString &text, qsizetype position, const QString &value)
{
    QString out;
    bool inPart = false, inString = false;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == position)
            out += value;
        if (i == text.size())
            break;
        const QChar c = text[i];
        if (!inPart && c == QLatin1Char('['))
            inPart = true;
        else if (!inPart)
            out += c;
        else if (c == QLatin1Char('\''))
            inString = !inString;
        else if (inString)
            out += c;
        else if (c == QLatin1Char(']'))
            inPart = false;
    }
    return out;
}

} // namespace

// A field put in next to a string that "+" would add rather than join (a
// blank one, '1e5', 'inf', '12') never changes what the memo prints: at
// every cursor position of texts made of such strings, the insertion is
// either refused (the text stays) or the memo prints the written text with
// the field's value put in where the cursor was, for a number field and a
// text field.
TEST(Expressions, InsertionNextToANumberLikeStringPrintsTheWrittenText)
{
    const DataSources data = fixtures::sources(fixtures::r1()); // 总金额 767.3
    const QStringList texts{QStringLiteral("[' ' + 'x']"),       QStringLiteral("['1e5' + 'x']"),
                            QStringLiteral("['inf' + 'x']"),     QStringLiteral("['x' + '1e5']"),
                            QStringLiteral("['x' + ' ' + 'y']"), QStringLiteral("['a' + '' + 'b']"),
                            QStringLiteral("['12' + 'a' + '-3']"), QStringLiteral("共[' 3 ']件"),
                            QStringLiteral("['nan' + '0x1F']")};
    const struct {
        InsertedOperand operand;
        QString value;
    } operands[] = {
        {{QStringLiteral("<frxDBDataset1.\"总金额\">"), 21, QStringLiteral("frxDBDataset1.\"总金额\"")},
         QStringLiteral("767.3")},
        {{QStringLiteral("<frxDBDataset1.\"单据编号\">"), 22, QStringLiteral("frxDBDataset1.\"单据编号\"")},
         QStringLiteral("SK20230818001")},
    };
    const auto print = [&](const QString &text) {
        QStringList warnings;
        const CompiledText compiled = compileText(text, true, warnings);
        EvalContext context;
        context.data = &data;
        context.functions = &ReceiptReportFunctions();
        context.warnings = &warnings;
        const QString printed = evaluateText(compiled, context, {}, false);
        EXPECT_TRUE(warnings.isEmpty()) << text.toStdString() << ": " << warnings.join(u' ').toStdString();
        return printed;
    };
    int accepted = 0, refused = 0;
    for (const QString &text : texts) {
        ASSERT_EQ(print(text), writtenWithValue(text, -1, QString())) << text.toStdString();
        for (qsizetype at = 0; at <= text.size(); ++at)
            for (const auto &[operand, value] : operands) {
                const std::string where = text.left(at).toStdString() + "|" + text.mid(at).toStdString();
                const TextInsertion r = insertOperand(text, at, operand);
                if (!r.refusal.isEmpty()) {
                    EXPECT_EQ(r.text, text) << where;
                    EXPECT_TRUE(r.refusal.contains(QStringLiteral("按数值相加"))) << where;
                    EXPECT_NE(at, 0) << where << ": before the part it goes in as a part of its own";
                    EXPECT_NE(at, text.size()) << where << ": after the part it goes in as a part of its own";
                    ++refused;
                    continue;
                }
                ++accepted;
                EXPECT_EQ(print(r.text), writtenWithValue(text, at, value))
                    << where << " -> " << r.text.toStdString();
            }
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

namespace {

// The operands of the insertion tests: a number field, a text field of
// digits (which "+" reads as a number) and a text field that reads as none.
const InsertedOperand kAmountField{QStringLiteral("<frxDBDataset1.\"总金额\">"), 21,
                                   QStringLiteral("frxDBDataset1.\"总金额\"")};
const InsertedOperand kPhoneField{QStringLiteral("<frxDBDataset1.\"联系电话\">"), 22,
                                  QStringLiteral("frxDBDataset1.\"联系电话\"")};
const InsertedOperand kOwnerField{QStringLiteral("<frxDBDataset1.\"业主姓名\">"), 22,
                                  QStringLiteral("frxDBDataset1.\"业主姓名\"")};

QString printed(const QString &text, const DataSources &data)
{
    QStringList warnings;
    const CompiledText compiled = compileText(text, true, warnings);
    EvalContext context;
    context.data = &data;
    context.functions = &ReceiptReportFunctions();
    context.warnings = &warnings;
    return evaluateText(compiled, context, {}, false);
}

} // namespace

// Next to a value that may be a number (a number, a number field, a string
// that reads as one in brackets, a function's or variable's value, a sign,
// a product, a clerk's "+" with nothing after it), the operand is refused
// naming it: the engine's "+" would add the two. Where the "+" the insertion
// writes would hand the operand to a "*", "/" or "-" on its other side, it
// is refused too. Next to a sure text, or as a part of its own, it goes in
// and the memo prints the written text with the value where the cursor was.
// "|" marks the cursor.
TEST(Expressions, InsertionNextToAValueThatMayBeANumberIsRefusedOrAPartOfItsOwn)
{
    const DataSources data = fixtures::sources(fixtures::r1()); // 总金额 767.3
    const QString added = QStringLiteral("插入的内容将与“%1”用“+”相连");
    const QString taken = QStringLiteral("插入的内容将成为“%1”运算的对象");
    const struct {
        const char *text;
        QString refusal; // how the refusal begins; empty: put in
        const char *prints = nullptr; // when put in, with 总金额
    } cases[] = {
        {"[12 |+ 'x']", added.arg(u"12")},
        {"[12 + |'x']", added.arg(u"12")},
        {"[('1e5') |+ 'x']", added.arg(u"('1e5')")},
        {"[(' ') + |'x']", added.arg(u"(' ')")},
        {"[<frxDBDataset2.\"金额\"> |+ '元']", added.arg(u"<frxDBDataset2.\"金额\">")},
        {"[<frxDBDataset2.\"编号\"> + |'号']", added.arg(u"<frxDBDataset2.\"编号\">")}, // text "0101"
        {"[-12 |+ 'x']", added.arg(u"-12")},
        {"[2 * 6 |+ 'x']", added.arg(u"2 * 6")},
        {"[AmtToNum(3, 12) |+ '元']", added.arg(u"AmtToNum(3, 12)")},
        {"[Line# |+ '行']", added.arg(u"Line#")},
        {"[1 + 2 + |'x']", added.arg(u"1 + 2")},
        {"[12 + |]", added.arg(u"12")},
        {"[12 + (|)]", added.arg(u"12")},
        {"['x' + (12 |)]", added.arg(u"12")},
        {"[IIF(1 > 0, 12 |, '')]", added.arg(u"12")},
        {"[2 * |6 + 'x']", taken.arg(u"*")},
        {"['x' + 2 |* 6]", taken.arg(u"*")},
        {"['x' + 12 / |4]", taken.arg(u"/")},
        {"['x' + 12 - |'y']", taken.arg(u"-")},
        {"['x' + -|12]", taken.arg(u"-")},
        {"['x' + 2 * 'y|z']", taken.arg(u"*")},
        {"[12|]", {}, "12767.3"},
        {"[|12 + 'x']", {}, "767.312x"},
        {"['x' + 12 |+ 'y']", {}, "x12767.3y"},
        {"[('x') |+ 12]", {}, "x767.312"},
        {"[12 + ('x' |)]", {}, "12x767.3"},
        {"[12 + ('合计' + |'元')]", {}, "12合计767.3元"},
        {"['No.' + |]", {}, "No.767.3"},
        {"[IIF(1 > 0, |'元', '')]", {}, "767.3元"},
        {"[IIF('x' = |'元', 'a', 'b')]", {}, "b"},
        {"[AmtToCN(|)]", {}, "柒佰陆拾柒元叁角"},
        {"[2 * |]", {}, "1534.6"},
        {"[|-12 + 'x']", {}, "767.3-12x"},
        {"['x' + |-12]", {}, "x767.3-12"},
        {"['1e' + |'x']", added.arg(u"'1e'")},         // "1e" may begin "1e5"
        {"[12 + 'a' + |'x']", added.arg(u"12 + 'a'")}, // "a" may stand in "nan"
        {"['a' + |'x']", {}, "a767.3x"},               // … but no number begins with it
        {"['Fee' + |'x']", {}, "Fee767.3x"},
    };
    for (const auto &c : cases) {
        QString text = QString::fromUtf8(c.text);
        const qsizetype at = text.indexOf(u'|');
        text.remove(at, 1);
        const TextInsertion r = insertOperand(text, at, kAmountField);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(r.text, text) << c.text;
            EXPECT_EQ(r.cursor, at) << c.text;
            EXPECT_TRUE(r.refusal.startsWith(c.refusal)) << c.text << ": " << r.refusal.toStdString();
        } else {
            EXPECT_EQ(r.refusal, QString()) << c.text;
            EXPECT_EQ(printed(r.text, data), QString::fromUtf8(c.prints)) << c.text << " -> " << r.text.toStdString();
        }
    }
}

// At every cursor position of texts that hold values which may be numbers,
// an operand is refused (the text stays) or put in so that its value is
// joined, never added: the memo prints what it prints with a text field of
// letters put in the same place, that field's value replaced by the
// operand's. For a number field and for a text field of digits.
TEST(Expressions, AnInsertedOperandIsJoinedNeverAdded)
{
    const DataSources data = fixtures::sources(fixtures::r1());
    const QStringList texts{QStringLiteral("[12 + 'x']"),
                            QStringLiteral("[('1e5') + 'x']"),
                            QStringLiteral("[-12 + 'x' + (3)]"),
                            QStringLiteral("[<frxDBDataset2.\"金额\"> + '元' + <frxDBDataset2.\"编号\">]"),
                            QStringLiteral("['合计' + AmtToNum(3, 12) + '元']"),
                            QStringLiteral("[Line# + '行' + 2 * 6]"),
                            QStringLiteral("[(('x') + 1) + 2]"),
                            QStringLiteral("[IIF(<frxDBDataset2.\"金额\"> > 100, (12), 'x' + 3)]"),
                            QStringLiteral("共[3]件[' ' + 4]")};
    const QString marker = printed(QStringLiteral("[%1]").arg(kOwnerField.alone), data);
    ASSERT_FALSE(marker.isEmpty());
    int joined = 0, refused = 0;
    for (const QString &text : texts)
        for (qsizetype at = 0; at <= text.size(); ++at)
            for (const InsertedOperand &operand : {kAmountField, kPhoneField}) {
                const std::string where = text.left(at).toStdString() + "|" + text.mid(at).toStdString();
                const TextInsertion r = insertOperand(text, at, operand);
                if (!r.refusal.isEmpty()) {
                    EXPECT_EQ(r.text, text) << where;
                    EXPECT_TRUE(r.refusal.contains(QStringLiteral("按数值相加")) || r.refusal.contains(QStringLiteral("中间"))
                                || r.refusal.contains(QStringLiteral("运算的对象")))
                        << where << ": " << r.refusal.toStdString();
                    ++refused;
                    continue;
                }
                ++joined;
                const QString value = printed(QStringLiteral("[%1]").arg(operand.alone), data);
                const QString asText = QString(r.text).replace(operand.alone, kOwnerField.alone);
                EXPECT_EQ(printed(r.text, data), printed(asText, data).replace(marker, value))
                    << where << " -> " << r.text.toStdString();
            }
    EXPECT_GT(joined, 0);
    EXPECT_GT(refused, 0);
}
