#include "core/db/memcolumn.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

quint64 Mix(quint64 h)
{
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
}

// The hash of a text, read eight bytes at a time (a short text in two
// overlapping loads): the texts of a column are mostly short codes and
// names, hashed inline rather than by a call per text.
size_t HashOf(const char *utf8, size_t bytes)
{
    quint64 h = quint64(bytes) * 0x9e3779b97f4a7c15ull;
    size_t n = bytes;
    const char *p = utf8;
    for (; n > 16; n -= 8, p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = Mix(h ^ w);
    }
    quint64 a = 0, b = 0;
    if (n >= 8) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
        quint32 x, y;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else if (n > 0) {
        a = quint64(quint8(p[0])) | quint64(quint8(p[n / 2])) << 8 | quint64(quint8(p[n - 1])) << 16;
    }
    return size_t(Mix(Mix(h ^ a) ^ b));
}

quint32 TagOf(size_t hash) { return quint32(quint64(hash) >> 32); }

// Once this many texts have been looked up (and at each multiple), a column
// where nearly all were new (at least 15 in 16) stops indexing its texts.
constexpr quint32 kIndexTrial = 4096;

// A column of at most this many texts compares a new text with each of
// them instead of hashing it: every repeat shares its number.
constexpr quint32 kTextsWithoutIndex = 8;

// Past those, texts are kept without a look until the column has this many
// (a page of a list never gets there): then the index of them all is made,
// and repeats share a number from then on.
constexpr quint32 kTextsBeforeIndex = 64;

// The places of the index first made (at most half of them used).
constexpr size_t kFirstIndex = 256;

// The first chunk of texts, before it grows: room for a page of short
// texts (30 codes or names) without growing more than once.
constexpr size_t kFirstChunk = 256;

} // namespace

// --- TextPool ----------------------------------------------------------------

