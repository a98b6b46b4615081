/*
 * Hands out power-of-two pieces by carving them off the current region, or reuses a given-back
 * piece from the free list of its class. A leftover region tail is split into free pieces before a
 * new region is taken. Requests of 2 MB or more each get an aligned mapping of their own, and
 * deallocate unmaps those at once.
 */
#include "core/db/cellarena.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// The smallest ordinary region; later regions grow with the total reserved so far.
constexpr size_t kFirstRegion = size_t(16) << 10;

} // namespace

CellArena::~CellArena()
{
    for (const Region &r : regions_)
        giveBack(r);
}

unsigned CellArena::classOf(size_t bytes)
{
    // Rounds up to the next power of two, with a floor of 64 bytes: 100 bytes gives
    // bit_width(99)=7, a 128-byte class, and 64 gives class 6.
    return std::max(kMinClass, unsigned(std::bit_width(std::max<size_t>(bytes, 1) - 1)));
}

CellArena::Region CellArena::takeRegion(size_t bytes, bool huge)
{
#ifdef __linux__
    if (huge) {
        // map a page more, keep the aligned middle
        const size_t span = bytes + kHugePage;
        void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<uintptr_t>(raw);
        // Rounds the start up to a 2 MB boundary; the slack before it and past aligned+bytes is
        // unmapped.
        const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        const uintptr_t tail = aligned + bytes;
        if (start + span > tail)
            munmap(reinterpret_cast<void *>(tail), start + span - tail);
        void *base = reinterpret_cast<void *>(aligned);
        madvise(base, bytes, MADV_HUGEPAGE); // a hint: without huge pages the region still works
        reserved_ += bytes;
        return Region{base, bytes, true};
    }
#else
    (void)huge;
#endif
    void *base = ::operator new(bytes);
    reserved_ += bytes;
    return Region{base, bytes, false};
}

void CellArena::giveBack(const Region &r)
{
#ifdef __linux__
    if (r.mapped) {
        munmap(r.base, r.bytes);
        return;
    }
#endif
    ::operator delete(r.base);
}

void CellArena::keepRest()
{
    while (end_ - next_ >= ptrdiff_t(size_t(1) << kMinClass)) {
        const size_t rest = size_t(end_ - next_);
        // Takes the largest power of two that fits, capped below the huge class: a 3000-byte rest
        // yields 2048, 512, 256 and 128, and the last 56 bytes are dropped.
        const unsigned c = std::min(unsigned(std::bit_width(rest) - 1), kHugeClass - 1);
        auto *piece = reinterpret_cast<FreePiece *>(next_);
        piece->next = free_[c];
        free_[c] = piece;
        next_ += size_t(1) << c;
    }
    next_ = end_ = nullptr;
}

void *CellArena::allocate(size_t bytes)
{
    const unsigned c = classOf(bytes);
    if (c >= kHugeClass) {
        const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        // Reserving first means a failing push_back cannot lose a region already taken.
        regions_.reserve(regions_.size() + 1);
        const Region r = takeRegion(size, true);
        regions_.push_back(r);
        return r.base;
    }
    if (FreePiece *p = free_[c]) {
        free_[c] = p->next;
        return p;
    }
    const size_t piece = size_t(1) << c;
    if (size_t(end_ - next_) < piece) {
        keepRest();
        const bool huge = reserved_ >= kHugeFrom;
        // Before 1 MB each region at least matches what is already reserved, so the total roughly
        // doubles; afterwards every region is one 2 MB huge page.
        const size_t size = huge ? kHugePage : std::bit_ceil(std::max({piece, kFirstRegion, reserved_}));
        regions_.reserve(regions_.size() + 1);
        const Region r = takeRegion(size, huge);
        regions_.push_back(r);
        next_ = static_cast<char *>(r.base);
        end_ = next_ + size;
    }
    void *out = next_;
    next_ += piece;
    return out;
}

void CellArena::deallocate(void *p, size_t bytes)
{
    if (!p)
        return;
    const unsigned c = classOf(bytes);
    if (c >= kHugeClass) {
        // Huge pieces are found by their base address; an unknown pointer is ignored.
        const auto it = std::find_if(regions_.begin(), regions_.end(), [p](const Region &r) { return r.base == p; });
        if (it != regions_.end()) {
            reserved_ -= it->bytes;
            giveBack(*it);
            regions_.erase(it);
        }
        return;
    }
    auto *piece = static_cast<FreePiece *>(p);
    piece->next = free_[c];
    free_[c] = piece;
}
