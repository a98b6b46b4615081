#pragma once
// Mutations for the bounded fuzz rounds of the suite, which run without
// libFuzzer: bytes flipped, removed, inserted from a dictionary and spliced
// from elsewhere in the input or from another seed.
#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

namespace fuzzing {

class Mutator {
public:
    Mutator(QList<QByteArray> seeds, QList<QByteArray> dictionary, quint32 seed);
    // A new input: a seed with one to eight edits.
    QByteArray next();

private:
    QList<QByteArray> seeds_;
    QList<QByteArray> dictionary_;
    QRandomGenerator rng_;
    int turn_ = 0;
};

} // namespace fuzzing