quint64 TextPool::NextTag()
{
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

TextPool::TextPool(const TextPool &o, CellArena *arena)
    : arena_(arena), chunks_(ArenaAllocator<char *>(arena)), pieces_(ArenaAllocator<Piece>(arena)),
      firstCapacity_(o.firstCapacity_), used_(o.used_), ends_(o.ends_, arena),
      buckets_(o.buckets_.begin(), o.buckets_.end(), ArenaAllocator<Bucket>(arena)), last_(o.last_),
      indexed_(o.indexed_), repeats_(o.repeats_), asked_(o.asked_), added_(o.added_)
{
    // The numbers of the one-byte texts are not copied: they are only a
    // shortcut of the lookup, and a copy (a save's snapshot of the lines)
    // mostly writes none; it looks each up again on its first write.
    // the same pieces, the chunks at the same places within them
    size_t piece = 0;
    for (const auto &[p, bytes] : o.pieces_) {
        char *copy = static_cast<char *>(arena_->allocate(bytes));
        std::memcpy(copy, p, bytes);
        pieces_.emplace_back(copy, bytes);
    }
    for (char *chunk : o.chunks_) {
        while (chunk < o.pieces_[piece].first || chunk >= o.pieces_[piece].first + o.pieces_[piece].second)
            ++piece;
        chunks_.push_back(pieces_[piece].first + (chunk - o.pieces_[piece].first));
    }
    if (last_ != 0)
        lastBytes_ = bytes(last_); // in this copy's pieces
}

TextPool::TextPool(TextPool &&o) noexcept
    : arena_(o.arena_), chunks_(std::move(o.chunks_)), pieces_(std::move(o.pieces_)),
      firstCapacity_(o.firstCapacity_), used_(o.used_), ends_(std::move(o.ends_)), buckets_(std::move(o.buckets_)),
      byteIds_(o.byteIds_), last_(o.last_), lastBytes_(o.lastBytes_), indexed_(o.indexed_), repeats_(o.repeats_),
      asked_(o.asked_), added_(o.added_), tag_(o.tag_)
{
    o.byteIds_ = nullptr;
    o.chunks_.clear();
    o.pieces_.clear();
    o.firstCapacity_ = o.used_ = o.last_ = 0;
    o.lastBytes_ = {};
    o.tag_ = NextTag();
}

quint32 TextPool::findFew(const char *utf8, size_t bytes, quint32 texts) const
{
    if (used_ > kChunk) { // some text lies beyond the first chunk
        for (quint32 id = 1; id <= texts; ++id)
            if (SameBytes(this->bytes(id), utf8, bytes))
                return id;
        return 0;
    }
    // all in the first chunk, one after another: text id lies between the
    // ends of id - 1 and id
    const char *base = chunks_.empty() ? nullptr : chunks_[0];
    quint32 start = 0;
    for (quint32 id = 1; id <= texts; ++id) {
        const quint32 end = ends_[id];
        if (end - start == bytes && SameBytes(QByteArrayView(base + start, qsizetype(bytes)), utf8, bytes))
            return id;
        start = end;
    }
    return 0;
}

quint32 TextPool::find(const char *utf8, size_t bytes, size_t hash) const
{
    const size_t mask = buckets_.size() - 1;
    const quint32 tag = TagOf(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Bucket &b = buckets_[i];
        if (b.id == 0)
            return 0;
        if (b.tag == tag && SameBytes(this->bytes(b.id), utf8, bytes))
            return b.id;
    }
}

void TextPool::place(quint32 id, size_t hash)
{
    const size_t mask = buckets_.size() - 1;
    size_t i = hash & mask;
    while (buckets_[i].id != 0)
        i = (i + 1) & mask;
    buckets_[i] = Bucket{id, TagOf(hash)};
}

void TextPool::rehash(size_t capacity)
{
    buckets_.assign(capacity, Bucket{});
    for (quint32 id = 1; id < idLimit(); ++id) {
        const QByteArrayView b = bytes(id);
        place(id, HashOf(b.data(), size_t(b.size())));
    }
}

quint32 TextPool::store(const char *utf8, size_t bytes)
{
    if (bytes == 0)
        return used_;
    // the usual case: room behind the last text in the chunk it lies in
    // (the first chunk up to its size, any later one to its end)
    const quint64 room = chunks_.size() == 1 ? firstCapacity_ : quint64(chunks_.size()) << kChunkShift;
    if (used_ + quint64(bytes) <= std::min<quint64>(room, std::numeric_limits<quint32>::max())) {
        const quint32 start = used_;
        std::memcpy(chunks_.back() + (start & kChunkMask), utf8, bytes);
        used_ = quint32(start + bytes);
        return start;
    }
    quint64 start = used_;
    const bool longText = bytes > kChunk;
    if (longText || (start & kChunkMask) + bytes > kChunk)
        start = ChunkStartFrom(used_);
    if (start + bytes > std::numeric_limits<quint32>::max())
        throw std::length_error("MemTable: too much text in one column");
    const size_t chunk = size_t(start >> kChunkShift);
    if (longText) {
        // chunks of its own, in one piece
        const size_t count = (bytes + kChunk - 1) / kChunk;
        char *p = static_cast<char *>(arena_->allocate(count * kChunk));
        pieces_.emplace_back(p, count * kChunk);
        for (size_t i = 0; i < count; ++i)
            chunks_.push_back(p + i * kChunk);
        if (chunk == 0)
            firstCapacity_ = kChunk;
    } else if (chunk == chunks_.size()) {
        const size_t capacity = chunk == 0 ? std::max<size_t>(std::bit_ceil(bytes), kFirstChunk) : kChunk;
        char *p = static_cast<char *>(arena_->allocate(capacity));
        pieces_.emplace_back(p, capacity);
        chunks_.push_back(p);
        if (chunk == 0)
            firstCapacity_ = quint32(capacity);
    } else if (chunk == 0 && start + bytes > firstCapacity_) {
        // the first chunk grows as a vector does
        const size_t capacity = std::min<size_t>(kChunk, std::max<size_t>(std::bit_ceil(start + bytes), 2 * firstCapacity_));
        char *p = static_cast<char *>(arena_->allocate(capacity));
        std::memcpy(p, chunks_[0], used_);
        arena_->deallocate(chunks_[0], firstCapacity_);
        pieces_[0] = {p, capacity};
        chunks_[0] = p;
        firstCapacity_ = quint32(capacity);
    }
    std::memcpy(chunks_[chunk] + (start & kChunkMask), utf8, bytes);
    used_ = quint32(start + bytes);
    return quint32(start);
}

quint32 TextPool::internNew(const char *utf8, size_t bytes)
{
    size_t hash = 0;
    if (indexed_) {
        ++asked_;
        const quint32 texts = idLimit() - 1;
        if (!buckets_.empty()) {
            hash = HashOf(utf8, bytes);
            if (const quint32 id = find(utf8, bytes, hash)) {
                return remember(id);
            }
        } else if (texts < kTextsWithoutIndex) {
            if (const quint32 id = findFew(utf8, bytes, texts))
                return remember(id);
        } // else kept without a look until the index is made
        ++added_;
        if (asked_ >= kIndexTrial && asked_ % kIndexTrial == 0 && added_ >= asked_ - asked_ / 16) {
            indexed_ = false;
            std::vector<Bucket, ArenaAllocator<Bucket>>(ArenaAllocator<Bucket>(arena_)).swap(buckets_);
        }
    }
    if (ends_.size() == 0)
        ends_.growTo(1); // ends_[0] = 0
    if (ends_.size() >= std::numeric_limits<quint32>::max())
        throw std::length_error("MemTable: too many texts in one column");
    store(utf8, bytes);
    const quint32 id = quint32(ends_.size());
    ends_.set(id, used_);
    if (indexed_) {
        if (buckets_.empty()) {
            if (id >= kTextsBeforeIndex)
                makeIndex();
        } else if (size_t(id) * 2 >= buckets_.size()) {
            rehash(buckets_.size() * 2); // places the new text too
        } else {
            place(id, hash);
        }
    }
    return remember(id);
}

quint32 TextPool::internByteNew(const char *utf8, size_t bytes, size_t k)
{
    if (!byteIds_) {
        byteIds_ = static_cast<quint32 *>(arena_->allocate(kByteIds * sizeof(quint32)));
        std::memset(byteIds_, 0, kByteIds * sizeof(quint32));
    }
    const quint32 id = intern(utf8, bytes);
    byteIds_[k] = id;
    return id;
}

quint32 TextPool::remember(quint32 id)
{
    // after store(): the first chunk may have moved as it grew
    last_ = id;
    lastBytes_ = bytes(id);
    return id;
}

void TextPool::makeIndex()
{
    buckets_.assign(kFirstIndex, Bucket{});
    for (quint32 id = 1; id < idLimit(); ++id) {
        const QByteArrayView b = bytes(id);
        const size_t hash = HashOf(b.data(), size_t(b.size()));
        if (find(b.data(), size_t(b.size()), hash))
            repeats_ = true; // kept twice before the index: the numbers say less
        else
            place(id, hash);
    }
}

bool TextPool::idsDistinct() const
{
    if (!indexed_)
        return false;
    return buckets_.empty() ? idLimit() - 1 <= kTextsWithoutIndex : !repeats_;
}

void TextPool::clear()
{
    for (const auto &[p, bytes] : pieces_)
        arena_->deallocate(p, bytes);
    // (a pool never used has nothing to give back)
    if (pieces_.capacity() != 0)
        decltype(pieces_)(ArenaAllocator<Piece>(arena_)).swap(pieces_);
    if (chunks_.capacity() != 0)
        decltype(chunks_)(ArenaAllocator<char *>(arena_)).swap(chunks_);
    firstCapacity_ = 0;
    ends_.clear();
    if (byteIds_) {
        arena_->deallocate(byteIds_, kByteIds * sizeof(quint32));
        byteIds_ = nullptr;
    }
    empty(); // the rest as an emptied pool
}

void TextPool::empty()
{
    if (chunks_.size() > 1) {
        clear();
        return;
    }
    used_ = 0;
    ends_.empty();
    if (buckets_.capacity() != 0)
        std::vector<Bucket, ArenaAllocator<Bucket>>(ArenaAllocator<Bucket>(arena_)).swap(buckets_);
    if (byteIds_)
        std::memset(byteIds_, 0, kByteIds * sizeof(quint32));
    last_ = 0;
    lastBytes_ = {};
    indexed_ = true;
    repeats_ = false;
    asked_ = added_ = 0;
    tag_ = NextTag();
}

// --- MemColumn -----------------------------------------------------------------

namespace {

// The form a value is kept in, or Variant when it has no compact one.
MemColumn::Store StoreOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: return MemColumn::Store::Int;
    case QMetaType::LongLong: return MemColumn::Store::LongLong;
    case QMetaType::Double: return MemColumn::Store::Double;
    case QMetaType::Bool: return MemColumn::Store::Bool;
    case QMetaType::QString: {
        // a null QString and text that UTF-8 cannot carry stay as they are
        const QString *s = static_cast<const QString *>(v.constData());
        return s->isNull() || !s->isValidUtf16() ? MemColumn::Store::Variant : MemColumn::Store::Text;
    }
    default: return MemColumn::Store::Variant;
    }
}

} // namespace

