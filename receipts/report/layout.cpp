#include "receipts/report/layout.h"

#include "receipts/report/valuetext.h"

#include <QRegularExpression>
#include <algorithm>

namespace report {

namespace {

// A data band with the header and footer that stand next to it and the
// detail bands nested under it (a master's details).
struct DataNode {
    const Band *header = nullptr;
    const Band *band = nullptr;
    const Band *footer = nullptr;
    QList<DataNode> details;
};

struct Structure {
    const Band *title = nullptr;
    const Band *pageHeader = nullptr;
    const Band *pageFooter = nullptr;
    const Band *summary = nullptr;
    QList<DataNode> masters;
};

// The format's positional rules: a header belongs to the first data band
// below it, a detail band to the master above it, and a footer to the
// innermost data band above it that has none yet (a detail's footer prints
// after each master row's details, the master's after all rows). Headers
// and footers of the data bands we do not print are left out with them.
Structure analyse(const Template &t)
{
    QList<const Band *> unprinted;
    for (const UnprintedBand &u : bandsOfUnprintedDataBands(t))
        unprinted.append(u.band);
    QList<const Band *> bands;
    for (const Band *b : t.bands())
        if (b->visible && !unprinted.contains(b))
            bands.append(b);
    std::stable_sort(bands.begin(), bands.end(), [](const Band *a, const Band *b) { return a->top < b->top; });
    Structure s;
    const Band *pendingHeader = nullptr;
    int detail = -1; // the open detail of the last master, -1 for none
    for (const Band *b : bands) {
        switch (b->kind) {
        case BandKind::ReportTitle: if (!s.title) s.title = b; break;
        case BandKind::PageHeader: if (!s.pageHeader) s.pageHeader = b; break;
        case BandKind::PageFooter: if (!s.pageFooter) s.pageFooter = b; break;
        case BandKind::ReportSummary: if (!s.summary) s.summary = b; break;
        case BandKind::Header: pendingHeader = b; break;
        case BandKind::DetailData:
            if (!s.masters.isEmpty()) {
                s.masters.last().details.append(DataNode{pendingHeader, b, nullptr, {}});
                detail = int(s.masters.last().details.size()) - 1;
                pendingHeader = nullptr;
                break;
            }
            // a detail band with no master above prints as a master
            [[fallthrough]];
        case BandKind::MasterData:
            s.masters.append(DataNode{pendingHeader, b, nullptr, {}});
            pendingHeader = nullptr;
            detail = -1;
            break;
        case BandKind::Footer:
            if (s.masters.isEmpty())
                break;
            if (detail >= 0 && !s.masters.last().details[detail].footer)
                s.masters.last().details[detail].footer = b;
            else if (!s.masters.last().footer)
                s.masters.last().footer = b;
            break;
        }
    }
    return s;
}

// The text of a memo with HTML tags, printed plain: <br> breaks the line,
// other tags are dropped, the common entities read as their characters.
QString plainFromHtml(QString text)
{
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^<>]*>"));
    text.replace(br, QStringLiteral("\n"));
    text.remove(tag);
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

} // namespace

class LayoutRun {
public:
    LayoutRun(const Preparer &p, const DataSources &data, PreparedReport &report)
        : p_(p), t_(*p.tmpl_), data_(data), report_(report)
    {
        rows_.fill(-1, data.datasets.size());
        ctx_.data = &data_;
        ctx_.functions = p.functions_;
        ctx_.currentRows = &rows_;
        ctx_.warnings = &warnings_;
        const ReportPage &pg = t_.page;
        left_ = pg.leftMargin * kPxPerMm;
        top_ = pg.topMargin * kPxPerMm;
        bottom_ = (pg.paperHeight - pg.bottomMargin) * kPxPerMm;
    }

    bool run()
    {
        const Structure s = analyse(t_);
        firstPage_ = int(report_.pages.size());
        receipt_ = report_.receipts;
        limit_ = bottom_ - (s.pageFooter ? s.pageFooter->height : 0);
        s_ = &s;
        newPage(true);
        if (s.title && !titlePlaced_)
            place(s.title);
        for (const DataNode &m : s.masters) {
            if (stopped_) break;
            dataNode(m, true);
        }
        if (s.summary && !stopped_)
            place(s.summary);
        finishPage();
        resolvePageNumbers();
        report_.receipts++;
        report_.printer = t_.printer.isEmpty() ? QStringLiteral("Default") : t_.printer;
        report_.copies = t_.copies;
        for (const QString &w : std::as_const(warnings_))
            if (!report_.warnings.contains(w) && report_.warnings.size() < 200)
                report_.warnings.append(w);
        return true;
    }

private:
    struct Deferred {
        int page;
        int item;
        const CompiledText *text;
        QList<int> rows;
        int line;
    };

