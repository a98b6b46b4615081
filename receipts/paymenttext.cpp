/*
 * Builds the plain-text payment notice from the entry's header values and its lines table, adding
 * up the line amounts while it goes. The text is gathered as a list of lines in order: rulers, the
 * payee block, the house block, one detail line per table row inside braces, then the closing
 * sections. The list is joined with CR LF at the end.
 */
#include "receipts/paymenttext.h"

#include "charging/chargeitemnames.h"
#include "charging/rounding.h"
#include "core/db/memtable.h"

#include <QStringList>

PaymentNotice BuildPaymentText(const PaymentNoticeValues &v, const MemTable &lines)
{
    const QString dashes(50, u'-');
    const QString stars(50, u'*');
    const QString yuan = QStringLiteral("￥");
    PaymentNotice notice;
    QStringList out{dashes,
                    stars,
                    QStringLiteral("【收款单位】:") + v.companyName,
                    QStringLiteral("【收款人姓名】:") + v.cashier,
                    QStringLiteral("【收款人电话】:") + v.companyPhone,
                    QStringLiteral("【收款人地址】:") + v.companyAddress,
                    stars,
                    QStringLiteral("【门牌号】：") + v.houseNo,
                    QStringLiteral("【业主姓名】：") + v.owner,
                    QStringLiteral("【联系人】：") + v.linkman,
                    QStringLiteral("【电话】：") + v.phone,
                    stars,
                    QStringLiteral("【收款明细】："),
                    QStringLiteral("{")};
    // An inactive table gives no detail lines and a total of 0, but the braces are still printed.
    const int rows = lines.isActive() ? lines.rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        // amt is read through its text, so a null or non-numeric cell adds 0; a cell "300" adds
        // 300 and prints "300.00".
        const double amt = lines.value(row, u"amt").toString().toDouble();
        notice.total += amt;
        const QVariant cycle = lines.value(row, u"by_cycleflag");
        // A null cycle flag leaves the cycle name empty, so the quantity is followed directly by
        // the space and the amount.
        const QString cycleName = cycle.isNull() ? QString() : NameOfCode(gCycleFlagNames, cycle.toInt());
        out << QStringLiteral("      #%1、").arg(row + 1) + lines.value(row, u"by_chargeitemname").toString()
                   + QStringLiteral(" X ") + lines.value(row, u"qty").toString() + cycleName + u' ' + yuan
                   + AmountTextTwoDecimals(amt) + u';';
    }
    out << QStringLiteral("}");
    // The closing sections, each followed by an empty line.
    const QStringList sections{QStringLiteral("【收款金额】：") + yuan + AmountTextTwoDecimals(notice.total),
                               QStringLiteral("【收款方式】：") + v.payKind,
                               QStringLiteral("【收费区间】：") + v.section, QStringLiteral("【备注】：") + v.remark};
    // Each section gets its own star ruler before it, with an empty line above and below the
    // section text.
    for (const QString &section : sections)
        out << stars << QString() << section << QString();
    out << stars << dashes;
    notice.text = out.join(QStringLiteral("\r\n"));
    return notice;
}
