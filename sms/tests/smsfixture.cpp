/*
 * Shared fixtures for the SMS tests. SmsTest publishes an administrator operator, replaces the
 * settings with SMS switched on and six templates, puts the sender's global flags at rest and sets
 * the status texts; its destructor resets each of these, so one test's state does not reach the
 * next. Its helpers run SQL on the fixture's data connection and insert houses, charge items,
 * house charge items and queued messages, each taking its key from NextTableKey inside a
 * transaction of its own. Receipts go through the save engine as a ChangeSet instead, so tests see
 * what a real save writes. GatewayTest adds a fake gateway process whose rules file and request
 * log live in a temporary directory.
 */
#include "smsfixture.h"

#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "core/db/numbering.h"
#include "core/save/changeset.h"
#include "core/save/savechangeset.h"
#include "core/settings/runtimestate.h"

#include <QFile>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

// Mixes ASCII letters, a symbol and CJK characters; the constructor stores it as the SMS password.
const QString SmsTest::kPassword = QStringLiteral("Pw9!秘密x");

// db is opened on fx.data(); fx is declared before db in the class, so it is constructed first and
// its data exists when the connection opens.
SmsTest::SmsTest() : db(fx.data())
{
    OperatorInfo op;
    op.id = 1;
    op.name = QStringLiteral("值班员");
    op.administrator = true;
    // SaveReceipt and ModifyReceipt save in the name of CurrentOperator(), which is this
    // administrator unless a test publishes another.
    PublishOperator(op);
    SystemSettings s;
    s.smsEnabled = true;
    s.smsAccount = QStringLiteral("acct01");
    s.smsPassword = kPassword;
    s.smsSendType = 1;
    s.smsDefaultTemplet = 0;
    // Indexed 0 to 5; SmsTemplateByKind(i) returns entry i, and entry 1 is the line template that
    // <收费明细> repeats for each receipt line.
    s.smsTemplets = {QStringLiteral("<业主姓名>您好，您已交费<总金额>元：<收费明细>。单号<单据编号>"),
                     QStringLiteral("<收费名称><金额>"),
                     QStringLiteral("<业主姓名>您好，物业提醒"),
                     QStringLiteral("<业主姓名>您好，<收费名称>已到期"),
                     QStringLiteral("<业主姓名>您好，合同<合同截止>到期"),
                     QStringLiteral("<业主姓名>生日快乐")};
    // Replaces every field, unlike Settings() below, which edits the current settings.
    ReplaceSettings(s);
    // The sender's flags start at rest so that a test's RunSender or checks begin from a known
    // state.
    gSmsSenderState = 0;
    gSmsSenderStop = 0;
    ReplaceSmsStatus({QStringLiteral("短信功能已开启"), QStringLiteral("发送中"), QStringLiteral("未知")});
}

SmsTest::~SmsTest()
{
    SetQueueReceiptSmsHandler({});
    // A default SystemSettings leaves SMS off for whatever runs after this test.
    ReplaceSettings(SystemSettings{});
    PublishOperator({});
    gLoggedIn = false;
    gSmsSenderState = 0;
    gSmsSenderStop = 0;
    gSmsSenderStarted = false;
    ReplaceSmsStatus({});
}

void SmsTest::Settings(const std::function<void(SystemSettings &)> &change)
{
    UpdateSettings(change);
}

QVariant SmsTest::One(const QString &sql, const QList<QVariant> &params)
{
    return db.scalar(sql, params);
}

