#pragma once
#include "receipts/report/expression.h"
#include "receipts/report/prepared.h"

#include <QHash>

namespace report {

constexpr int kMaxPagesPerPreparation = 10000;

// Lays a template out on pages. Built once per template (expressions parsed
// once), then prepare() for each receipt: with `clear` the report starts
// empty, otherwise the receipt is appended on new pages.
class Preparer {
public:
    Preparer(Template tmpl, const ReportFunctions *functions);

    bool prepare(const DataSources &data, PreparedReport &report, bool clear) const;

    const Template &tmpl() const { return *tmpl_; }
    const QStringList &compileWarnings() const { return compileWarnings_; }

private:
    std::shared_ptr<const Template> tmpl_;
    const ReportFunctions *functions_;
    QHash<const ReportObject *, CompiledText> compiled_;
    QStringList compileWarnings_;
    friend class LayoutRun;
};

// One-shot form: parse the template's expressions and prepare.
bool prepareReport(const Template &tmpl, const DataSources &data, const ReportFunctions *functions,
                   PreparedReport &report, bool clear);

} // namespace report
