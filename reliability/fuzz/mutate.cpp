/*
 * Turns seeds into fuzz inputs: each next() takes the seeds in turn and applies one to eight
 * random edits, so one generator seed always yields the same input sequence.
 */
#include "reliability/fuzz/mutate.h"

namespace fuzzing {

Mutator::Mutator(QList<QByteArray> seeds, QList<QByteArray> dictionary, quint32 seed)
    : seeds_(std::move(seeds)), dictionary_(std::move(dictionary)), rng_(seed)
{
    // An empty list gets one entry so the modulo and bounded() calls in next() never see zero.
    if (seeds_.isEmpty())
        seeds_.append(QByteArray());
    if (dictionary_.isEmpty())
        dictionary_.append(QByteArray(1, '\0'));
}

QByteArray Mutator::next()
{
    QByteArray b = seeds_[turn_++ % seeds_.size()];
    const int edits = 1 + int(rng_.bounded(8));
    for (int e = 0; e < edits; ++e) {
        const quint32 size = quint32(b.size());
        const qsizetype at = size ? qsizetype(rng_.bounded(size + 1)) : 0;
        // An empty buffer can only grow, so it always takes a dictionary insertion.
        switch (size ? rng_.bounded(6) : 2) {
        // at may equal size, one past the last byte, so it is clamped.
        case 0: b[qMin(at, b.size() - 1)] = char(rng_.bounded(256)); break;
        case 1: b.remove(at, qsizetype(1 + rng_.bounded(64))); break;
        case 2: b.insert(at, dictionary_[int(rng_.bounded(quint32(dictionary_.size())))]); break;
        case 3: b.insert(at, b.mid(qsizetype(rng_.bounded(size)), qsizetype(1 + rng_.bounded(200)))); break;
        case 4: { // a stretch of another seed in place of the same stretch here
            const QByteArray &other = seeds_[int(rng_.bounded(quint32(seeds_.size())))];
            if (other.size() > at)
                b.replace(at, 32, other.mid(at, 32));
            break;
        }
        // Case 5 cuts the input at at; at equal to size leaves it whole.
        default: b.truncate(at); break;
        }
    }
    return b;
}

} // namespace fuzzing
