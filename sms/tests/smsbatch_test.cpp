// Compose and batch rules: the number list, the composed text, imported
// files, the batch messages of each source kind and their queueing.
#include "smsfixture.h"

#include "core/util/codepage.h"
#include "sms/smsbatch.h"
#include "sms/smsquery.h"

#include <QDate>
#include <QStringEncoder>

namespace {

// The cases fix how ParseSmsRecipients reads a list. A line splits at its first ASCII comma into
// number and contact, and later commas stay in the contact. A full-width comma does not split: the
// line yields only a number, taken from its first eleven characters, when those form a valid one.
// Blanks in a number are dropped. Lines without a valid number are skipped. A repeated number is
// kept once per line, in input order.
TEST(SmsCompose, NumberLines)
{
    // Each case pairs an input text with the expected (number, contact) pairs in order; name only
    // labels a failure.
    struct Case {
        const char *name;
        QString lines;
        QList<QPair<QString, QString>> recipients;
    };
    const Case cases[] = {
        {"number alone", "13800138000", {{"13800138000", ""}}},
        {"number and contact", "13800138000,王先生", {{"13800138000", "王先生"}}},
        {"several commas", "13800138000,王,先生,", {{"13800138000", "王,先生,"}}},
        {"full-width comma, valid first 11", "13800138000，王先生", {{"13800138000", ""}}},
        {"full-width comma, invalid", "1380013，王先生", {}},
        {"blanks inside and around", " 138 0013 8000 ,李", {{"13800138000", "李"}}},
        {"blank lines and CR LF", "\r\n13800138000\r\n\r\n  \r\n", {{"13800138000", ""}}},
        {"invalid numbers", "12345\nabc,王\n,李", {}},
        {"a repeated number", "13800138000,甲\n13900139000\n13800138000,乙",
         {{"13800138000", "甲"}, {"13900139000", ""}, {"13800138000", "乙"}}},
    };
    // Results are reduced to (mobile, linkman) pairs, so only those two fields of SmsRecipient are
    // checked.
    for (const Case &c : cases) {
        QList<QPair<QString, QString>> got;
        for (const SmsRecipient &r : ParseSmsRecipients(c.lines))
            got << qMakePair(r.mobile, r.linkman);
        EXPECT_EQ(got, c.recipients) << c.name;
    }
}

TEST(SmsCompose, TextAndImportedFiles)
{
    // The leading and trailing blanks and the CR LF are all gone, and the two lines join with
    // nothing between them: "  a\r\nb " becomes "ab".
    EXPECT_EQ(ComposedSmsText(QStringLiteral("  a\r\nb ")), QStringLiteral("ab"));
    // A lone LF between lines and a trailing CR are dropped the same way.
    EXPECT_EQ(ComposedSmsText(QStringLiteral("第一行\n第二行\r")), QStringLiteral("第一行第二行"));
}

// A text of numbers in every encoding an office's editor saves (Notepad's
// "Unicode" is UTF-16 LE with its byte-order mark) reads as its lines; one
// that cannot be read so gives nothing and says why.
TEST(SmsCompose, ImportedTextsInEveryEncoding)
{
    // CR LF line ends and Chinese contacts make the bytes differ from one encoding to the next,
    // and both must come back unchanged.
    const QString lines = QStringLiteral("13800138000,张三\r\n13900139000,李四\r\n");
    // encoded writes the encoding's byte-order mark unless mark is false.
    const auto encoded = [&lines](QStringConverter::Encoding e, bool mark = true) {
        QStringEncoder encode(e, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encode(lines));
    };
    const struct {
        const char *what;
        QByteArray bytes;
        // problem is the expected message; nullptr means the decoded text must equal lines
        // exactly, with any mark removed.
        const char *problem; // nullptr: read whole
    } cases[] = {
        {"UTF-8", lines.toUtf8(), nullptr},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + lines.toUtf8(), nullptr},
        {"code page 936", ToCp936(lines), nullptr},
        {"UTF-16 LE", encoded(QStringConverter::Utf16LE), nullptr},
        {"UTF-16 BE", encoded(QStringConverter::Utf16BE), nullptr},
        {"UTF-32 LE", encoded(QStringConverter::Utf32LE), nullptr},
        {"UTF-32 BE", encoded(QStringConverter::Utf32BE), nullptr},
        {"UTF-16 LE without its mark", encoded(QStringConverter::Utf16LE, false),
         "它含有空字符，不是普通文本（可能是没有字节顺序标记的 UTF-16 文本）"},
        {"UTF-16 LE cut in a character", encoded(QStringConverter::Utf16LE).chopped(1),
         "它标明是 UTF-16LE 编码，内容却不合这种编码（文件可能不完整或已损坏）"},
        {"UTF-16 BE with a lone surrogate", encoded(QStringConverter::Utf16BE) + QByteArray("\xD8\x00\x00\x31", 4),
         "它标明是 UTF-16BE 编码，内容却不合这种编码（文件可能不完整或已损坏）"},
    };
    for (const auto &c : cases) {
        QString problem;
        // On a problem the returned text is empty and problem holds the message; otherwise problem
        // stays empty.
        const QString text = DecodeImportedText(c.bytes, &problem);
        if (c.problem) {
            EXPECT_EQ(problem, QString::fromUtf8(c.problem)) << c.what;
            EXPECT_EQ(text, QString()) << c.what;
        } else {
            EXPECT_EQ(problem, QString()) << c.what;
            EXPECT_EQ(text, lines) << c.what;
        }
    }
    // a file of two or four bytes a character may be as much larger
    EXPECT_EQ(SmsNumberFileLimit(encoded(QStringConverter::Utf16LE).left(4)), 2 * kSmsNumberFileLimit);
    EXPECT_EQ(SmsNumberFileLimit(encoded(QStringConverter::Utf32BE).left(4)), 4 * kSmsNumberFileLimit);
    EXPECT_EQ(SmsNumberFileLimit(lines.toUtf8().left(4)), kSmsNumberFileLimit);
    EXPECT_EQ(SmsNumberFileLimit({}), kSmsNumberFileLimit);
}

