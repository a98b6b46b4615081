// The SMS query's first page over 200,000 messages (全部, and 今日 with a
// keyword) and the batch window's work for 1,000 receipts of three lines
// (building the messages, queueing them in one transaction), each beside
// the same statements straight through the SQLite C API (checked to be the
// program's; the queueing each side on a copy of the database of its own).
#include "core/auth/operator.h"
#include "core/bench/freshcopy.h"
#include "core/bench/rawpagedread.h"
#include "core/bench/rawsqlite.h"
#include "core/db/joinviews.h"
#include "core/db/memtable.h"
#include "core/db/pagedselect.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/personalnumbers.h"
#include "sms/smsbatch.h"
#include "sms/smsquery.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <QDate>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kMessages = 200'000;
constexpr int kReceipts = 1'000;
// The keyword only the one-in-ten water notices carry; among today's 500 messages that makes 50
// rows (keys 199,510, 199,520, ... 200,000) whose content holds it.
const QString kKeyword = QStringLiteral("停水");

// Shared fixture: the database behind fx and the 1,000 receipt source rows that the batch cases
// build from.
struct QueryWorld {
    FixtureDb fx;
    QList<SmsSourceRow> receipts;
};

// 500 messages a day over 400 days up to today, one in ten about the water;
// 1,000 receipts of three lines each.
QueryWorld &World()
{
    // Built on the first call only (a function-local static), so every benchmark here shares one
    // database; all inserts below run in a single transaction that is committed once.
    static QueryWorld *w = [] {
        auto *world = KeepForRun(new QueryWorld);
        SqlConnection db = world->fx.data();
        SqlTransaction tx(db);
        const QDate today = QDate::currentDate();
        for (int i = 1; i <= kMessages; ++i) {
            // Integer division puts 500 keys on each day: i = 200,000 and i = 199,501 give 0 days
            // back (today), i = 199,500 gives 1, and i = 1 gives 399, so there are 400 days in
            // all.
            const QDate day = today.addDays(-(kMessages - i) / 500);
            const QString content = i % 10 == 0 ? QStringLiteral("王建国您好，本小区明日停水，请提前储水。")
                                                : QStringLiteral("王建国您好，您已交费三百二十五元，谢谢！");
            // Each row is a sent message (billstate 1, sendtimes 1) that points back with
            // referbilltype 4 to referbillid i; the mobile cycles through 1,000 numbers, e.g. i =
            // 1 gives 13810000001.
            db.exec(QStringLiteral("insert into sm_sms(smsid,opname,createdate,billstate,sendtimes,billtype,content,"
                                   "mobile,linkman,billcode,referbilltype,referbillid)"
                                   "values(?,'值班员',?,1,1,0,?,?,'王建国','SK0001',4,?)"),
                    {i, day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 10:00:00"), content,
                     QStringLiteral("138%1").arg(10'000'000 + i % 1000), i});
        }
        // The key counter starts at 200,000, the highest key inserted, so keys handed out later
        // continue from 200,001.
        db.exec(QStringLiteral("insert into xt_tablekey(tablename,maxkey) values('sm_sms',?)"), {kMessages});
        db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,phone) values(1,'1-2-301','王建国','13800138000')"));
        // Three charge items, SF01 to SF03, each named by position c - 1 in the list.
        for (int c = 1; c <= 3; ++c)
            db.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name) values(?,?,?)"),
                    {c, QStringLiteral("SF0%1").arg(c), QStringList{"物业费", "水费", "电费"}.at(c - 1)});
        for (int s = 1; s <= kReceipts; ++s) {
            // Bill codes are the key zero-padded to six digits, e.g. s = 7 gives SK2024000007;
            // every receipt is for house 1 with a total of 325.5.
            db.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,houseid,phone,linkman,totalamt,op_name)"
                                   "values(?,?,'2024-03-05',1,'13800138000','王太太',325.5,'值班员')"),
                    {s, QStringLiteral("SK2024%1").arg(s, 6, 10, QLatin1Char('0'))});
            // Three lines per receipt with keys (s - 1) * 3 + c, so receipt 1 owns 1..3 and
            // receipt 2 owns 4..6; the three amounts of 108.5 add up to the receipt's 325.5.
            for (int c = 1; c <= 3; ++c)
                db.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,chargeitemid,startdate,enddate,"
                                       "qty,price,amt)values(?,?,?,'2024-01-01','2024-03-31',1,108.5,108.5)"),
                        {(s - 1) * 3 + c, s, c});
            // All source rows share one phone but have distinct keys, so none is dropped as a
            // repeat.
            world->receipts << SmsSourceRow{s, QStringLiteral("13800138000")};
        }
        tx.commit();
        SystemSettings settings;
        // Template 0 is the whole message and template 1 the text of each receipt line; the other
        // four slots stay empty. RawReceiptMessages reads both back through CurrentSettings.
        settings.smsTemplets = {QStringLiteral("<业主姓名>您好，您已交费<总金额>元：<收费明细>。单号<单据编号>"),
                                QStringLiteral("<收费名称><金额>元"), {}, {}, {}, {}};
        ReplaceSettings(settings);
        OperatorInfo op;
        op.name = QStringLiteral("值班员");
        PublishOperator(op);
        return world;
    }();
    return *w;
}

