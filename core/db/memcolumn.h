#pragma once

#include "core/db/cellarena.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

// Plain values in blocks of a fixed size kept in a CellArena: growing never
// moves or copies the values already there. The first block grows as a
// vector does, so a small table stays small. Values past the end read as 0
// through get().
template <typename T> class BlockArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr unsigned kShift = 12;
    static constexpr size_t kBlock = size_t(1) << kShift;
    static constexpr size_t kMask = kBlock - 1;

    explicit BlockArray(CellArena *arena) : arena_(arena), blocks_(ArenaAllocator<T *>(arena)) {}
    BlockArray(const BlockArray &o, CellArena *arena) : arena_(arena), blocks_(ArenaAllocator<T *>(arena))
    {
        growTo(o.size_);
        // only the blocks its values reach: it may keep more (emptied, or
        // loaded again with fewer values) for the values set next
        for (size_t b = 0; b * kBlock < o.size_; ++b)
            std::memcpy(blocks_[b], o.blocks_[b], std::min(kBlock, o.size_ - b * kBlock) * sizeof(T));
    }
    BlockArray(BlockArray &&o) noexcept
        : arena_(o.arena_), blocks_(std::move(o.blocks_)), size_(o.size_), capacity_(o.capacity_),
          firstCapacity_(o.firstCapacity_)
    {
        o.blocks_.clear();
        o.size_ = o.capacity_ = o.firstCapacity_ = 0;
    }
    BlockArray(const BlockArray &) = delete;
    BlockArray &operator=(const BlockArray &) = delete;
    ~BlockArray() { clear(); }

    size_t size() const { return size_; }
    const T &operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }
    T &operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
    T get(size_t i) const { return i < size_ ? (*this)[i] : T{}; }

    // Grows with zero values up to n (never shrinks).
    void growTo(size_t n)
    {
        while (size_ < n) {
            reserveFor(n);
            const size_t add = std::min(n, capacity_) - size_;
            std::memset(static_cast<void *>(&(*this)[size_]), 0, add * sizeof(T));
            size_ += add;
        }
    }
    // Sizes the first block for n values (up to a block) before the first
    // value comes, so that a load of a known number of rows never grows it.
    void reserveFirst(size_t n)
    {
        if (blocks_.empty() && n > 0) {
            firstCapacity_ = capacity_ = std::min(kBlock, std::max<size_t>(n, 16));
            blocks_.push_back(static_cast<T *>(arena_->allocate(firstCapacity_ * sizeof(T))));
        }
    }
    bool canAppend() const { return size_ < capacity_; }
    void appendUnchecked(T v) // needs canAppend()
    {
        (*this)[size_] = v;
        ++size_;
    }
    // Inline where a value goes into a place the array has (a place taken
    // again, or the next one of a load); growing is a call of its own.
    void set(size_t i, T v)
    {
        if (i < size_) {
            (*this)[i] = v;
        } else if (i == size_ && i < capacity_) { // the next value: the usual case of a load
            (*this)[i] = v;
            ++size_;
        } else {
            setBeyond(i, v);
        }
    }
    // Zero in the places [first, end) below size().
    void zero(size_t first, size_t end)
    {
        end = std::min(end, size_);
        while (first < end) {
            const size_t stop = std::min(end, (first | kMask) + 1); // the end of first's block
            std::memset(static_cast<void *>(&(*this)[first]), 0, (stop - first) * sizeof(T));
            first = stop;
        }
    }
    // No values; the blocks stay for the values set next.
    void empty() { size_ = 0; }
    void clear()
    {
        for (size_t b = 0; b < blocks_.size(); ++b)
            arena_->deallocate(blocks_[b], (b == 0 ? firstCapacity_ : kBlock) * sizeof(T));
        std::vector<T *, ArenaAllocator<T *>>(ArenaAllocator<T *>(arena_)).swap(blocks_);
        size_ = capacity_ = firstCapacity_ = 0;
    }