    const Preparer &p_;
    const Template &t_;
    const DataSources &data_;
    PreparedReport &report_;
    QList<int> rows_;
    EvalContext ctx_;
    QStringList warnings_;
    const Structure *s_ = nullptr;
    double left_, top_, bottom_, limit_ = 0, y_ = 0, bodyTop_ = 0;
    int firstPage_ = 0, receipt_ = 0;
    bool stopped_ = false, titlePlaced_ = false;
    QList<const Band *> repeatHeaders_; // reprinted on a new page while their rows continue
    QList<Deferred> deferred_;

    PreparedPage &page() { return report_.pages.last(); }

    double repeatHeight() const
    {
        double h = 0;
        for (const Band *b : repeatHeaders_)
            h += b->height;
        return h;
    }

    // The report title comes first on the receipt's first page, above the
    // page header (unless the page says TitleBeforeHeader="False").
    void newPage(bool first = false)
    {
        if (int(report_.pages.size()) - firstPage_ >= kMaxPagesPerPreparation) {
            warnings_.append(QStringLiteral("页数超过 %1，已停止").arg(kMaxPagesPerPreparation));
            stopped_ = true;
            return;
        }
        PreparedPage pg;
        pg.source = p_.tmpl_;
        pg.receipt = receipt_;
        report_.pages.append(std::move(pg));
        y_ = top_;
        if (first && s_->title && t_.page.titleBeforeHeader) {
            if (s_->title->height > bottom_ - top_)
                warnings_.append(QStringLiteral("%1：带区高于页面可用高度，已裁切").arg(s_->title->name));
            emitBand(s_->title, y_), y_ += s_->title->height;
            titlePlaced_ = true;
        }
        if (s_->pageHeader)
            emitOutsideData(s_->pageHeader, y_), y_ += s_->pageHeader->height;
        bodyTop_ = y_;
        for (const Band *h : std::as_const(repeatHeaders_))
            emitOutsideData(h, y_), y_ += h->height;
    }

    void finishPage()
    {
        if (s_->pageFooter)
            emitOutsideData(s_->pageFooter, bottom_ - s_->pageFooter->height);
    }

    // Page headers and footers and reprinted column headers stand outside
    // every data band, also when a page breaks among the rows: their fields
    // read each dataset's first row.
    void emitOutsideData(const Band *b, double y)
    {
        const QList<int> saved = rows_;
        rows_.fill(-1);
        emitBand(b, y);
        rows_ = saved;
    }

    // Places a band at the cursor, starting a new page when it does not fit.
    void place(const Band *b)
    {
        if (stopped_)
            return;
        const double body = limit_ - bodyTop_;
        if (y_ + b->height > limit_ + 0.01 && y_ > bodyTop_ + 0.01 + repeatHeight()) {
            finishPage();
            newPage();
            if (stopped_)
                return;
        }
        if (b->height > body + 0.01)
            warnings_.append(QStringLiteral("%1：带区高于页面可用高度，已裁切").arg(b->name));
        emitBand(b, y_);
        y_ += b->height;
        if (y_ > limit_ && b->height > body + 0.01) { // an oversized band ends its page
            finishPage();
            newPage();
        }
    }

    void emitBand(const Band *b, double y)
    {
        PreparedPage &pg = page();
        const double bx = left_ + b->left;
        for (const ReportObject &o : b->objects) {
            if (!o.visible || o.kind == ObjectKind::Unsupported)
                continue;
            DrawItem it;
            it.object = &o;
            it.font = &effectiveFont(t_.page, *b, o);
            it.rect = QRectF(bx + o.left, y + o.top, o.width, o.height);
            if (o.kind == ObjectKind::Memo) {
                const CompiledText *ct = nullptr;
                auto found = p_.compiled_.constFind(&o);
                if (found != p_.compiled_.constEnd())
                    ct = &found.value();
                if (!o.dataField.isEmpty() && !o.dataSet.isEmpty()) {
                    const Value v = fieldValue(o);
                    it.text = formatValue(v, o.format, o.hideZeros);
                    keepNumber(it, v);
                } else if (ct) {
                    if (ct->usesPageNumbers) {
                        deferred_.append({int(report_.pages.size()) - 1, int(pg.items.size()), ct, rows_, ctx_.line});
                    } else if (ct->parts.size() == 1 && ct->parts[0].expr) {
                        const Value v = evaluate(*ct->parts[0].expr, ctx_);
                        it.text = formatValue(v, o.format, o.hideZeros);
                        keepNumber(it, v);
                    } else {
                        it.text = evaluateText(*ct, ctx_, o.format, o.hideZeros);
                    }
                }
            }
            pg.items.append(std::move(it));
        }
    }