MemColumn::MemColumn(const MemColumn &o, CellArena *arena)
    : store_(o.store_), expected_(o.expected_), dense_(o.dense_), ints_(o.ints_, arena), reals_(o.reals_, arena), ids_(o.ids_, arena), valid_(o.valid_, arena),
      pool_(o.pool_, arena), vars_(o.vars_)
{
}

QVariant MemColumn::value(quint32 slot) const
{
    switch (store_) {
    case Store::Empty: return {};
    case Store::Int: return valid(slot) ? QVariant(int(ints_[slot])) : QVariant();
    case Store::LongLong: return valid(slot) ? QVariant(qlonglong(ints_[slot])) : QVariant();
    case Store::Bool: return valid(slot) ? QVariant(ints_[slot] != 0) : QVariant();
    case Store::Double: return valid(slot) ? QVariant(reals_[slot]) : QVariant();
    case Store::Text: {
        const quint32 id = textId(slot);
        return id == 0 ? QVariant() : QVariant(pool_.text(id));
    }
    case Store::Variant: return slot < vars_.size() ? vars_[slot] : QVariant();
    }
    return {};
}

bool MemColumn::isNull(quint32 slot) const
{
    switch (store_) {
    case Store::Empty: return true;
    case Store::Int:
    case Store::LongLong:
    case Store::Bool:
    case Store::Double: return !valid(slot);
    case Store::Text: return textId(slot) == 0;
    case Store::Variant: {
        if (slot >= vars_.size())
            return true;
        const QVariant &v = vars_[slot];
        return !v.isValid() || v.isNull();
    }
    }
    return true;
}

