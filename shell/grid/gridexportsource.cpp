#include "shell/grid/gridexportsource.h"

#include <QDateTime>

GridExportSource::GridExportSource(const GridModel &model, QString title, const std::vector<int> *subset,
                                   bool withFooter)
    : model_(model), title_(std::move(title)), arrangement_(model.arrange(subset))
{
    if (model_.isGrouped()) {
        const bool footers = model_.hasGroupFooters();
        for (size_t g = 0; g < arrangement_.groups.size(); ++g) {
            const GridGroup &group = arrangement_.groups[g];
            rows_.push_back({ExportRowKind::Group, int(g), -1});
            for (int i = 0; i < group.count; ++i)
                rows_.push_back({ExportRowKind::Data, int(g), arrangement_.rows[size_t(group.first + i)]});
            if (footers)
                rows_.push_back({ExportRowKind::GroupFooter, int(g), -1});
        }
    } else {
        rows_.reserve(arrangement_.rows.size() + 1);
        for (int r : arrangement_.rows)
            rows_.push_back({ExportRowKind::Data, -1, r});
    }
    if (withFooter && !model_.footerSummaries().isEmpty())
        rows_.push_back({ExportRowKind::Footer, -1, -1});
}

ExportColumn GridExportSource::column(int c) const
{
    const GridColumn &col = model_.columns().at(c);
    ExportColumn e;
    e.caption = col.caption;
    e.widthPx = col.width;
    e.numberFormat = IsNumericColumn(col) ? col.displayFormat : QString();
    e.align = IsNumericColumn(col) ? ExportAlign::Right
              : col.kind == EditorKind::CheckBox ? ExportAlign::Center
                                                 : ExportAlign::Left;
    return e;
}

QVariant GridExportSource::sourceValue(const Row &row, int column) const
{
    const int sc = model_.sourceColumnOf(column);
    if (sc < 0 || !model_.sourceModel())
        return {};
    return model_.sourceModel()->index(row.sourceRow, sc).data(Qt::EditRole);
}

QVariant GridExportSource::summaryValue(const QVector<SummaryItem> &items, const QVector<QVariant> &values,
                                        int column, bool groupFooter) const
{
    for (int i = 0; i < items.size(); ++i) {
        const SummaryItem &item = items.at(i);
        if (item.column != column || (groupFooter && item.position != SummaryPosition::GroupFooter))
            continue;
        if (!item.fixedText.isEmpty())
            return item.fixedText;
        return values.value(i);
    }
    return {};
}

QVariant GridExportSource::value(int r, int c) const
{
    const Row &row = rows_[size_t(r)];
    switch (row.kind) {
    case ExportRowKind::Data: {
        const GridColumn &col = model_.columns().at(c);
        const QVariant v = sourceValue(row, c);
        // Numbers stay numbers and dates dates (a date column without its
        // time); codes with names and check marks are written as the grid
        // shows them.
        if (IsNumericValue(v) && col.kind != EditorKind::ImageCombo && col.kind != EditorKind::CheckBox)
            return v;
        if (IsExportDate(v))
            return col.kind == EditorKind::Date && v.typeId() == QMetaType::QDateTime ? QVariant(v.toDateTime().date()) : v;
        const QString text = displayText(r, c);
        if (text.isEmpty())
            return {};
        // A text column that holds stored dates and times shows them as
        // written; they go out as date cells with the time the grid shows.
        if (col.kind == EditorKind::Text && v.typeId() == QMetaType::QString) {
            const QVariant date = ExportDateOfText(text);
            if (date.isValid())
                return date;
        }
        return text;
    }
    case ExportRowKind::Group:
        return c == 0 ? QVariant(model_.groupRowText(arrangement_.groups[size_t(row.group)])) : QVariant();
    case ExportRowKind::GroupFooter:
        return summaryValue(model_.groupSummaries(), arrangement_.groups[size_t(row.group)].summaries, c, true);
    case ExportRowKind::Footer:
        return summaryValue(model_.footerSummaries(), arrangement_.totals, c, false);
    }
    return {};
}

QString GridExportSource::displayText(int r, int c) const
{
    const Row &row = rows_[size_t(r)];
    switch (row.kind) {
    case ExportRowKind::Data: {
        const GridColumn &col = model_.columns().at(c);
        const QVariant v = sourceValue(row, c);
        if (col.kind == EditorKind::CheckBox)
            return v.toDouble() != 0 || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("√")
                       : QString();
        return CellDisplayText(col, v);
    }
    case ExportRowKind::Group:
        return c == 0 ? model_.groupRowText(arrangement_.groups[size_t(row.group)]) : QString();
    case ExportRowKind::GroupFooter: {
        const GridGroup &g = arrangement_.groups[size_t(row.group)];
        return model_.groupFooterText(g, c);
    }
    case ExportRowKind::Footer:
        return ColumnSummaryText(model_.footerSummaries(), arrangement_.totals, c, false);
    }
    return {};
}
