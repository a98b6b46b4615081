#pragma once
#include <QList>
#include <QString>

namespace report {

// A value as templates see it: the cell of a dataset or the result of an
// expression.
struct Value {
    enum Type { Null, Bool, Int, Real, Text } type = Null;
    qint64 i = 0;
    double d = 0;
    QString s;

    static Value null() { return {}; }
    static Value boolean(bool b) { Value v; v.type = Bool; v.i = b; return v; }
    static Value integer(qint64 n) { Value v; v.type = Int; v.i = n; return v; }
    static Value real(double x) { Value v; v.type = Real; v.d = x; return v; }
    static Value text(const QString &t) { Value v; v.type = Text; v.s = t; return v; }

    bool isNull() const { return type == Null; }
    bool isNumber() const { return type == Int || type == Real || type == Bool; }
    double number() const { return type == Real ? d : double(i); }
    bool operator==(const Value &o) const = default;
};

enum class FieldKind { Text, Integer, Real, Date, DateTime, Boolean };

// A read-only snapshot of one dataset: the columns in order with their kinds
// and the rows. Fields are known even when there are no rows.
struct ReportDataset {
    QString name;
    QList<QString> fields;
    QList<FieldKind> kinds;
    QList<QList<Value>> rows;

    int fieldIndex(const QString &field) const { return int(fields.indexOf(field)); }
};

struct DataSources {
    QList<ReportDataset> datasets;
    // Case-insensitive by name; -1 when absent.
    int indexOf(const QString &name) const
    {
        for (int i = 0; i < datasets.size(); ++i)
            if (datasets[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

} // namespace report
