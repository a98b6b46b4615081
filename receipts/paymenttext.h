#pragma once
#include <QString>

class MemTable;

// The payment notice of the receipt being entered (导出收款信息到粘贴板): a
// plain text for a chat or a mail, built from what the entry shows, saved or
// not. Nothing here touches the database.

// The header values and the company information the notice names.
struct PaymentNoticeValues {
    QString companyName, cashier, companyPhone, companyAddress;
    QString houseNo, owner, linkman, phone;
    QString payKind, section, remark;
};

struct PaymentNotice {
    QString text;
    double total = 0; // the sum of the lines' amounts
};

// The notice: rulers of fifty "-" and "*", the payee, the house, one line
// per receipt line in table order ("      #1、物业费 X 3月 ￥300.00;"; the
// cycle name by by_cycleflag, none outside the cycle table), the amount
// received, payment kind, section and remark. Lines end in CR LF, the last
// one without. Amounts with two decimals, each line's amt read as its text.
PaymentNotice BuildPaymentText(const PaymentNoticeValues &values, const MemTable &lines);
