#include "receipts/report/layout.h"

#include "receipts/report/valuetext.h"

#include <algorithm>

namespace report {

namespace {

struct DataGroup {
    const Band *header = nullptr;
    const Band *master = nullptr;
    QList<const Band *> details;
    const Band *footer = nullptr;
};

struct Structure {
    const Band *title = nullptr;
    const Band *pageHeader = nullptr;
    const Band *pageFooter = nullptr;
    const Band *summary = nullptr;
    QList<DataGroup> groups;
};

Structure analyse(const Template &t)
{
    QList<const Band *> bands;
    for (const Band *b : t.bands())
        if (b->visible)
            bands.append(b);
    std::stable_sort(bands.begin(), bands.end(), [](const Band *a, const Band *b) { return a->top < b->top; });
    Structure s;
    const Band *pendingHeader = nullptr;
    for (const Band *b : bands) {
        switch (b->kind) {
        case BandKind::ReportTitle: if (!s.title) s.title = b; break;
        case BandKind::PageHeader: if (!s.pageHeader) s.pageHeader = b; break;
        case BandKind::PageFooter: if (!s.pageFooter) s.pageFooter = b; break;
        case BandKind::ReportSummary: if (!s.summary) s.summary = b; break;
        case BandKind::Header: pendingHeader = b; break;
        case BandKind::DetailData:
            if (!s.groups.isEmpty() && !pendingHeader) {
                s.groups.last().details.append(b);
                break;
            }
            // a detail band with no master above prints as a master
            [[fallthrough]];
        case BandKind::MasterData:
            s.groups.append(DataGroup{pendingHeader, b, {}, nullptr});
            pendingHeader = nullptr;
            break;
        case BandKind::Footer:
            if (!s.groups.isEmpty() && !s.groups.last().footer)
                s.groups.last().footer = b;
            break;
        }
    }
    return s;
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
        newPage();
        if (s.title)
            place(s.title);
        for (const DataGroup &g : s.groups) {
            if (stopped_) break;
            group(g);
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
    bool stopped_ = false;
    const Band *repeatHeader_ = nullptr; // reprinted on a new page while rows continue
    QList<Deferred> deferred_;

    PreparedPage &page() { return report_.pages.last(); }

    void newPage()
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
        if (s_->pageHeader)
            emitBand(s_->pageHeader, y_), y_ += s_->pageHeader->height;
        bodyTop_ = y_;
        if (repeatHeader_)
            emitBand(repeatHeader_, y_), y_ += repeatHeader_->height;
    }

    void finishPage()
    {
        if (s_->pageFooter)
            emitBand(s_->pageFooter, bottom_ - s_->pageFooter->height);
    }

    // Places a band at the cursor, starting a new page when it does not fit.
    void place(const Band *b)
    {
        if (stopped_)
            return;
        const double body = limit_ - bodyTop_;
        if (y_ + b->height > limit_ + 0.01 && y_ > bodyTop_ + 0.01 + (repeatHeader_ ? repeatHeader_->height : 0)) {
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

    void dataBand(const Band *b, const QList<const Band *> &details)
    {
        int di;
        const int n = rowsOf(b, &di);
        for (int r = 0; r < n && !stopped_; ++r) {
            if (di >= 0)
                rows_[di] = r;
            ctx_.line = r + 1;
            place(b);
            for (const Band *d : details) {
                int ddi;
                const int dn = rowsOf(d, &ddi);
                const int saveLine = ctx_.line;
                for (int k = 0; k < dn && !stopped_; ++k) {
                    if (ddi >= 0)
                        rows_[ddi] = k;
                    ctx_.line = k + 1;
                    place(d);
                }
                ctx_.line = saveLine;
            }
        }
    }

    void group(const DataGroup &g)
    {
        if (g.header) {
            place(g.header);
            if (g.header->reprintOnNewPage)
                repeatHeader_ = g.header;
        }
        dataBand(g.master, g.details);
        repeatHeader_ = nullptr;
        if (g.footer)
            place(g.footer);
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
            if (o.kind == ObjectKind::Memo && o.dataField.isEmpty())
                compiled_.insert(&o, compileText(o.text, o.allowExpressions, compileWarnings_));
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