private:
    Q_NEVER_INLINE void setBeyond(size_t i, T v)
    {
        growTo(i + 1);
        (*this)[i] = v;
    }
    // Makes room past size_, in the block size_ falls in.
    void reserveFor(size_t n)
    {
        if (size_ < capacity_)
            return;
        if (blocks_.empty()) {
            firstCapacity_ = capacity_ = std::min(kBlock, std::max<size_t>(n, 16));
            blocks_.push_back(static_cast<T *>(arena_->allocate(firstCapacity_ * sizeof(T))));
        } else if (firstCapacity_ < kBlock) {
            const size_t capacity = std::min(kBlock, std::max(n, firstCapacity_ * 2));
            T *bigger = static_cast<T *>(arena_->allocate(capacity * sizeof(T)));
            std::memcpy(static_cast<void *>(bigger), blocks_[0], size_ * sizeof(T));
            arena_->deallocate(blocks_[0], firstCapacity_ * sizeof(T));
            blocks_[0] = bigger;
            firstCapacity_ = capacity_ = capacity;
        } else {
            blocks_.push_back(static_cast<T *>(arena_->allocate(kBlock * sizeof(T))));
            capacity_ += kBlock;
        }
    }

    CellArena *arena_;
    std::vector<T *, ArenaAllocator<T *>> blocks_; // in the arena too: no allocation of its own
    size_t size_ = 0;
    size_t capacity_ = 0;      // of the blocks there are
    size_t firstCapacity_ = 0; // of block 0, which grows up to kBlock
};

// The texts of one column, each kept once as UTF-8 and numbered from 1 in
// the order they first came (0 stands for null); a cell holds only the
// number. Equal numbers are equal texts. Repeated texts share one number: a
// run of one value always, any repeat among the first few texts (compared
// one by one) and any repeat once the column has enough texts to index
// them, while it keeps that index; it drops it once nearly every text has
// turned out new (names, codes), where it would only cost time and memory.
// Between the few and the index (a page of a list) a text that is not the
// one before it is kept without a look.
//
// The bytes lie in 64 KB chunks, one after another in one numbering of
// positions; a text never crosses into the next chunk (it starts the next
// one instead), and a text longer than a chunk gets chunks of its own, in
// one piece of memory. The first chunk grows as a vector does.
class TextPool {
public:
    explicit TextPool(CellArena *arena)
        : arena_(arena), chunks_(ArenaAllocator<char *>(arena)), pieces_(ArenaAllocator<Piece>(arena)), ends_(arena),
          buckets_(ArenaAllocator<Bucket>(arena))
    {
    }
    TextPool(const TextPool &o, CellArena *arena);
    TextPool(TextPool &&o) noexcept;
    TextPool(const TextPool &) = delete;
    TextPool &operator=(const TextPool &) = delete;
    ~TextPool() { clear(); }