    static void keepNumber(DrawItem &it, const Value &v)
    {
        if (it.object->format.kind != FormatKind::Numeric || it.text.isEmpty())
            return;
        if (v.isNumber()) {
            it.numeric = true;
            it.number = v.number();
        } else if (v.type == Value::Text) {
            it.number = v.s.trimmed().toDouble(&it.numeric);
        }
    }

    Value fieldValue(const ReportObject &o)
    {
        const int di = data_.indexOf(o.dataSet);
        if (di < 0) {
            warnings_.append(QStringLiteral("未知的数据集“%1”").arg(o.dataSet));
            return {};
        }
        const ReportDataset &ds = data_.datasets[di];
        const int fi = ds.fieldIndex(o.dataField);
        if (fi < 0) {
            warnings_.append(QStringLiteral("未知的字段 %1.\"%2\"").arg(o.dataSet, o.dataField));
            return {};
        }
        const int row = rows_[di] < 0 ? 0 : rows_[di];
        if (row >= ds.rows.size() || fi >= ds.rows[row].size())
            return {};
        return ds.rows[row][fi];
    }

    int rowsOf(const Band *b, int *dsIndex)
    {
        *dsIndex = -1;
        if (b->dataSet.isEmpty())
            return b->rowCount;
        const int di = data_.indexOf(b->dataSet);
        if (di < 0) {
            warnings_.append(QStringLiteral("%1：未知的数据集“%2”").arg(b->name, b->dataSet));
            return 0;
        }
        *dsIndex = di;
        return int(data_.datasets[di].rows.size());
    }

    // A data band's rows with their details, between its header and footer.
    // A nested detail without rows prints neither; the outer bands print
    // their header and footer also for an empty dataset (the style preview).
    void dataNode(const DataNode &n, bool outer)
    {
        int di;
        const int rows = rowsOf(n.band, &di);
        if (!outer && rows == 0)
            return;
        const QList<const Band *> savedRepeat = repeatHeaders_;
        if (n.header) {
            place(n.header);
            if (n.header->reprintOnNewPage)
                repeatHeaders_.append(n.header);
        }
        for (int r = 0; r < rows && !stopped_; ++r) {
            if (di >= 0)
                rows_[di] = r;
            ctx_.line = r + 1;
            place(n.band);
            for (const DataNode &d : n.details) {
                dataNode(d, false);
                ctx_.line = r + 1;
            }
        }
        // outside its band a field reads the dataset's first row again
        if (di >= 0)
            rows_[di] = -1;
        repeatHeaders_ = savedRepeat;
        if (n.footer)
            place(n.footer);
    }

    void resolvePageNumbers()
    {
        const int total = int(report_.pages.size()) - firstPage_;
        for (const Deferred &d : std::as_const(deferred_)) {
            QList<int> saved = rows_;
            rows_ = d.rows;
            ctx_.line = d.line;
            ctx_.page = d.page - firstPage_ + 1;
            ctx_.totalPages = total;
            DrawItem &it = report_.pages[d.page].items[d.item];
            it.text = evaluateText(*d.text, ctx_, it.object->format, it.object->hideZeros);
            rows_ = saved;
        }
    }
};

Preparer::Preparer(Template tmpl, const ReportFunctions *functions)
    : tmpl_(std::make_shared<const Template>(std::move(tmpl))), functions_(functions)
{
    for (const Band *b : tmpl_->bands())
        for (const ReportObject &o : b->objects)
            if (o.kind == ObjectKind::Memo && o.dataField.isEmpty()) {
                CompiledText ct = compileText(o.text, o.allowExpressions, compileWarnings_);
                if (o.htmlTags)
                    for (TextPart &part : ct.parts)
                        if (!part.expr)
                            part.literal = plainFromHtml(part.literal);
                compiled_.insert(&o, std::move(ct));
            }
}

bool Preparer::prepare(const DataSources &data, PreparedReport &report, bool clear) const
{
    if (clear)
        report.clear();
    for (const QString &w : compileWarnings_)
        if (!report.warnings.contains(w))
            report.warnings.append(w);
    LayoutRun run(*this, data, report);
    return run.run();
}

bool prepareReport(const Template &tmpl, const DataSources &data, const ReportFunctions *functions,
                   PreparedReport &report, bool clear)
{
    Preparer p(tmpl, functions);
    return p.prepare(data, report, clear);
}

} // namespace report