TEST(SmsBatchCheck, RowsThatCannotGoAreListed)
{
    // Row 1 can go; row 2 has a short phone, row 3 a content of blanks only.
    QList<BatchSms> list(3);
    list[0].phone = QStringLiteral("13800138000");
    list[0].content = QStringLiteral("好");
    list[1].phone = QStringLiteral("123");
    list[1].content = QStringLiteral("好");
    list[2].phone = QStringLiteral("13900139000");
    list[2].content = QStringLiteral("  ");
    // Rows are numbered from 1 and each fault is a CR LF ended line; a content of blanks counts as
    // empty.
    EXPECT_EQ(CheckBatchSms(list), QStringLiteral("序号2：手机号码不正确！\r\n序号3：短信内容不能为空！\r\n"));
    // When every row can go the result is an empty string.
    EXPECT_TRUE(CheckBatchSms(list.mid(0, 1)).isEmpty());
}

// The tests below use the SmsTest fixture's helpers (AddHouse, Exec, One, Count, Settings, fx,
// db).
class SmsBatch : public SmsTest {};

// The source rows of each kind, as the opener's list selects them (view
// order): the messages come in reverse, a neighbouring duplicate key once,
// an invalid phone left out; each copies its origin's columns.
TEST_F(SmsBatch, MessagesOfEachSourceKind)
{
    const qint64 house = AddHouse(QStringLiteral("1-2-301"));
    // Only house2 is given a phone number of its own; both houses get a charge item for the same
    // item.
    const qint64 house2 = AddHouse(QStringLiteral("3-1-102"), QStringLiteral("13900139000"));
    const qint64 item = AddChargeItem(QStringLiteral("WY01"), QStringLiteral("物业费"));
    const qint64 hci = AddHouseChargeItem(house, item);
    const qint64 hci2 = AddHouseChargeItem(house2, item);
    // A receipt of 100 for the item on house makes a sale; its id and bill code are then read back
    // as the newest sale.
    ASSERT_TRUE(SaveReceipt(house, QStringLiteral("13700137000"), {{item, 100}}).ok());
    const qint64 sale = One(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
    const QString billCode = One(QStringLiteral("select billcode from ss_sale where saleid=?"), {sale}).toString();
    // A send count and date on house let kind 6 be checked for copying them.
    Exec(QStringLiteral("update aa_house set ht_smsqty=2,ht_smsdate='2024-01-02 08:00:00' where houseid=?"), {house});

    // rows are in view order, while the expected lists follow the built list's order.
    struct Case {
        int kind;
        QList<SmsSourceRow> rows;
        QStringList texts;      // in list order
        QStringList billCodes;
        QList<qint64> referIds;
        QList<int> positions;
    };
    // Kind 3 takes its bill code from the sale, kind 5 from the charge item code, and kinds 6 to 8
    // from the house number. Kind 6's repeated house row is kept once, at position 1, and its
    // spaced phone "139 0013 9000" still counts as valid. Kind 7 drops house2's "12345". Kind 9
    // builds nothing.
    const QList<Case> cases = {
        {3, {{sale, "13700137000"}}, {"王建国您好，您已交费100元：物业费100。单号" + billCode}, {billCode}, {sale}, {0}},
        {5, {{hci, "13800138000"}, {hci2, "13900139000"}}, {"王建国您好，物业费已到期", "王建国您好，物业费已到期"},
         {"WY01", "WY01"}, {hci2, hci}, {1, 0}},
        {6, {{house, "13800138000"}, {house, "13800138000"}, {house2, "139 0013 9000"}},
         {"王建国您好，合同2025-12-31到期", "王建国您好，合同2025-12-31到期"}, {"3-1-102", "1-2-301"}, {house2, house}, {2, 1}},
        {7, {{house, "13800138000"}, {house2, "12345"}}, {"王建国生日快乐"}, {"1-2-301"}, {house}, {0}},
        {8, {{house2, "13900139000"}}, {"王建国您好，物业提醒"}, {"3-1-102"}, {house2}, {0}},
        {9, {{house, "13800138000"}}, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        // position is each message's index in rows, so {1, 0} shows the reversal.
        const QList<BatchSms> got = BuildBatchSms(c.kind, c.rows);
        QStringList texts, codes;
        QList<qint64> ids;
        QList<int> positions;
        for (const BatchSms &m : got) {
            texts << m.content;
            codes << m.billCode;
            ids << m.referId;
            positions << m.position;
        }
        EXPECT_EQ(texts, c.texts) << "kind " << c.kind;
        EXPECT_EQ(codes, c.billCodes) << "kind " << c.kind;
        EXPECT_EQ(ids, c.referIds) << "kind " << c.kind;
        EXPECT_EQ(positions, c.positions) << "kind " << c.kind;
    }
    // the copied columns
    const BatchSms contract = BuildBatchSms(6, {{house, QStringLiteral("13800138000")}}).value(0);
    EXPECT_EQ(contract.sendQty, 2);
    EXPECT_EQ(contract.sendDate, QStringLiteral("2024-01-02 08:00:00"));
    EXPECT_EQ(contract.houseNo, QStringLiteral("1-2-301"));
    EXPECT_EQ(contract.houseName, QStringLiteral("王建国"));
    EXPECT_EQ(contract.linkman, QStringLiteral("王小明"));
    EXPECT_EQ(contract.phone, QStringLiteral("13800138000"));
    const BatchSms receipt = BuildBatchSms(3, {{sale, QStringLiteral("13700137000")}}).value(0);
    EXPECT_EQ(receipt.houseNo, QStringLiteral("1-2-301"));
    // The receipt's linkman differs from the house's, so kind 3 takes it from elsewhere than kind
    // 6 does.
    EXPECT_EQ(receipt.linkman, QStringLiteral("王太太"));
    const BatchSms charge = BuildBatchSms(5, {{hci, QStringLiteral("13800138000")}}).value(0);
    EXPECT_EQ(charge.houseName, QStringLiteral("王建国"));
    EXPECT_EQ(charge.linkman, QStringLiteral("王小明"));

    // an empty template lists nothing
    Settings([](SystemSettings &s) { s.smsTemplets[4].clear(); });
    EXPECT_TRUE(BuildBatchSms(6, {{house, QStringLiteral("13800138000")}}).isEmpty());
}

// QueueSmsMessages returns an empty string when all messages are stored, and kSmsQueueFailedText
// when any insert fails; then none of the batch stays.
TEST_F(SmsBatch, QueueingIsAllOrNothing)
{
    const QList<NewSms> two = {
        {QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("甲"), QStringLiteral("13800138000"), QStringLiteral("王"),
         QStringLiteral("1-2-301"), 6, 7},
        {QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("乙"), QStringLiteral("13900139000"), QString(), QString(),
         4, 0},
    };
    // The third argument is the code that shows up in the error log on failure.
    EXPECT_EQ(QueueSmsMessages(two, kSender, QStringLiteral("S_10003")), QString());
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 2);
    // The second message, of refer kind 4 with refer id 0 and no code, is stored with its own
    // smsid as refer id and an empty bill code.
    EXPECT_EQ(Count(QStringLiteral("sm_sms"), QStringLiteral("referbilltype=4 and referbillid=smsid and billcode=''")), 1);
    // Every queued row gets operator 发送员, state 0, zero send times, bill type 0 and the given
    // create date.
    EXPECT_EQ(Count(QStringLiteral("sm_sms"), QStringLiteral("opname='发送员' and billstate=0 and sendtimes=0 and "
                                                         "billtype=0 and createdate='2024-03-05 10:00:00'")),
              2);

    // The SQLite trigger aborts only the second insert, after the first has gone in within the
    // same call.
    Exec(QStringLiteral("create trigger refuse before insert on sm_sms when new.content='乙' "
                        "begin select raise(abort,'refused'); end"));
    EXPECT_EQ(QueueSmsMessages(two, kSender, QStringLiteral("S_10003")), kSmsQueueFailedText);
    // The count stays 2, so the first message of the failed call was undone too.
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 2);
    EXPECT_TRUE(fx.errorLogEntries().join(u'\n').contains(QStringLiteral("[S_10003]")));
}