    // The number of the text, adding it when it is new.
    quint32 intern(const char *utf8, size_t n)
    {
        if (last_ != 0 && SameBytes(lastBytes_, utf8, n))
            return last_;
        return internNew(utf8, n);
    }
    // The same of a text of no byte or of one ASCII byte (an amount's
    // digit): each such text is looked up once, then read from a table.
    quint32 internByte(const char *utf8, size_t n)
    {
        const size_t k = n == 0 ? 0 : size_t(quint8(*utf8)) + 1;
        if (byteIds_ && byteIds_[k] != 0)
            return byteIds_[k];
        return internByteNew(utf8, n, k);
    }
    // Short texts compare in a few loads rather than a call.
    static bool SameBytes(QByteArrayView a, const char *b, size_t n)
    {
        if (size_t(a.size()) != n)
            return false;
        const char *p = a.data();
        if (n >= 8 && n <= 16)
            return SameEnds<quint64>(p, b, n);
        if (n >= 4 && n < 8)
            return SameEnds<quint32>(p, b, n);
        if (n < 4) // the first, middle and last byte are all of them
            return n == 0 || (p[0] == b[0] && p[n / 2] == b[n / 2] && p[n - 1] == b[n - 1]);
        return std::memcmp(p, b, n) == 0;
    }
    QByteArrayView bytes(quint32 id) const
    {
        const quint32 s = ends_[id - 1];
        const quint32 e = ends_[id];
        if (e == s)
            return {};
        // a text that would have crossed a chunk's end starts at the next one
        const quint32 start = (s >> kChunkShift) != ((e - 1) >> kChunkShift) ? ChunkStartFrom(s) : s;
        return QByteArrayView(chunks_[start >> kChunkShift] + (start & kChunkMask), qsizetype(e - start));
    }
    QString text(quint32 id) const
    {
        const QByteArrayView b = bytes(id);
        return b.isEmpty() ? QString(QLatin1StringView("")) : QString::fromUtf8(b.data(), b.size());
    }
    // Room for about n texts before the first comes (a load of known rows).
    void expect(size_t n) { ends_.reserveFirst(n + 1); }
    // One more than the highest number given out.
    quint32 idLimit() const { return ends_.size() == 0 ? 1 : quint32(ends_.size()); }
    // Names this pool's numbering: a number's text never changes while the
    // tag stays, and no other pool, before or after, has the same tag (an
    // emptied pool, or a copy, numbers its texts anew under a new one).
    quint64 tag() const { return tag_; }
    // Whether equal texts always have equal numbers.
    bool idsDistinct() const;
    void clear();
    // No texts; the first chunk's memory stays for the texts kept next
    // (texts beyond it are given back, as clear does).
    void empty();

private:
    // The first and the last sizeof(W) bytes of two texts of n bytes, n
    // between sizeof(W) and twice that: all of them.
    template <typename W> static bool SameEnds(const char *p, const char *b, size_t n)
    {
        W x[2], y[2];
        std::memcpy(&x[0], p, sizeof(W));
        std::memcpy(&y[0], b, sizeof(W));
        std::memcpy(&x[1], p + n - sizeof(W), sizeof(W));
        std::memcpy(&y[1], b + n - sizeof(W), sizeof(W));
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }

    static constexpr unsigned kChunkShift = 16;
    static constexpr quint32 kChunk = quint32(1) << kChunkShift;
    static constexpr quint32 kChunkMask = kChunk - 1;
    // pos when it is a chunk's start, else the next chunk's start
    static quint32 ChunkStartFrom(quint32 pos) { return quint32((quint64(pos) + kChunkMask) & ~quint64(kChunkMask)); }

    struct Bucket {
        quint32 id = 0;  // 0: empty
        quint32 tag = 0; // high bits of the text's hash: most probes need not read the text
    };
    quint32 internNew(const char *utf8, size_t bytes);
    quint32 internByteNew(const char *utf8, size_t bytes, size_t k);
    static constexpr size_t kByteIds = 129; // no byte, and each ASCII byte
    quint32 findFew(const char *utf8, size_t bytes, quint32 texts) const; // without the index
    void makeIndex(); // of the texts kept so far
    quint32 find(const char *utf8, size_t bytes, size_t hash) const;
    void place(quint32 id, size_t hash);
    void rehash(size_t capacity);
    quint32 store(const char *utf8, size_t bytes); // the bytes' start position
    quint32 remember(quint32 id); // the last text asked for: id

    using Piece = std::pair<char *, size_t>;
    CellArena *arena_;
    std::vector<char *, ArenaAllocator<char *>> chunks_; // by position >> kChunkShift
    std::vector<Piece, ArenaAllocator<Piece>> pieces_; // the memory chunks_ points into, with its sizes
    quint32 firstCapacity_ = 0;  // of chunk 0 (it grows up to kChunk)
    quint32 used_ = 0;           // the next free position
    BlockArray<quint32> ends_;   // ends_[id]: where text id ends; ends_[0] = 0
    std::vector<Bucket, ArenaAllocator<Bucket>> buckets_; // open addressing, at most half full
    quint32 *byteIds_ = nullptr; // the numbers of the texts of no byte or one ASCII byte (0: not asked yet)
    quint32 last_ = 0;           // the last text asked for: runs of one value skip the index
    QByteArrayView lastBytes_;   // its bytes, where they lie now (a run's test reads no positions)
    bool indexed_ = true;
    bool repeats_ = false; // a text was kept twice before the index was made
    quint32 asked_ = 0; // texts looked up in the index, and how many were new
    quint32 added_ = 0;
    quint64 tag_ = NextTag();
    static quint64 NextTag();
};

