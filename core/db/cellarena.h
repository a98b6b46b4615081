#pragma once
#include <cstddef>
#include <type_traits>
#include <vector>

// The memory of one MemTable's cells. Pieces come in power-of-two sizes
// (64 bytes up) cut from regions the arena takes from the system; a piece
// given back waits in a list of its size for the next request of that size,
// and everything goes back when the arena is destroyed. The first regions
// are small (a table of a few rows costs a few kilobytes); once the table
// has grown past a megabyte the regions are 2 MB, aligned, and the kernel is
// asked to back them with huge pages: a large load then takes one page fault
// per 2 MB instead of one per 4 KB. Not thread-safe (one per table).
class CellArena {
public:
    CellArena() = default;
    CellArena(const CellArena &) = delete;
    CellArena &operator=(const CellArena &) = delete;
    ~CellArena();

    void *allocate(size_t bytes);             // 16-byte aligned; bytes > 0
    void deallocate(void *p, size_t bytes);   // bytes as asked for
    size_t reserved() const { return reserved_; } // taken from the system

    static constexpr size_t kHugePage = size_t(2) << 20;

private:
    struct Region {
        void *base;
        size_t bytes;
        bool mapped; // from mmap (else operator new)
    };
    struct FreePiece {
        FreePiece *next;
    };
    static constexpr unsigned kMinClass = 6;  // 64 bytes
    static constexpr unsigned kHugeClass = 21; // 2 MB: pieces this large get regions of their own
    static constexpr size_t kHugeFrom = size_t(1) << 20;

    static unsigned classOf(size_t bytes);
    Region takeRegion(size_t bytes, bool huge);
    static void giveBack(const Region &r);
    void keepRest(); // the unused end of the current region goes to the lists

    std::vector<Region> regions_;
    FreePiece *free_[kHugeClass] = {};
    char *next_ = nullptr;
    char *end_ = nullptr;
    size_t reserved_ = 0;
};

// Lets std::vector keep its elements in a CellArena (operator new without
// one). Containers swap and move their arena along with their elements.
template <typename T> class ArenaAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using propagate_on_container_copy_assignment = std::true_type;

    ArenaAllocator() = default;
    explicit ArenaAllocator(CellArena *arena) : arena_(arena) {}
    template <typename U> ArenaAllocator(const ArenaAllocator<U> &o) : arena_(o.arena()) {}

    T *allocate(size_t n)
    {
        return static_cast<T *>(arena_ ? arena_->allocate(n * sizeof(T)) : ::operator new(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n)
    {
        if (arena_)
            arena_->deallocate(p, n * sizeof(T));
        else
            ::operator delete(p);
    }
    CellArena *arena() const { return arena_; }
    template <typename U> bool operator==(const ArenaAllocator<U> &o) const { return arena_ == o.arena(); }

private:
    CellArena *arena_ = nullptr;
};