int SmsTest::Count(const QString &table, const QString &condition)
{
    // The condition is raw SQL appended after "where"; Count("sm_sms", "billstate=1") runs "select
    // count(*) from sm_sms where billstate=1", and the default "1=1" counts every row.
    return One(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where ") + condition).toInt();
}

void SmsTest::Exec(const QString &sql, const QList<QVariant> &params)
{
    db.exec(sql, params);
}

qint64 SmsTest::AddHouse(const QString &code, const QString &phone)
{
    // The key from NextTableKey and the insert are committed together by tx.commit().
    SqlTransaction tx(db);
    const qint64 id = NextTableKey(db, QStringLiteral("aa_house"));
    // Fixed values let the template tests predict each placeholder: rcvdate is stored with a
    // midnight time and is shown as the date alone, and yjamt 100.0 is shown as "100".
    db.exec(QStringLiteral(
                "insert into aa_house(houseid,tablecode,name,phone,linkman,wxcode,qq,housestatus_name,rcvdate,"
                "enterdate,htstartdate,htenddate,marea,units,floors,remark,yjamt,newchargedate,birthday)"
                "values(?,?,'王建国',?,'王小明','wx_wang','10001','已入住','2020-05-01 00:00:00','2020-06-01',"
                "'2023-01-01','2025-12-31',89.5,2,3,'南向',100.0,'2024-03-05','1980-07-15')"),
            {id, code, phone});
    tx.commit();
    return id;
}

qint64 SmsTest::AddChargeItem(const QString &code, const QString &name)
{
    SqlTransaction tx(db);
    const qint64 id = NextTableKey(db, QStringLiteral("aa_chargeitem"));
    db.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,chargeflag,cycleflag)values(?,?,?,0,1)"),
            {id, code, name});
    tx.commit();
    return id;
}

qint64 SmsTest::AddHouseChargeItem(qint64 houseId, qint64 chargeItemId)
{
    SqlTransaction tx(db);
    const qint64 id = NextTableKey(db, QStringLiteral("aa_housechargeitem"));
    // qty 15.5 is endqty 25.5 minus startqty 10, and amt 31.0 is 15.5 × 2.0; the templates show
    // them as 15.5, 25.5, 10, 31 and 2.
    db.exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,"
                           "startqty,endqty,qty,price,amt,remark)values(?,?,?,'2024-01-01','2024-03-31',10,25.5,15.5,"
                           "2.0,31.0,'按季')"),
            {id, houseId, chargeItemId});
    tx.commit();
    return id;
}

