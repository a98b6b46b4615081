#pragma once
// The hostile texts every text field of the program must take: stored and
// read back as typed, or refused with a message.
#include <QList>
#include <QString>

struct HostileText {
    const char *what;
    QString text;
};

const QList<HostileText> &HostileTexts();
