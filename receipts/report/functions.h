#pragma once
#include "receipts/report/value.h"

#include <QStringList>
#include <functional>

namespace report {

// A function templates may call, as the designer lists it (declaration,
// category, description). Names are matched case-insensitively.
struct ReportFunction {
    QString name;
    QString declaration;
    QString category;
    QString description;
    std::function<Value(const QList<Value> &args, QStringList &warnings)> call;
};

class ReportFunctions {
public:
    void add(ReportFunction f);
    const ReportFunction *find(const QString &name) const;
    const QList<ReportFunction> &all() const { return functions_; }

private:
    QList<ReportFunction> functions_;
};

// Argument conversion for functions taking numbers: a number passes as is, a
// text goes through a number parse ("" and null give 0); an unparsable text
// gives 0 and a warning.
double numberArgument(const Value &v, QStringList &warnings);
QString textArgument(const Value &v);

} // namespace report
