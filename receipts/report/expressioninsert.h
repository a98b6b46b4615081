#pragma once
#include <QString>

// Putting a field, a function call or a variable into a text object's text
// where the designer's cursor is, in the syntax the engine reads there.
namespace report {

// Whether `position` of a text lies inside a [...] part as the engine reads
// it (a bracket inside a quoted string counts for nothing; a part not yet
// closed runs to the end).
bool insideExpression(const QString &text, qsizetype position);

// What is put in, as it is written inside an expression: <ds."field">,
// "AmtToCN()", "Page#"; `alone` is how it is written as a part of its own
// when that differs (a field: ds."field"); `cursor` is where the cursor goes
// inside it (between the brackets of a call), or at its end to be left after
// it (after the part's "]" when it makes a part of its own).
struct InsertedOperand {
    QString text;
    qsizetype cursor = 0;
    QString alone = {};
};

struct TextInsertion {
    QString text;      // the whole text afterwards
    qsizetype cursor = 0;
    QString refusal;   // not empty: nothing was put in, and why
};

// The text with `operand` put in at `position`:
// - outside a [...] part, a part of its own: [ds."field"];
// - inside a part, where an operand may stand (its start, after an operator,
//   "(" or ","), the operand itself, followed by " + " when an operand comes
//   next; after an operand, " + " and the operand (the engine's "+" joins
//   texts, and adds two numbers);
// - at the very start or end of a part, next to a whole expression, a part
//   of its own before or after it: ['合计：'] followed by [ds."总金额"], so
//   the printed text is the two side by side whatever their values are and
//   the value keeps the memo's display format;
// - inside a quoted string, the string is split around it: a string that is
//   the whole part into parts of their own (['合计：'][...]['元']), one within
//   an expression joined by "+" ('合计：' + <…> + '元'); an empty piece is
//   left out, so an empty string is replaced by the operand. A piece that
//   reads as a number is refused: "+" would add it instead of joining it;
// - inside a name, a number, a field or an operator of two characters,
//   refused: the message names it and asks for the cursor before or after;
// - wherever a "+" (written by the insertion or already there) would join
//   the operand to a quoted string that is blank or reads as a number
//   (' ', '1e5', 'inf'), refused: "+" would add the two (a blank as 0), so
//   the memo would print another text than the one written.
// A part whose "]" is missing gets it at the text's end. `position` counts
// UTF-16 units, as a text cursor does.
TextInsertion insertOperand(const QString &text, qsizetype position, const InsertedOperand &operand);

} // namespace report
