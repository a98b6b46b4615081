#pragma once
// A clipboard's source that counts how often its text is fetched (on a
// desktop each fetch is a round trip to the program that copied it), and
// that answers only the first fetch when made `once` (an owner that serves
// one request and goes). It offers the one format text/plain; asking for
// its formats (hasText()) fetches nothing.
#include <QMimeData>
#include <QStringList>
#include <QVariant>

class CountedTextSource : public QMimeData {
public:
    CountedTextSource(QString text, bool once, int *reads) : text_(std::move(text)), once_(once), reads_(reads) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString &format) const override { return format == QStringLiteral("text/plain"); }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        if (format != QStringLiteral("text/plain"))
            return {};
        ++*reads_;
        if (once_ && *reads_ > 1)
            return {};
        return text_;
    }

private:
    QString text_;
    bool once_;
    int *reads_;
};
