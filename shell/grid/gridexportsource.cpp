#include "shell/grid/gridexportsource.h"

#include "core/db/memtablemodel.h"
#include "core/util/datetext.h"

#include <QDateTime>

GridExportSource::GridExportSource(const GridModel &model, QString title, const std::vector<int> *subset,
                                   bool withFooter)
    : title_(std::move(title)), columns_(model.columns()), footerItems_(model.footerSummaries()),
      groupItems_(model.isGrouped() ? model.groupSummaries() : QVector<SummaryItem>()),
      groupColumn_(model.isGrouped() ? model.groupColumn() : -1),
      // all rows: the order the grid keeps; some: arranged as the grid would
      arrangement_(subset ? model.arrange(subset) : model.arrangement())
{
    for (int c = 0; c < columns_.size(); ++c)
        sourceColumns_.append(model.sourceColumnOf(c));
    copyRows(model.sourceModel());
    planReads();
    if (groupColumn_ >= 0) {
        const bool footers = model.hasGroupFooters();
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
    if (withFooter && !footerItems_.isEmpty())
        rows_.push_back({ExportRowKind::Footer, -1, -1});
}

void GridExportSource::copyRows(const QAbstractItemModel *source)
{
    if (!source)
        return;
    if (const auto *tableModel = qobject_cast<const MemTableModel *>(source); tableModel && tableModel->table()) {
        table_ = *tableModel->table(); // shares the cells: nothing is copied unless the window changes its table
        if (table_.state() != MemTable::State::Browse)
            editRow_ = table_.recNo();
        return;
    }
    // Any other model: its edit values as they come, one column each.
    QList<MemField> fields;
    for (int c = 0; c < source->columnCount(); ++c)
        fields.append(MemField{QString::number(c), FieldKind::Text});
    table_.open(fields);
    table_.reserveRows(source->rowCount());
    for (int r = 0; r < source->rowCount(); ++r) {
        table_.appendLoadedNullRow();
        for (int c = 0; c < source->columnCount(); ++c)
            table_.setLoadedValue(c, source->index(r, c).data(Qt::EditRole));
    }
    table_.finishLoad();
}

// Which cells readCell takes straight from the table: those whose value()
// and displayText() follow from the stored value alone (numbers and check
// marks of numbers; texts, and in a text column the stored forms of dates;
// dates and date-times kept as texts). Value lists, pictures and anything
// else go the long way.
void GridExportSource::planReads()
{
    reads_.resize(size_t(columns_.size()));
    for (int c = 0; c < columns_.size(); ++c) {
        const GridColumn &col = columns_.at(c);
        const int sc = sourceColumns_.at(c);
        ColumnRead &read = reads_[size_t(c)];
        if (sc < 0 || sc >= table_.fieldCount() || col.kind == EditorKind::ImageCombo)
            continue;
        const FieldKind kind = table_.field(sc).kind;
        const QVariant first = firstValue(sc);
        if (col.kind == EditorKind::CheckBox) { // a check mark for a number other than 0
            if (!first.isValid() || (table_.isNumberColumn(sc) && kind != FieldKind::Date && kind != FieldKind::DateTime))
                read.read = Read::Check;
        } else if (!first.isValid()) { // every cell null
            read.read = Read::Number;
        } else if (kind == FieldKind::Date || kind == FieldKind::DateTime) {
            if (table_.isTextColumn(sc)) {
                read.read = kind == FieldKind::Date ? Read::Date : Read::DateTime;
                read.dateOnly = col.kind == EditorKind::Date;
            }
        } else if (table_.isNumberColumn(sc) && first.typeId() != QMetaType::Bool) { // a column holds one type
            read.read = Read::Number;
        } else if (table_.isTextColumn(sc) && col.kind != EditorKind::Image) {
            read.read = Read::Text;
            read.textDates = col.kind == EditorKind::Text;
        }
    }
}

// The first value of a column that is not null; invalid when there is none.
QVariant GridExportSource::firstValue(int tableColumn) const
{
    for (int r = 0; r < table_.rowCount(); ++r)
        if (!table_.cellIsNull(r, tableColumn))
            return table_.cell(r, tableColumn);
    return {};
}

ExportColumn GridExportSource::column(int c) const
{
    const GridColumn &col = columns_.at(c);
    ExportColumn e;
    e.caption = col.caption;
    e.widthPx = col.width;
    e.numberFormat = IsNumericColumn(col) ? col.displayFormat : QString();
    e.align = IsNumericColumn(col) ? ExportAlign::Right
              : col.kind == EditorKind::CheckBox ? ExportAlign::Center
                                                 : ExportAlign::Left;
    return e;
}

// The value the grid's model gives as its edit value.
QVariant GridExportSource::sourceValue(const Row &row, int column) const
{
    const int sc = sourceColumns_.value(column, -1);
    const int r = row.sourceRow;
    if (sc < 0 || sc >= table_.fieldCount() || r < 0 || r >= table_.rowCount())
        return {};
    const QVariant v = r == editRow_ ? table_.fieldValue(sc) : table_.cell(r, sc);
    if (!v.isValid())
        return v;
    switch (table_.field(sc).kind) {
    case FieldKind::Date: return table_.dateValue(r, sc);
    case FieldKind::DateTime: return table_.dateTimeValue(r, sc);
    default: return v;
    }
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
        const GridColumn &col = columns_.at(c);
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
        return c == 0 ? QVariant(displayText(r, 0)) : QVariant();
    case ExportRowKind::GroupFooter:
        return summaryValue(groupItems_, arrangement_.groups[size_t(row.group)].summaries, c, true);
    case ExportRowKind::Footer:
        return summaryValue(footerItems_, arrangement_.totals, c, false);
    }
    return {};
}