// Gives no condition for the 全部 case; otherwise it builds a LIKE on the keyword over the query's
// keyword columns, ANDed with the 今日 period.
SqlCondition QueryCondition(bool todayWithKeyword)
{
    if (!todayWithKeyword)
        return {};
    return AndConditions(LikeAnyOf(SmsKeywordColumns(), kKeyword), SmsPeriodCondition(QStringLiteral("今日")));
}

void QueryPage(benchmark::State &state)
{
    World();
    const SqlCondition condition = QueryCondition(state.range(0) == 1);
    int rows = 0;
    for (auto _ : state) {
        // A fresh table on each iteration, so every pass loads the page anew instead of reusing
        // one already held.
        MemTable t;
        const QueryCounts c = OpenPagedQuery(t, kQueryPage, SmsQuerySelect(), 1, condition);
        rows = t.rowCount();
        benchmark::DoNotOptimize(c.recordCount);
    }
    // The rows reported are those of the last iteration's page.
    state.counters["rows"] = rows;
}
BENCHMARK(QueryPage)->Arg(0)->Arg(1)->ArgName("today_keyword")->Unit(benchmark::kMillisecond);

// The same statements (count, keys of the page, rows of the keys; checked)
// straight through the C API on a kept connection, prepared once, in one
// read transaction, every value of the page kept as the layer keeps it
// (RawPagedRead).
void QueryPage_SqliteC(benchmark::State &state)
{
    RawConnection raw(World().fx.dataPath());
    const SqlCondition condition = QueryCondition(state.range(0) == 1);
    const PagedSelect select = SmsQuerySelect();
    // The program's statements are recorded from one page load on its own connection and compared
    // with those the raw read issues; on a mismatch the case returns before any timing.
    const QStringList program = ProgramStatements([&](SqlConnection &conn) {
        MemTable t;
        OpenPagedQuery(conn, t, kQueryPage, select, 1, condition);
    });
    RawPagedRead read(raw, select, condition, RawKeyStep{});
    if (!RequireSameStatements(state, program, RawStatements(raw, [&] { read.run(); })))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(read.run());
    // The rows here are the keys the last run fetched for the page, comparable with QueryPage's
    // count.
    state.counters["rows"] = double(read.keys().size());
}
BENCHMARK(QueryPage_SqliteC)->Arg(0)->Arg(1)->ArgName("today_keyword")->Unit(benchmark::kMillisecond);

