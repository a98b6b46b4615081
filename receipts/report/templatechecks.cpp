/*
 * Checks a template for what will not print as written and returns remarks for the designer.
 * checkTemplate lists, in order, a script that will not run, what keptButNotPrinted finds, unknown
 * datasets of data bands, objects outside the page body or their band, unknown names and calls
 * short of arguments in memo expressions, and, given sample data, texts that do not fit once a
 * report is prepared from it. The expression checks compile the text and walk each expression's
 * references through collectRefs; fittingIssues measures drawn texts with fitText.
 */
#include "receipts/report/templatechecks.h"

#include "receipts/report/expression.h"
#include "receipts/report/layout.h"
#include "receipts/report/painter.h"

#include <QHash>
#include <QSet>

namespace report {

// Compile warnings come first. A field is unknown when its dataset or the field in it is missing,
// shown as Dataset."Field"; IIF and FormatFloat are always known, other functions only when
// functions finds them, so with no function list every other call is listed.
QStringList unknownNames(const QString &text, const DataSources &fields, const ReportFunctions *functions)
{
    QStringList out;
    QStringList warnings;
    const CompiledText ct = compileText(text, true, warnings);
    out.append(warnings);
    for (const TextPart &p : ct.parts) {
        if (!p.expr)
            continue;
        ExprRefs refs;
        collectRefs(*p.expr, refs);
        for (const auto &f : refs.fields) {
            const int di = fields.indexOf(f.first);
            if (di < 0 || fields.datasets[di].fieldIndex(f.second) < 0)
                out.append(QStringLiteral("%1.\"%2\"").arg(f.first, f.second));
        }
        for (const QString &fn : refs.functions) {
            const QString u = fn.toUpper();
            if (u != QLatin1String("IIF") && u != QLatin1String("FORMATFLOAT") && !(functions && functions->find(fn)))
                out.append(fn);
        }
        for (const QString &v : refs.variables)
            if (!isKnownVariable(v))
                out.append(v);
    }
    return out;
}

// Counts parameters between the first '(' and the next ')' by commas and semicolons, plus one:
// "function F(a, b: Integer; c: String): String" gives 1 + 1 + 1 = 3. No brackets, or nothing
// between them, gives 0.
int declaredArgumentCount(const QString &declaration)
{
    const qsizetype open = declaration.indexOf(QLatin1Char('('));
    const qsizetype close = declaration.indexOf(QLatin1Char(')'), open + 1);
    if (open < 0 || close < 0)
        return 0;
    const QString inside = declaration.mid(open + 1, close - open - 1).trimmed();
    if (inside.isEmpty())
        return 0;
    return int(inside.count(QLatin1Char(',')) + inside.count(QLatin1Char(';'))) + 1;
}

// Function names and argument counts are paired by position, and a missing count reads as 0.
// Unknown functions keep needed at -1 and are never listed here, since unknownNames lists them;
// only too few arguments are reported, and compile warnings are dropped.
QStringList callsMissingArguments(const QString &text, const ReportFunctions *functions)
{
    QStringList out;
    QStringList warnings;
    const CompiledText ct = compileText(text, true, warnings);
    for (const TextPart &p : ct.parts) {
        if (!p.expr)
            continue;
        ExprRefs refs;
        collectRefs(*p.expr, refs);
        for (int i = 0; i < refs.functions.size(); ++i) {
            const QString &name = refs.functions[i];
            const QString u = name.toUpper();
            int needed = -1;
            if (u == QLatin1String("IIF"))
                needed = 3;
            else if (u == QLatin1String("FORMATFLOAT"))
                needed = 2;
            else if (const ReportFunction *f = functions ? functions->find(name) : nullptr)
                needed = declaredArgumentCount(f->declaration);
            const int given = refs.argumentCounts.value(i);
            if (needed > given)
                out.append(QStringLiteral("函数 %1 缺少参数（需要 %2 个，写了 %3 个）").arg(name).arg(needed).arg(given));
        }
    }
    return out;
}

namespace {

// The fields a memo prints, by name ("单价", "总金额、大写人民币"); empty
// for a text without fields.
QString fieldNamesOf(const ReportObject &o)
{
    // A bound field names itself and a memo without expressions prints no fields; otherwise each
    // field name appears once in order of first use, without its dataset, joined with 、.
    if (!o.dataField.isEmpty())
        return o.dataField;
    if (!o.allowExpressions)
        return {};
    QStringList warnings, names;
    const CompiledText ct = compileText(o.text, true, warnings);
    for (const TextPart &p : ct.parts) {
        if (!p.expr)
            continue;
        ExprRefs refs;
        collectRefs(*p.expr, refs);
        for (const auto &f : refs.fields)
            if (!names.contains(f.second))
                names.append(f.second);
    }
    return names.join(QStringLiteral("、"));
}

// At most 30 characters of the text are quoted. A text that is not a number gets a plain remark; a
// number names its fields and says whether it was shrunk, with the point size to 3 significant
// digits (10.333 shows as 10.3), or replaced by an ellipsis.
QString fittingText(const ReportObject &o, const DrawItem &it, const TextFit &fit)
{
    const QString value = it.text.left(30);
    if (!isNumberText(it.text))
        return QStringLiteral("文字显示不全：%1").arg(value);
    const QString fields = fieldNamesOf(o);
    const QString what = fields.isEmpty() ? value : fields + QLatin1Char(' ') + value;
    if (fit.kind == TextFitKind::Shrunk)
        return QStringLiteral("%1 放不下，已缩小到 %2 磅印出").arg(what, QString::number(fit.pointSize, 'g', 3));
    return QStringLiteral("%1 放不下，只印出“…”").arg(what);
}

} // namespace

QList<TemplateIssue> fittingIssues(const PreparedReport &report, int limit)
{
    QList<TemplateIssue> out;
    // One remark per object per receipt, so a band repeated on later pages does not repeat it.
    QSet<QPair<int, const ReportObject *>> seen;
    // the captions of a template come again on every page: each text of
    // each box is measured once
    QHash<QString, TextFit> known;
    for (const PreparedPage &p : report.pages)
        for (const DrawItem &it : p.items) {
            // The limit is checked before each item, so at most limit remarks are returned.
            if (out.size() >= limit)
                return out;
            if (it.object->kind != ObjectKind::Memo || it.text.isEmpty() || seen.contains({p.receipt, it.object}))
                continue;
            // Object and font by address, box size and text: equal keys measure alike, so fitText
            // runs once per key.
            const QString key = QStringLiteral("%1|%2|%3|%4|")
                                    .arg(quintptr(it.object), 0, 16)
                                    .arg(quintptr(&p.fontOf(it)), 0, 16)
                                    .arg(it.rect.width())
                                    .arg(it.rect.height()) +
                                it.text;
            auto at = known.constFind(key);
            if (at == known.constEnd())
                at = known.insert(key, fitText(*it.object, p.fontOf(it), it.rect, it.text));
            const TextFit fit = *at;
            if (fit.kind == TextFitKind::Whole)
                continue;
            seen.insert({p.receipt, it.object});
            QString text = fittingText(*it.object, it, fit);
            // Receipt numbers count from 1 and are shown only when there are several receipts.
            if (report.receipts > 1)
                text = QStringLiteral("第%1张：").arg(p.receipt + 1) + text;
            out.append({it.object->name, text});
        }
    return out;
}

QList<TemplateIssue> checkTemplate(const Template &t, const DataSources &fields, const ReportFunctions *functions,
                                   const DataSources *sample)
{
    QList<TemplateIssue> out;
    if (t.hasScript())
        out.append({{}, QStringLiteral("此样式包含脚本，脚本不会执行")});
    out.append(keptButNotPrinted(t));
    // Body width in px: paper width less both margins.
    const double bodyW = t.page.bodyWidthPx();
    for (const Band *b : t.bands()) {
        if (isDataBand(b->kind) && !b->dataSet.isEmpty() && fields.indexOf(b->dataSet) < 0)
            out.append({b->name, QStringLiteral("未知的数据集“%1”").arg(b->dataSet)});
        for (const ReportObject &o : b->objects) {
            if (o.kind == ObjectKind::Unsupported)
                continue; // listed as kept but not printed
            const QRectF r = QRectF(o.left, o.top, o.width, o.height).normalized(); // lines may run backwards
            // Half a pixel of slack each way; the remark names the page when the right edge passes
            // the body width, else the band.
            if (r.left() < -0.5 || r.right() > bodyW + 0.5 || r.top() < -0.5 || r.bottom() > b->height + 0.5)
                out.append({o.name, QStringLiteral("超出了%1的范围").arg(r.right() > bodyW + 0.5 ? QStringLiteral("页面") : QStringLiteral("带区"))});
            // A memo bound to a field prints the field, not its text, so its text is not checked.
            if (o.kind == ObjectKind::Memo && o.allowExpressions && o.dataField.isEmpty()) {
                for (const QString &n : unknownNames(o.text, fields, functions))
                    out.append({o.name, QStringLiteral("未知的名称 %1").arg(n)});
                for (const QString &m : callsMissingArguments(o.text, functions))
                    out.append({o.name, m});
            }
        }
    }
    // Fitting needs real values, so it runs only with sample data, on a report prepared from it.
    if (sample) {
        PreparedReport rep;
        prepareReport(t, *sample, functions, rep, true);
        // Only the first fitting remark per object name is kept, whichever receipt it came from.
        QStringList seen;
        for (const TemplateIssue &i : fittingIssues(rep))
            if (!seen.contains(i.object)) {
                seen.append(i.object);
                out.append(i);
            }
    }
    return out;
}

} // namespace report
