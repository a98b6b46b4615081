#pragma once
#include "receipts/report/functions.h"
#include "receipts/report/template.h"
#include "receipts/report/value.h"

#include <memory>

// Expressions inside the [..] parts of a text object. Parsed once per
// template, evaluated per row; results are printed as they come out and are
// never evaluated again.
namespace report {

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

struct TextPart {
    QString literal; // when expr is null
    ExprPtr expr;
    QString source;  // the expression as written, for messages
};

struct CompiledText {
    QList<TextPart> parts;
    bool usesPageNumbers = false; // Page# or TotalPages# (or without #): filled after the receipt's layout
    bool isConstant() const { return parts.size() <= 1 && (parts.isEmpty() || !parts[0].expr); }
};

constexpr int kMaxExpressionLength = 4000;
constexpr int kMaxExpressionDepth = 64;

// One [...] part of a text as the engine reads it, from its "[" to just past
// its "]". A bracket inside a quoted string ('...' or "...") neither opens
// nor closes a part; nested brackets are counted ("[a[b]]" is one part). A
// "[" that is never closed leaves the rest of the text literal: its part is
// open and runs to the text's end, and it is the last one.
struct ExpressionSpan {
    qsizetype start = 0;
    qsizetype end = 0; // one past the "]"; the text's size when open
    bool closed = true;
};
QList<ExpressionSpan> scanExpressions(const QString &text);

// The tokens of one expression (without its brackets) as the parser reads
// them: a field is one token (<ds."field"> or ds."field"), a "<" where an
// operand may begin opens a field and elsewhere compares, a "-" there is a
// sign. A string or field not closed runs to the end (closed false).
struct ExpressionToken {
    enum Kind { Number, String, Field, Name, Operator, Open, Close, Comma, Unknown };
    Kind kind = Unknown;
    qsizetype start = 0;
    qsizetype end = 0; // one past its last character
    bool closed = true;
    bool call = false; // a name followed by "(": a function's
    bool endsOperand() const { return kind == Number || kind == String || kind == Field || kind == Close || (kind == Name && !call); }
    bool beginsOperand() const { return kind == Number || kind == String || kind == Field || kind == Name || kind == Open; }
};
QList<ExpressionToken> tokenizeExpression(const QString &source);

// Splits `text` into literal and [expression] parts. With allowExpressions
// false the whole text is literal. Syntax faults give a warning and print "".
CompiledText compileText(const QString &text, bool allowExpressions, QStringList &warnings);

// Parses one expression (without brackets). Null and a warning on a fault.
ExprPtr parseExpression(const QString &source, QString *error);

struct EvalContext {
    const DataSources *data = nullptr;
    const ReportFunctions *functions = nullptr;
    const QList<int> *currentRows = nullptr; // per dataset; missing or -1 = first row
    int line = 0;
    int page = 0;
    int totalPages = 0;
    QStringList *warnings = nullptr;
};

Value evaluate(const Expr &e, const EvalContext &ctx);

// The printed text: literals as written, each expression's value through the
// display format.
QString evaluateText(const CompiledText &t, const EvalContext &ctx, const DisplayFormat &fmt, bool hideZeros);

// Names an expression refers to, for the designer's checks.
struct ExprRefs {
    QList<QPair<QString, QString>> fields; // dataset, field
    QStringList functions;
    QList<int> argumentCounts; // of each call in `functions`
    QStringList variables;
};
void collectRefs(const Expr &e, ExprRefs &out);

// Line#, Page# and TotalPages# (the page variables also without "#"),
// Date, True and False.
bool isKnownVariable(const QString &name);

} // namespace report