QString GridExportSource::displayText(int r, int c) const
{
    const Row &row = rows_[size_t(r)];
    switch (row.kind) {
    case ExportRowKind::Data: {
        const GridColumn &col = columns_.at(c);
        const QVariant v = sourceValue(row, c);
        if (col.kind == EditorKind::CheckBox)
            return v.toDouble() != 0 || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("√")
                       : QString();
        return CellDisplayText(col, v);
    }
    case ExportRowKind::Group:
        return c == 0 ? GroupRowText(columns_, groupColumn_, groupItems_, arrangement_.groups[size_t(row.group)])
                      : QString();
    case ExportRowKind::GroupFooter:
        return ColumnSummaryText(groupItems_, arrangement_.groups[size_t(row.group)].summaries, c, true);
    case ExportRowKind::Footer:
        return ColumnSummaryText(footerItems_, arrangement_.totals, c, false);
    }
    return {};
}

// What a text of a date column, or a text in a text column, stands for as a
// date: worked out once per text of the column.
const GridExportSource::ColumnRead &GridExportSource::dateKindOf(int column, int tableColumn, quint32 id) const
{
    const ColumnRead &read = reads_[size_t(column)];
    if (read.kinds.empty()) {
        read.kinds.assign(table_.textIdLimit(tableColumn), 0);
        read.days.assign(read.kinds.size(), 0);
    }
    if (read.kinds[id] != 0)
        return read;
    const QString text = table_.textOfId(tableColumn, id);
    QVariant date;
    switch (read.read) {
    case Read::Text: date = ExportDateOfText(text); break;
    case Read::Date: date = ParseDateText(text); break;
    default: {
        const QDateTime t = ParseDateTimeText(text);
        date = read.dateOnly && t.isValid() ? QVariant(t.date()) : QVariant(t);
        break;
    }
    }
    if (!IsExportDate(date)) {
        read.kinds[id] = 1;
    } else {
        read.kinds[id] = date.typeId() == QMetaType::QDate ? 2 : 3;
        read.days[id] = SpreadsheetDateNumber(date);
    }
    return read;
}

void GridExportSource::readCell(int r, int c, ExportCell &cell) const
{
    const Row &row = rows_[size_t(r)];
    const ColumnRead &read = reads_[size_t(c)];
    if (row.kind != ExportRowKind::Data || read.read == Read::Generic || row.sourceRow == editRow_ ||
        row.sourceRow < 0 || row.sourceRow >= table_.rowCount()) {
        ExportSource::readCell(r, c, cell);
        return;
    }
    const int sc = sourceColumns_.at(c);
    const int sr = row.sourceRow;
    cell.utf8 = {};
    cell.kind = ExportCell::Kind::Empty;
    if (table_.cellIsNull(sr, sc))
        return;
    if (read.read == Read::Number) {
        cell.kind = ExportCell::Kind::Number;
        cell.number = ExportDecimal(table_.numberAt(sr, sc));
        return;
    }
    if (read.read == Read::Check) {
        static const QByteArray mark = QStringLiteral("√").toUtf8();
        if (table_.numberAt(sr, sc) != 0) {
            cell.kind = ExportCell::Kind::Text;
            cell.utf8 = mark;
        }
        return;
    }
    const quint32 id = table_.textId(sr, sc);
    const QByteArrayView bytes = table_.utf8OfId(sc, id);
    if (bytes.isEmpty())
        return;
    // the stored forms of dates are 10 or 19 ASCII characters
    if (read.read != Read::Text || (read.textDates && (bytes.size() == 10 || bytes.size() == 19))) {
        const quint8 kind = dateKindOf(c, sc, id).kinds[id];
        if (kind == 2 || kind == 3) {
            cell.kind = kind == 2 ? ExportCell::Kind::Date : ExportCell::Kind::DateTime;
            cell.number = read.days[id];
            return;
        }
        if (read.read != Read::Text)
            return; // no date: nothing shown
    }
    cell.kind = ExportCell::Kind::Text;
    cell.utf8 = bytes;
}