// The cells of one column, kept by the type of their values. The first
// non-null value sets the form: integers and doubles in plain arrays with a
// bit per cell for null, booleans likewise, texts as numbers into the
// column's TextPool. A value of another type turns the column into one of
// QVariant cells, so every value comes back exactly as it was stored (type
// included). Cells past the end of the arrays are null, so a column that is
// null all along costs nothing.
class MemColumn {
public:
    enum class Store : quint8 { Empty, Int, LongLong, Double, Bool, Text, Variant };

    explicit MemColumn(CellArena *arena) : ints_(arena), reals_(arena), ids_(arena), valid_(arena), pool_(arena) {}
    MemColumn(const MemColumn &o, CellArena *arena);
    MemColumn(MemColumn &&) noexcept = default;
    MemColumn(const MemColumn &) = delete;
    MemColumn &operator=(const MemColumn &) = delete;

    Store store() const { return store_; }
    // How many cells a load is about to fill: the arrays that the first
    // value starts are made that size at once.
    void expectRows(size_t n) { expected_ = quint32(std::min<size_t>(n, BlockArray<qint64>::kBlock)); }

    QVariant value(quint32 slot) const;
    // Null as an invalid QVariant or one holding a null value.
    bool isNull(quint32 slot) const;
    void setValue(quint32 slot, const QVariant &v);
    void setNull(quint32 slot);
    // setNull of every slot of the runs [first, end) (the rows a table
    // frees at once: a run's cells are cleared together).
    using SlotRun = std::pair<quint32, quint32>;
    void setNulls(const std::vector<SlotRun> &runs);

    // A loader's fast paths: the same as setValue with a qlonglong, a double,
    // a bool or the QString of the UTF-8 text. Appending the next cell of a
    // column without nulls costs a store.
    void setInt64(quint32 slot, qint64 v)
    {
        if (store_ == Store::LongLong && dense_ && slot == ints_.size() && ints_.canAppend())
            ints_.appendUnchecked(v);
        else if (store_ == Store::LongLong && slot < ints_.size())
            setHeld(ints_, slot, v);
        else
            setNumber(slot, Store::LongLong, v);
    }
    void setDouble(quint32 slot, double v)
    {
        if (store_ == Store::Double && dense_ && slot == reals_.size() && reals_.canAppend())
            reals_.appendUnchecked(v);
        else if (store_ == Store::Double && slot < reals_.size())
            setHeld(reals_, slot, v);
        else
            setDoubleSlow(slot, v);
    }
    void setBool(quint32 slot, bool v)
    {
        if (store_ == Store::Bool && dense_ && slot == ints_.size() && ints_.canAppend())
            ints_.appendUnchecked(v ? 1 : 0);
        else
            setNumber(slot, Store::Bool, v ? 1 : 0);
    }
    // The same as setValue with a QString of the text (empty is '', not null).
    void setText(quint32 slot, QStringView text)
    {
        // none or one ASCII character (an amount's digit): its byte as it is
        if (store_ == Store::Text && text.size() <= 1 && (text.isEmpty() || text.front().unicode() < 0x80)) {
            const char c = text.isEmpty() ? '\0' : char(text.front().unicode());
            ids_.set(slot, pool_.internByte(&c, size_t(text.size())));
            return;
        }
        setLongerText(slot, text);
    }
    void setUtf8(quint32 slot, const char *utf8, size_t bytes)
    {
        if (store_ == Store::Text)
            ids_.set(slot, pool_.intern(utf8, bytes));
        else
            setUtf8Slow(slot, utf8, bytes);
    }