// Building the 1,000 receipt messages (template, lines, origin columns).
void BuildReceiptMessages(benchmark::State &state)
{
    const QList<SmsSourceRow> rows = World().receipts;
    CountedLoop counted(state);
    for (auto _ : state) {
        // Every iteration must yield one message per receipt; any fewer marks the run as failed.
        const QList<BatchSms> built = BuildBatchSms(3, rows);
        if (built.size() != kReceipts)
            state.SkipWithError("messages missing");
    }
    // kIsIterationInvariantRate multiplies 1,000 by the iterations and divides by the elapsed
    // time, and kInvert turns that into seconds per message: 3 iterations in 0.6 s give 5,000 per
    // second, shown as 0.0002 s.
    state.counters["s_per_message"] =
        benchmark::Counter(double(kReceipts), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BuildReceiptMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

// A value as a message writes it: a number with up to 15 significant digits
// and no trailing zeros, a date without a midnight time, null as nothing.
std::string MessageText(sqlite3_stmt *st, int col)
{
    // Integers print as they are; any type other than integer, float or text, blob included,
    // yields an empty string.
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, col);
        // whole counts the digits before the point (1 for magnitudes below 1), so the digits after
        // it fill up to 15 significant ones: for 325.5, log10 is about 2.51, whole is 3 and the
        // precision 12, which prints 325.500000000000 before trimming.
        const int whole = std::fabs(d) < 1 ? 1 : int(std::floor(std::log10(std::fabs(d)))) + 1;
        char text[64];
        // The precision never drops below zero: 1e20 has whole 21 and prints with no point, so the
        // trimming below is skipped.
        std::snprintf(text, sizeof text, "%.*f", std::max(0, 15 - whole), d);
        std::string out = text;
        // Trailing zeros and then a bare point are dropped only when a point is present:
        // 325.500000000000 becomes 325.5, and 2.000000000000 becomes 2.
        if (out.find('.') != std::string::npos) {
            while (out.back() == '0')
                out.pop_back();
            if (out.back() == '.')
                out.pop_back();
        }
        // -0.0 prints as -0.00000000000000, trims to -0, and is reported as 0.
        return out == "-0" ? "0" : out;
    }
    case SQLITE_TEXT: {
        std::string out(reinterpret_cast<const char *>(sqlite3_column_text(st, col)), size_t(sqlite3_column_bytes(st, col)));
        // A text of more than 10 bytes that ends in a midnight time keeps only its first 10:
        // 2024-03-05 00:00:00 becomes 2024-03-05, while other times stay whole.
        if (out.size() > 10 && out.compare(out.size() - 9, 9, " 00:00:00") == 0)
            out.resize(10);
        return out;
    }
    default: return {};
    }
}

// A template cut into its pieces once: texts, and the placeholders as the
// result column whose value they take (-1: the receipt's lines).
class MessagePieces {
public:
    // Each pass finds the earliest placeholder left in rest, emits the literal text before it
    // (possibly empty) marked -2, then a slot for the placeholder, and goes on after it. The first
    // template splits into empty text, owner name, 您好，您已交费, total, 元：, lines, 。单号 and bill code,
    // with no trailing piece because rest is empty by then.
    MessagePieces(const QString &tmpl, sqlite3_stmt *st, const std::vector<std::pair<QString, QString>> &columns)
    {
        QString rest = tmpl;
        while (!rest.isEmpty()) {
            qsizetype at = -1, length = 0;
            int column = -2;
            for (const auto &[placeholder, name] : columns) {
                const qsizetype found = rest.indexOf(placeholder);
                // The strict < keeps the earlier entry of columns when two placeholders start at
                // the same place.
                if (found >= 0 && (at < 0 || found < at)) {
                    at = found;
                    length = placeholder.size();
                    // An empty column name marks the lines slot (-1); a name the statement lacks
                    // gives -2, so fill writes that slot's empty text and the placeholder
                    // vanishes.
                    column = name.isEmpty() ? -1 : ColumnOf(st, name);
                }
            }
            pieces_.push_back({rest.left(at < 0 ? rest.size() : at).toStdString(), -2});
            if (at < 0)
                break;
            pieces_.push_back({{}, column});
            rest = rest.mid(at + length);
        }
    }
    // Searches the prepared statement's result-column names for an exact match and returns -2 when
    // there is none, the same marker the literal pieces carry.
    static int ColumnOf(sqlite3_stmt *st, const QString &name)
    {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            if (name == QLatin1String(sqlite3_column_name(st, c)))
                return c;
        return -2;
    }
    // The message of the row `st` stands on, `lines` in the lines' place.
    void fill(std::string &out, sqlite3_stmt *st, const std::string &lines) const
    {
        // Appends to out rather than replacing it, so the caller can build all the lines one after
        // another into one string.
        for (const auto &[text, column] : pieces_)
            out += column == -1 ? lines : column >= 0 ? MessageText(st, column) : text;
    }

private:
    std::vector<std::pair<std::string, int>> pieces_;
};

