/*
 * Builds the table of functions receipt templates may call. Each entry has a name, a declaration,
 * two captions, and a lambda that turns the argument values into a text value.
 */
#include "receipts/reportfunctions.h"

#include "charging/capitals.h"

#include <cmath>

using report::Value;

const report::ReportFunctions &ReceiptReportFunctions()
{
    // The static local is built on the first call, with the language's guarantee of one
    // initialization, and is returned by reference after that.
    static const report::ReportFunctions table = [] {
        report::ReportFunctions f;
        f.add({QStringLiteral("AmtToCN"), QStringLiteral("function AmtToCN(dAmt: Double): String;"),
               QStringLiteral("小写金额转大写"), QStringLiteral("小写金额转大写的函数"),
               [](const QList<Value> &a, QStringList &w) {
                   return Value::text(AmountToChineseCapitals(a.isEmpty() ? 0 : report::numberArgument(a[0], w)));
               }});
        f.add({QStringLiteral("NumToCN"), QStringLiteral("function NumToCN(sTmp: String): String;"),
               QStringLiteral("数字转大写"), QStringLiteral("数字转大写的函数"),
               [](const QList<Value> &a, QStringList &) {
                   return Value::text(DigitToChineseCapital(a.isEmpty() ? QString() : report::textArgument(a[0])));
               }});
        f.add({QStringLiteral("AmtToNum"), QStringLiteral("function AmtToNum(iFlag: Integer,dMoney: Double): String;"),
               QStringLiteral("金额转数字"), QStringLiteral("金额转数字的函数"),
               [](const QList<Value> &a, QStringList &w) {
                   // Missing arguments read as 0; numberArgument may add warnings to w.
                   const double pos = a.size() > 0 ? report::numberArgument(a[0], w) : 0;
                   const double amt = a.size() > 1 ? report::numberArgument(a[1], w) : 0;
                   // A non-finite position, or one beyond ±1000, gives an empty text. Other
                   // positions are truncated toward zero, so 2.9 asks for column 2 and -1.5 for
                   // column -1.
                   if (!std::isfinite(pos) || std::fabs(pos) > 1000)
                       return Value::text(QString());
                   return Value::text(AmountDigitAt(int(std::trunc(pos)), amt));
               }});
        return f;
    }();
    return table;
}