void MemColumn::keepNullBits()
{
    dense_ = false;
    const size_t n = numberCount();
    for (size_t w = 0; w < n / 64; ++w)
        valid_.set(w, ~quint64(0));
    if (n % 64)
        valid_.set(n / 64, (quint64(1) << (n % 64)) - 1);
}

void MemColumn::markValidSlow(quint32 slot, bool on)
{
    if (dense_) {
        // a null below the end, or a gap of nulls before a value
        if (on ? slot <= numberCount() : slot >= numberCount())
            return;
        keepNullBits();
    }
    const size_t word = slot / 64;
    const quint64 bit = quint64(1) << (slot % 64);
    if (on)
        valid_.set(word, valid_.get(word) | bit);
    else if (word < valid_.size())
        valid_[word] &= ~bit;
}

void MemColumn::setNull(quint32 slot)
{
    switch (store_) {
    case Store::Empty: return;
    case Store::Int:
    case Store::LongLong:
    case Store::Bool:
    case Store::Double:
        if (slot < numberCount())
            markValid(slot, false);
        return;
    case Store::Text:
        if (slot < ids_.size())
            ids_[slot] = 0;
        return;
    case Store::Variant:
        if (slot < vars_.size())
            vars_[slot] = QVariant();
        return;
    }
}

void MemColumn::setNulls(const std::vector<SlotRun> &runs)
{
    switch (store_) {
    case Store::Empty: return;
    case Store::Int:
    case Store::LongLong:
    case Store::Bool:
    case Store::Double: {
        const size_t count = numberCount();
        for (const auto &[first, last] : runs) {
            const size_t end = std::min<size_t>(last, count);
            if (first >= end)
                continue;
            if (dense_)
                keepNullBits();
            // the run's bits cleared a word at a time
            for (size_t bit = first; bit < end && bit / 64 < valid_.size();) {
                const size_t word = bit / 64;
                const size_t lo = bit % 64, hi = std::min<size_t>(64, end - word * 64);
                const quint64 below = hi == 64 ? ~quint64(0) : (quint64(1) << hi) - 1;
                valid_[word] &= ~(below & ~((quint64(1) << lo) - 1));
                bit = (word + 1) * 64;
            }
        }
        return;
    }
    case Store::Text:
        for (const auto &[first, end] : runs)
            ids_.zero(first, end);
        return;
    case Store::Variant:
        for (const auto &[first, end] : runs)
            for (quint32 slot = first; slot < end && slot < vars_.size(); ++slot)
                vars_[slot] = QVariant();
        return;
    }
}

void MemColumn::setNumber(quint32 slot, Store store, qint64 n)
{
    if (store_ == Store::Empty) {
        store_ = store;
        ints_.reserveFirst(expected_);
    }
    if (store_ != store) {
        toVariants();
        switch (store) {
        case Store::Int: setVariant(slot, QVariant(int(n))); return;
        case Store::Bool: setVariant(slot, QVariant(n != 0)); return;
        default: setVariant(slot, QVariant(qlonglong(n))); return;
        }
    }
    markValid(slot, true);
    ints_.set(slot, n);
}