// The same messages straight through the C API: from the last source row to
// the first (a key equal to the one before skipped, a phone that is no
// mobile number left out), the receipt's row of the receipt view and its
// lines of the line view, each statement prepared once on a kept connection
// and every value of both kept as the layer keeps them (RawColumns, freed
// with the next receipt); the message written from the templates' pieces in
// plain C++ (the placeholders this run's templates use).
class RawReceiptMessages {
public:
    // One message as the raw builder produces it; the check compares it in order with the
    // program's BatchSms on content, billCode, position and referId.
    struct Message {
        int position;
        qint64 sendQty, referId;
        std::string sendDate, houseNo, houseName, linkman, phone, content, billCode;
    };

    explicit RawReceiptMessages(RawConnection &raw)
        : receipt_(raw.statement(("select " + gSaleViewFields + " from " + gSaleViewFrom +
                                  " where a.saleid=? order by a.saleid desc")
                                     .toUtf8())),
          lines_(raw.statement(("select " + gSaleDetailViewFields + " from " + gSaleDetailViewFrom +
                                " where a.saleid=? order by b.tablecode asc,a.saledetailid asc")
                                   .toUtf8())),
          message_(CurrentSettings().smsTemplets.value(0), receipt_,
                   {{QStringLiteral("<业主姓名>"), QStringLiteral("by_housename")},
                    {QStringLiteral("<总金额>"), QStringLiteral("totalamt")},
                    {QStringLiteral("<单据编号>"), QStringLiteral("billcode")},
                    {QStringLiteral("<收费明细>"), QString()}}),
          line_(CurrentSettings().smsTemplets.value(1), lines_,
                {{QStringLiteral("<收费名称>"), QStringLiteral("by_chargeitemname")},
                 {QStringLiteral("<金额>"), QStringLiteral("amt")}})
    {
        // The indices of the receipt-view columns copied into each Message, in the order that run
        // reads copied_[0] to copied_[6].
        const char *copied[] = {"dj_smsqty", "dj_smsdate", "by_houseno", "by_housename", "linkman", "billcode", "saleid"};
        for (int i = 0; i < 7; ++i)
            copied_[i] = MessagePieces::ColumnOf(receipt_, QString::fromLatin1(copied[i]));
    }

    // Returns a reference to out_, which the next call clears and refills.
    const std::vector<Message> &run(const QList<SmsSourceRow> &rows)
    {
        out_.clear();
        // previous starts at 0, so a first visited key of 0 would also count as a repeat.
        qint64 previous = 0;
        for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
            // exchange returns the prior key and stores this one, so only a key equal to the one
            // just visited counts as a repeat; a repeat gets an empty mobile and is skipped.
            const bool repeated = row->key == std::exchange(previous, row->key);
            const QString mobile = repeated ? QString() : NormalizeMobileNumber(row->phone);
            if (mobile.isEmpty())
                continue;
            sqlite3_reset(receipt_);
            sqlite3_bind_int64(receipt_, 1, row->key);
            // A receipt missing from the view is skipped after its statement is reset, so it
            // produces no message.
            if (sqlite3_step(receipt_) != SQLITE_ROW) {
                sqlite3_reset(receipt_);
                continue;
            }
            // The previous receipt's kept values are freed here, since each receipt's rows are
            // kept only until the next receipt.
            origin_.clear();
            origin_.keepRow(receipt_);
            std::string lines;
            lineRows_.clear();
            sqlite3_reset(lines_);
            sqlite3_bind_int64(lines_, 1, row->key);
            while (sqlite3_step(lines_) == SQLITE_ROW) {
                lineRows_.keepRow(lines_);
                // Lines are joined with 、 between them and none before the first; the line
                // template gets an empty string for any lines slot of its own.
                if (!lines.empty())
                    lines += "、";
                line_.fill(lines, lines_, {});
            }
            sqlite3_reset(lines_);
            Message m;
            // Position counts from the list's front: with two rows, the first one visited,
            // rows[1], has crend - row = 2 and so position 1.
            m.position = int(rows.crend() - row) - 1;
            // The content and the copied columns all come from the receipt row still current in
            // receipt_, so they must be read before the stepping below moves it on.
            message_.fill(m.content, receipt_, lines);
            m.sendQty = sqlite3_column_int64(receipt_, copied_[0]);
            m.sendDate = MessageText(receipt_, copied_[1]);
            m.houseNo = MessageText(receipt_, copied_[2]);
            m.houseName = MessageText(receipt_, copied_[3]);
            m.linkman = MessageText(receipt_, copied_[4]);
            m.billCode = MessageText(receipt_, copied_[5]);
            m.referId = sqlite3_column_int64(receipt_, copied_[6]);
            m.phone = mobile.toStdString();
            // Any further rows of the receipt view are stepped through and kept as well before the
            // reset.
            while (sqlite3_step(receipt_) == SQLITE_ROW)
                origin_.keepRow(receipt_);
            sqlite3_reset(receipt_);
            // Messages come out in reverse list order, last receipt first.
            out_.push_back(std::move(m));
        }
        return out_;
    }