    // Texts (store() == Text): the number of a cell's text (0 when null) and
    // the text of a number; numbers stay below textIdLimit().
    quint32 textId(quint32 slot) const { return ids_.get(slot); }
    // The text of number `id` of this column's texts into a cell again.
    void setTextId(quint32 slot, quint32 id) { ids_.set(slot, id); }
    // (The arrays of numbers need no null bits while every cell below their
    // ends holds a value: a load of a column without nulls keeps none.)
    quint32 textIdLimit() const { return pool_.idLimit(); }
    QString textOf(quint32 id) const { return pool_.text(id); }
    quint64 textTag() const { return pool_.tag(); } // see TextPool::tag
    QByteArrayView utf8Of(quint32 id) const { return pool_.bytes(id); }
    bool textIdsDistinct() const { return pool_.idsDistinct(); }

    // Numbers (Int, LongLong, Double, Bool): a cell's value, 0 for null.
    bool holdsNumbers() const
    {
        return store_ == Store::Int || store_ == Store::LongLong || store_ == Store::Double || store_ == Store::Bool;
    }
    // Integers (Int, LongLong, Bool): a cell's value, 0 for null.
    bool holdsIntegers() const { return store_ == Store::Int || store_ == Store::LongLong || store_ == Store::Bool; }
    qint64 integer(quint32 slot) const { return valid(slot) ? ints_[slot] : 0; }
    double number(quint32 slot) const
    {
        if (!valid(slot))
            return 0;
        return store_ == Store::Double ? reals_[slot] : double(ints_[slot]);
    }

    void clear();
    // No values and no form (the first value sets it again, as in a new
    // column); the memory of the arrays and texts stays for the values set
    // next.
    void empty();
    // No cells (every slot free again): the form and the texts stay, and so
    // does the memory, so that the next rows fill the column as a load does.
    void dropCells();

private:
    size_t numberCount() const { return store_ == Store::Double ? reals_.size() : ints_.size(); }
    bool valid(quint32 slot) const
    {
        return slot < numberCount() && (dense_ || (valid_.get(slot / 64) >> (slot % 64) & 1u));
    }
    void markValid(quint32 slot, bool on)
    {
        // a value again in a cell of a column that keeps null bits: one bit set
        if (on && !dense_ && slot / 64 < valid_.size()) {
            valid_[slot / 64] |= quint64(1) << (slot % 64);
            return;
        }
        markValidSlow(slot, on);
    }
    void markValidSlow(quint32 slot, bool on);
    // A number into a cell below the end of its array (a row's slot taken
    // again): a column without nulls there has nothing to mark.
    template <typename T> void setHeld(BlockArray<T> &values, quint32 slot, T v)
    {
        if (!dense_)
            markValid(slot, true);
        values[slot] = v;
    }
    void keepNullBits(); // from dense to a bit per cell
    void setNumber(quint32 slot, Store store, qint64 n);
    void setDoubleSlow(quint32 slot, double v);
    void setUtf8Slow(quint32 slot, const char *utf8, size_t bytes);
    void setLongerText(quint32 slot, QStringView text); // setText of any other text
    void setVariant(quint32 slot, const QVariant &v);
    void toVariants(); // keeps every value, as QVariant cells

    Store store_ = Store::Empty;
    quint32 expected_ = 0; // cells a load is about to fill (0: not known)
    bool dense_ = true; // numbers: no null below numberCount(), valid_ unused
    BlockArray<qint64> ints_;    // Int, LongLong, Bool
    BlockArray<double> reals_;   // Double
    BlockArray<quint32> ids_;    // Text
    BlockArray<quint64> valid_;  // numbers unless dense_: bit set = not null
    TextPool pool_;
    std::vector<QVariant> vars_; // Variant
};