// The bound range in front of each period never leaves out a row the
// period's own test takes: over every day of three years around a fixed
// today, and a today at the start of a year, a month and a week.
TEST_F(SmsBatch, PeriodRangesHoldTheirWholePeriod)
{
    // Two rows a day, at the first and last second, from 2023-01-01 for 1098 days, so each
    // period's edges hold rows; ids 2d+1 and 2d+2 never collide.
    const QDate first(2023, 1, 1);
    {
        // One transaction holds all 2196 inserts.
        SqlTransaction tx(db);
        for (int d = 0; d < 3 * 366; ++d) {
            const QString day = first.addDays(d).toString(QStringLiteral("yyyy-MM-dd"));
            db.exec(QStringLiteral("insert into sm_sms(smsid,createdate,content) values(?,?,''),(?,?,'')"),
                    {2 * d + 1, day + QStringLiteral(" 00:00:00"), 2 * d + 2, day + QStringLiteral(" 23:59:59")});
        }
        tx.commit();
    }
    for (const QDate today : {QDate(2024, 1, 1), QDate(2024, 3, 1), QDate(2024, 3, 3), QDate(2024, 7, 17)}) {
        for (const QString &word : {QStringLiteral("今日"), QStringLiteral("昨日"), QStringLiteral("本周"),
                                    QStringLiteral("上周"), QStringLiteral("本月"), QStringLiteral("上月"),
                                    QStringLiteral("今年"), QStringLiteral("去年")}) {
            const SqlCondition c = SmsPeriodCondition(word, today);
            // Three parameters: two for the range in front and one for the exact test's date.
            ASSERT_EQ(c.params.size(), 3) << word.toStdString();
            // the exact test against this today: the same column compared with the fixed date
            const QString exact = QuickFilterCondition(word, QStringLiteral("a.createdate"))
                                      .replace(QStringLiteral("date()"), u'\'' + today.toString(Qt::ISODate) + u'\'');
            const int all = One(QStringLiteral("select count(*) from sm_sms a where ") + exact).toInt();
            const int both = One(QStringLiteral("select count(*) from sm_sms a where ") + c.sql, c.params).toInt();
            // Everything from the third " and " part on must be the exact test itself, with today
            // bound as its parameter.
            EXPECT_EQ(c.sql.section(QStringLiteral(" and "), 2), QuickFilterCondition(word, QStringLiteral("a.createdate"))
                                                                      .replace(QStringLiteral("date()"), QStringLiteral("?")));
            // Each period holds rows, so the equality below is not met by two zeros.
            EXPECT_GT(all, 0) << word.toStdString() << " " << today.toString(Qt::ISODate).toStdString();
            // Equal counts mean the range in front leaves out no row the exact test takes.
            EXPECT_EQ(both, all) << word.toStdString() << " " << today.toString(Qt::ISODate).toStdString();
        }
    }
    // An empty period word gives an empty condition.
    EXPECT_TRUE(SmsPeriodCondition(QString()).isEmpty());
}

} // namespace