private:
    sqlite3_stmt *receipt_, *lines_;
    MessagePieces message_, line_;
    int copied_[7] = {};
    std::vector<Message> out_;
    RawColumns origin_, lineRows_;
};

void BuildReceiptMessages_SqliteC(benchmark::State &state)
{
    const QList<SmsSourceRow> rows = World().receipts;
    RawConnection raw(World().fx.dataPath());
    RawReceiptMessages messages(raw);
    // Only the first two source rows feed the statement check and the content check; the timed
    // loop then runs all 1,000.
    const QList<SmsSourceRow> two = rows.mid(0, 2);
    if (!CheckSameStatements(
            state, [&] { BuildBatchSms(3, two); }, raw.handle(), [&] { messages.run(two); }))
        return;
    // the same messages as the program's
    const QList<BatchSms> built = BuildBatchSms(3, two);
    const std::vector<RawReceiptMessages::Message> &mine = messages.run(two);
    // An empty result never counts as the same, so a run that builds nothing fails the check.
    bool same = mine.size() == size_t(built.size()) && !mine.empty();
    for (size_t i = 0; same && i < mine.size(); ++i) {
        const BatchSms &b = built[qsizetype(i)];
        same = b.content.toStdString() == mine[i].content && b.billCode.toStdString() == mine[i].billCode &&
               b.position == mine[i].position && b.referId == mine[i].referId;
    }
    if (!same) {
        state.SkipWithError("the messages differ from the program's");
        return;
    }
    {
        CountedLoop counted(state);
        for (auto _ : state) {
            if (messages.run(rows).size() != size_t(kReceipts))
                state.SkipWithError("messages missing");
        }
    }
    state.counters["s_per_message"] =
        benchmark::Counter(double(kReceipts), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BuildReceiptMessages_SqliteC)->Unit(benchmark::kMillisecond)->Iterations(3);

// Turns the program's built messages into queueing input with one shared creation time, kind 3 and
// the built referId.
QList<NewSms> ThousandMessages()
{
    const QList<BatchSms> built = BuildBatchSms(3, World().receipts);
    QList<NewSms> out;
    const QString now = NowText();
    for (const BatchSms &m : built)
        out << NewSms{now, m.content, m.phone, m.linkman, m.billCode, 3, m.referId};
    return out;
}

// Queueing the 1,000 in one transaction, each repetition (of a fixed
// number of iterations) on a copy of the database of its own.
constexpr int kQueueings = 5;

void QueueThousand(benchmark::State &state)
{
    const QList<NewSms> messages = ThousandMessages();
    const OperatorSnapshot op = CurrentOperator();
    // One copy per repetition: its five iterations each queue the same 1,000 messages onto it, so
    // each later iteration works on a table 1,000 rows larger.
    FreshCopy copy(World().fx.dataPath());
    for (auto _ : state) {
        // An empty return counts as success; anything else marks the run as failed.
        if (!QueueSmsMessages(messages, op, QStringLiteral("S_10003")).isEmpty())
            state.SkipWithError("queueing failed");
    }
}
BENCHMARK(QueueThousand)->Unit(benchmark::kMillisecond)->Iterations(kQueueings);

// The same statements (checked) on a kept connection, prepared once.
class RawQueueing {
public:
    // texts_ holds each message's six strings already encoded, in bind order opname, createdate,
    // content, mobile, linkman, billcode, so the SQLITE_STATIC binds point at buffers that outlive
    // every step; messages_ is held by reference and must outlive the object.
    RawQueueing(RawConnection &raw, const QList<NewSms> &messages, const OperatorSnapshot &op)
        : raw_(raw), messages_(messages),
          key_(raw.statement("insert into xt_tablekey(tablename,maxkey) values(?,1) "
                             "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey")),
          insert_(raw.statement("insert into sm_sms(opname,createdate,billstate,sendtimes,billtype,content,mobile,"
                                "linkman,billcode,referbilltype,referbillid,smsid)values(?,?,0,0,0,?,?,?,?,?,?,?)"))
    {
        for (const NewSms &m : messages)
            texts_.push_back({op.name.toUtf8(), m.createDate.toUtf8(), m.content.toUtf8(), m.mobile.toUtf8(),
                              m.linkman.toUtf8(), m.billCode.toUtf8()});
    }
    void run()
    {
        // One immediate write transaction around all the inserts of a run.
        raw_.exec("BEGIN IMMEDIATE");
        for (size_t i = 0; i < texts_.size(); ++i) {
            // The upsert raises sm_sms's maxkey and returns it: on a fresh copy the first key is
            // 200,001, and one run of 1,000 ends at 201,000.
            sqlite3_reset(key_);
            sqlite3_bind_text(key_, 1, "sm_sms", -1, SQLITE_STATIC);
            sqlite3_step(key_);
            const sqlite3_int64 id = sqlite3_column_int64(key_, 0);
            sqlite3_reset(key_);
            const auto &t = texts_[i];
            sqlite3_reset(insert_);
            for (int c = 0; c < 6; ++c)
                sqlite3_bind_text(insert_, c + 1, t[size_t(c)].constData(), int(t[size_t(c)].size()), SQLITE_STATIC);
            const NewSms &m = messages_[qsizetype(i)];
            sqlite3_bind_int(insert_, 7, m.kind);
            // referbillid takes the new key itself for kind 4 and the message's referId otherwise;
            // ThousandMessages always uses kind 3.
            sqlite3_bind_int64(insert_, 8, m.kind == 4 ? id : m.referId);
            // The same key becomes the row's smsid.
            sqlite3_bind_int64(insert_, 9, id);
            sqlite3_step(insert_);
            sqlite3_reset(insert_);
        }
        raw_.exec("COMMIT");
    }

private:
    RawConnection &raw_;
    const QList<NewSms> &messages_;
    sqlite3_stmt *key_, *insert_;
    std::vector<std::array<QByteArray, 6>> texts_;
};

void QueueThousand_SqliteC(benchmark::State &state)
{
    const QList<NewSms> messages = ThousandMessages();
    const OperatorSnapshot op = CurrentOperator();
    // the check on a copy of its own, the timing on another
    {
        // The braces close the check's connection and copy before the timed copy is made, so the
        // two rows each side queued there never reach the timing.
        FreshCopy check(World().fx.dataPath());
        RawConnection raw(check.dataPath());
        const QList<NewSms> two = messages.mid(0, 2);
        RawQueueing queueing(raw, two, op);
        if (!CheckSameStatements(
                state, [&] { QueueSmsMessages(two, op, QStringLiteral("S_10003")); }, raw.handle(),
                [&] { queueing.run(); }))
            return;
    }
    FreshCopy copy(World().fx.dataPath());
    RawConnection raw(copy.dataPath());
    // The timed connection runs with foreign-key checks and synchronous FULL, so each COMMIT waits
    // for the sync to disk; the check's connection above sets neither.
    raw.exec("PRAGMA foreign_keys=ON;PRAGMA synchronous=FULL");
    RawQueueing queueing(raw, messages, op);
    for (auto _ : state)
        queueing.run();
}
// Five iterations on one copy, so the keys handed out reach 205,000 by the last one.
BENCHMARK(QueueThousand_SqliteC)->Unit(benchmark::kMillisecond)->Iterations(kQueueings);

} // namespace