SaveReply SmsTest::SaveReceipt(qint64 houseId, const QString &phone, const QList<Line> &lines,
                               const QList<QPair<QString, QVariant>> &extraFields)
{
    // The receipt total is the sum of its line amounts: lines of 12.5, 100 and 0 give 112.5. cnamt
    // is fixed text and does not follow the total.
    double total = 0;
    for (const Line &l : lines)
        total += l.amt;
    ChangeSet cs;
    cs.kind = ChangeSetKind::Bill;
    cs.billFlag = BillFlag::Receipt;
    cs.write = MasterWrite::Insert;
    cs.table = QStringLiteral("ss_sale");
    const QList<QPair<QString, QVariant>> fields = {
        {"billdate", QDate(2024, 3, 5)}, {"houseid", houseId},       {"op_name", "值班员"},
        {"linkman", "王太太"},            {"phone", phone},            {"zg_name", "主管甲"},
        {"kj_name", "会计乙"},            {"skr_name", "收款丙"},      {"ywy_name", "业务丁"},
        {"department_name", "物业部"},    {"skfs_name", "现金"},       {"section_name", "上半年"},
        {"totalamt", total},             {"cnamt", "壹佰壹拾贰元伍角"},
    };
    // The fixed master fields come first, then the caller's extra fields.
    for (const auto &[column, value] : fields + extraFields)
        AddJsonPair(cs, column, value);
    // No key is set, so the reply's key and code identify the row that was saved.
    cs.keyColumn = QStringLiteral("saleid");
    cs.scheme = 4;

    MemTable detail;
    detail.setCachedUpdates(true);
    // Loads the ss_saledetail columns filtered on saleid=0; with cached updates on, the appended
    // rows stay pending in the table until AddDetailTableToChangeSet takes them.
    OpenQueryToMemTable(detail, kQueryAll, QStringLiteral("ss_saledetail"), QStringLiteral("*"),
                        QStringLiteral("saledetailid"), 0, QStringLiteral("saleid=0"));
    // One detail row per Line, with quantity 1 and price equal to the amount, and the same dates
    // as AddHouseChargeItem.
    for (const Line &l : lines) {
        detail.append();
        detail.setFieldValue(u"chargeitemid", l.chargeItemId);
        detail.setFieldValue(u"startdate", QStringLiteral("2024-01-01"));
        detail.setFieldValue(u"enddate", QStringLiteral("2024-03-31"));
        detail.setFieldValue(u"qty", 1);
        detail.setFieldValue(u"price", l.amt);
        detail.setFieldValue(u"amt", l.amt);
        detail.post();
    }
    AddDetailTableToChangeSet(detail, cs, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
    return SaveChangeSet(cs, CurrentOperator());
}

SaveReply SmsTest::ModifyReceipt(qint64 saleId, const QString &remark)
{
    ChangeSet cs;
    cs.kind = ChangeSetKind::Bill;
    cs.billFlag = BillFlag::Receipt;
    cs.write = MasterWrite::Update;
    cs.table = QStringLiteral("ss_sale");
    AddJsonPair(cs, QStringLiteral("m_remark"), remark);
    cs.keyColumn = QStringLiteral("saleid");
    cs.key = saleId;
    // An update carries the receipt's key and its bill code, read back from ss_sale; only m_remark
    // is sent as a changed field.
    cs.code = One(QStringLiteral("select billcode from ss_sale where saleid=?"), {saleId}).toString();
    cs.scheme = 4;
    return SaveChangeSet(cs, CurrentOperator());
}

// Writes the row directly as a new queued message (billstate 0, sendtimes 0); for kind 4
// referbillid is the row's own smsid, otherwise referId. Queue(m, c) therefore gives referbillid =
// smsid.
qint64 SmsTest::Queue(const QString &mobile, const QString &content, int kind, qint64 referId, const QString &billCode)
{
    SqlTransaction tx(db);
    const qint64 id = NextTableKey(db, QStringLiteral("sm_sms"));
    db.exec(QStringLiteral("insert into sm_sms(smsid,opname,createdate,billstate,sendtimes,billtype,content,mobile,"
                           "linkman,billcode,referbilltype,referbillid)values(?,'值班员','2024-03-05 10:00:00',0,0,0,?,?,"
                           "'王小明',?,?,?)"),
            {id, content, mobile, billCode, kind, kind == 4 ? id : referId});
    tx.commit();
    return id;
}

GatewayTest::GatewayTest()
{
    // The fake gets the rules path first and the log path second; rules.json exists only after
    // Rules() writes it.
    const QString log = dir_.filePath(QStringLiteral("requests.log"));
    server_ = std::make_unique<LocalServer>(QStringLiteral("sms/tests/servers/fake_gateway.py"),
                                            QStringList{dir_.filePath(QStringLiteral("rules.json")), log});
    // Points the gateway URL at the fake and keeps the other settings.
    Settings([this](SystemSettings &s) { s.smsGatewayUrl = server_->httpBase(); });
}

void GatewayTest::Rules(const QJsonObject &numbers, const QStringList &defaults, const QStringList &balance)
{
    // Shape the fake reads: "numbers" maps a number to its answers in turn, "default" answers the
    // other numbers, and "balance" answers balance requests.
    const QJsonObject rules{{QStringLiteral("numbers"), numbers},
                            {QStringLiteral("default"), QJsonArray::fromStringList(defaults)},
                            {QStringLiteral("balance"), QJsonArray::fromStringList(balance)}};
    // replaced whole, so that the fake never reads half a file
    const QString path = dir_.filePath(QStringLiteral("rules.json"));
    QFile f(path + QStringLiteral(".new"));
    // An ASSERT in a void helper returns from Rules only; the test goes on with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(rules).toJson());
    f.close();
    ASSERT_EQ(std::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), QFile::encodeName(path).constData()),
              0);
}

// Each log line is one JSON object. An empty kind returns every line; with no log file the list is
// empty; a line that is not a JSON object gives an empty object, which only the empty kind keeps.
QList<QJsonObject> GatewayTest::Requests(const QString &kind) const
{
    QList<QJsonObject> list;
    QFile f(dir_.filePath(QStringLiteral("requests.log")));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (kind.isEmpty() || o.value(QStringLiteral("kind")).toString() == kind)
                    list.append(o);
            }
    return list;
}
