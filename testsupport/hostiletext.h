#pragma once
// The hostile texts every text field of the program must take: stored and
// read back as typed, or refused with a message.
#include <QList>
#include <QString>

class QWidget;

struct HostileText {
    const char *what;
    QString text;
};

const QList<HostileText> &HostileTexts();

// Puts the text into a field the way a user pastes it: through the clipboard
// and Ctrl+V, over whatever the field held (a line edit, a text edit, a
// plain-text edit or an editable combo box).
void PasteText(QWidget *field, const QString &text);
// What such a field shows now.
QString FieldText(const QWidget *field);
