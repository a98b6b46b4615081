#include "core/db/housesearch.h"

const QStringList &HouseSearchIndexColumns()
{
    static const QStringList columns = {QStringLiteral("tablecode"), QStringLiteral("name"),
                                        QStringLiteral("namecode"),  QStringLiteral("linkman"),
                                        QStringLiteral("phone"),     QStringLiteral("wxcode"),
                                        QStringLiteral("idcard"),    QStringLiteral("remark")};
    return columns;
}

SqlCondition HouseSearchCondition(const QStringList &columns, const QString &text, const QString &keyColumn)
{
    QStringList bare;
    for (const QString &c : columns) {
        const QString name = c.mid(c.lastIndexOf(u'.') + 1);
        if (!HouseSearchIndexColumns().contains(name, Qt::CaseInsensitive))
            return LikeAnyOf(columns, text);
        bare << name.toLower();
    }
    // The index serves texts of at least one trigram (counted in characters)
    // without wildcards; a typed % or _ keeps its meaning through the scan.
    // A long text (pasted by mistake) scans too: each of its trigrams would be
    // a term of the index query, which then takes minutes and finds nothing.
    constexpr qsizetype kLongestIndexedText = 256;
    if (bare.isEmpty() || text.toUcs4().size() < 3 || text.size() > kLongestIndexedText || text.contains(u'%')
        || text.contains(u'_'))
        return LikeAnyOf(columns, text);
    QStringList parts;
    QList<QVariant> params;
    const QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
    for (const QString &c : bare) {
        parts << QStringLiteral("select rowid from aa_house_fts where ") + c + QStringLiteral(" like ?");
        params << pattern;
    }
    return SqlCondition(QStringLiteral(" ") + keyColumn + QStringLiteral(" in (") + parts.join(QStringLiteral(" union ")) +
                            QStringLiteral(")"),
                        params);
}
