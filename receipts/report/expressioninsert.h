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
//   texts; where it would add, the last rule refuses);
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
//   the memo would print another text than the one written;
// - wherever a "+" would join the operand to a value that may be a number,
//   refused: the operand's value may be one (a field of digits is), and
//   "+" adds two numbers. What may be one is anything but a sure text: a
//   number, a field, a function's or variable's value, a sign, a product,
//   a string that is blank or reads as a number, in brackets or not. A sure
//   text is a quoted string that can stand in no text read as a number,
//   whatever is joined to it ('元', 'x', 'Fee'; not '1e' or 'a', which may
//   stand in "1e5" or "nan"), a "+" with one on either side, or such a value
//   in brackets; so is a sum that begins with a string no number text begins
//   with (['a' + …], not ['1e' + …]). The "+" looked at are the one before the operand's
//   term and the one after it, also around brackets (not a call's) that hold
//   the operand, until its value is within a sure text ([12 + 'x'] takes
//   nothing between 12 and 'x'; ['x' + 12 + 'y'] takes it after 12; a
//   clerk's [12 + ] takes nothing, since 12 + <field> adds);
// - wherever a "+" the insertion writes on one side of the operand would
//   hand it to a "*", "/" or "-" (or a sign) on the other, refused: that
//   operator binds more closely and would take the operand in place of its
//   own ([2 * 6] with the cursor before 6 would read 2 * <…> + 6); a
//   comparison there takes the whole joined text and is left as it is.
// A part whose "]" is missing gets it at the text's end. `position` counts
// UTF-16 units, as a text cursor does.
TextInsertion insertOperand(const QString &text, qsizetype position, const InsertedOperand &operand);

} // namespace report