void MemColumn::setDoubleSlow(quint32 slot, double v)
{
    if (store_ == Store::Empty) {
        store_ = Store::Double;
        reals_.reserveFirst(expected_);
    }
    if (store_ != Store::Double) {
        toVariants();
        setVariant(slot, QVariant(v));
        return;
    }
    markValid(slot, true);
    reals_.set(slot, v);
}

void MemColumn::setUtf8Slow(quint32 slot, const char *utf8, size_t bytes)
{
    if (store_ == Store::Empty) {
        store_ = Store::Text;
        ids_.reserveFirst(expected_);
        pool_.expect(expected_);
        ids_.set(slot, pool_.intern(utf8, bytes));
        return;
    }
    toVariants();
    setVariant(slot, QVariant(QString::fromUtf8(utf8, qsizetype(bytes))));
}

void MemColumn::setVariant(quint32 slot, const QVariant &v)
{
    if (slot >= vars_.size())
        vars_.resize(size_t(slot) + 1);
    vars_[slot] = v;
}

namespace {

// The UTF-8 of a short text without surrogates (a date, a code, a digit, the
// "¥" of an amount, a name) written into `out` (room for three bytes a
// character); false when a surrogate asks for Qt's own conversion. (A
// QStringEncoder writing into the same buffer costs a house pick 2% more:
// its set-up is paid per cell.)
bool ShortUtf8(QStringView text, char *out, size_t &bytes)
{
    size_t n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out[n++] = char(u);
        } else if (u < 0x800) {
            out[n++] = char(0xC0 | (u >> 6));
            out[n++] = char(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            out[n++] = char(0xE0 | (u >> 12));
            out[n++] = char(0x80 | ((u >> 6) & 0x3F));
            out[n++] = char(0x80 | (u & 0x3F));
        } else {
            return false;
        }
    }
    bytes = n;
    return true;
}

} // namespace

void MemColumn::setLongerText(quint32 slot, QStringView text)
{
    // a short text goes in from the stack: no copy made on the heap
    constexpr qsizetype kShort = 64;
    if (text.size() <= kShort) {
        char utf8[kShort * 3];
        size_t bytes = 0;
        if (ShortUtf8(text, utf8, bytes)) {
            setUtf8(slot, utf8, bytes);
            return;
        }
    }
    if (!text.isValidUtf16()) { // half a surrogate pair: kept as it is, as setValue keeps it
        toVariants();
        setVariant(slot, QVariant(text.toString()));
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    setUtf8(slot, utf8.constData(), size_t(utf8.size()));
}

void MemColumn::setValue(quint32 slot, const QVariant &v)
{
    if (!v.isValid()) {
        setNull(slot);
        return;
    }
    const Store s = store_ == Store::Variant ? Store::Variant : StoreOf(v);
    switch (s) {
    case Store::Int: setNumber(slot, Store::Int, v.toInt()); return;
    case Store::LongLong: setNumber(slot, Store::LongLong, v.toLongLong()); return;
    case Store::Bool: setNumber(slot, Store::Bool, v.toBool() ? 1 : 0); return;
    case Store::Double: setDouble(slot, v.toDouble()); return;
    case Store::Text:
        setText(slot, *static_cast<const QString *>(v.constData()));
        return;
    case Store::Empty:
    case Store::Variant:
        toVariants();
        setVariant(slot, v);
        return;
    }
}

void MemColumn::toVariants()
{
    if (store_ == Store::Variant)
        return;
    size_t n = 0;
    switch (store_) {
    case Store::Int:
    case Store::LongLong:
    case Store::Bool: n = ints_.size(); break;
    case Store::Double: n = reals_.size(); break;
    case Store::Text: n = ids_.size(); break;
    default: break;
    }
    std::vector<QVariant> vars;
    vars.reserve(n);
    for (size_t i = 0; i < n; ++i)
        vars.push_back(value(quint32(i)));
    clear();
    vars_.swap(vars);
    store_ = Store::Variant;
}

void MemColumn::empty()
{
    dropCells();
    store_ = Store::Empty;
    pool_.empty();
    std::vector<QVariant>().swap(vars_);
}

void MemColumn::dropCells()
{
    expected_ = 0;
    dense_ = true;
    ints_.empty();
    reals_.empty();
    ids_.empty();
    valid_.empty();
    vars_.clear();
}

void MemColumn::clear()
{
    store_ = Store::Empty;
    dense_ = true;
    ints_.clear();
    reals_.clear();
    ids_.clear();
    valid_.clear();
    pool_.clear();
    std::vector<QVariant>().swap(vars_);
}
