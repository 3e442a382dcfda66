#pragma once
// Storage for the multi-megabyte grids of terrain tiles (heights, texture weights, sample
// buffers). A streaming grid fills a hundred megabytes of fresh memory while it builds its tiles,
// and on this scale the page faults of first touch cost more than computing the data. Blocks of
// a megabyte or more therefore get a mapping of their own whose zero pages are faulted in by
// whichever threads first write them (the parallel rows of a pipeline stage), instead of being
// cleared up front by one thread as std::vector's resize does. Smaller blocks use the heap.
// Released large blocks are kept (up to a bound) and handed to the next request of the same
// size, already faulted in: a pass's sample buffer, and the grids of a regenerated terrain,
// then cost no page faults at all. A caller that writes every element asks for the block as it
// is (resize_for_overwrite) and skips clearing it too.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace large_array_detail {
constexpr size_t kLargeBytes = size_t{1} << 20;  // from here on a block gets its own mapping
/// A block of `bytes`: zero-filled when `zeroed` (a fresh mapping is, untouched), otherwise with
/// whatever a reused block holds. Throws std::bad_alloc when there is no memory. Free with the
/// same size.
void* Allocate(size_t bytes, bool zeroed);
void Free(void* p, size_t bytes) noexcept;
}  // namespace large_array_detail

/// Bytes of released large blocks kept for reuse (at most kLargeArrayPoolLimit).
size_t LargeArrayPoolBytes();
/// Returns the kept blocks to the system (for example when no terrain is left to reuse them).
void ReleaseLargeArrayPool();
constexpr size_t kLargeArrayPoolLimit = size_t{256} << 20;

/// Fresh blocks made ahead for the pool, for a caller that knows which grids it is about to
/// fill (a pass over new terrain tiles). The missing blocks (those the pool lacks, as far as its
/// bound allows) are carved from one new mapping aligned to 2 MiB and offered to the system's
/// huge pages, so the whole stock costs one fault per 2 MiB instead of one per 4 KiB, and its
/// spans can be faulted in on several threads at once (FaultIn on disjoint ranges). Commit hands
/// the blocks to the pool, where LargeArray's next requests of those sizes find them; a stock
/// never committed is unmapped. Each carved block starts on a page of its own, so the pool and
/// ReleaseLargeArrayPool treat it as any other mapping.
class LargeArrayStock {
public:
    /// `wanted`: (bytes, count) pairs, every size at least one large block.
    explicit LargeArrayStock(std::initializer_list<std::pair<size_t, size_t>> wanted);
    LargeArrayStock(const LargeArrayStock&) = delete;
    LargeArrayStock& operator=(const LargeArrayStock&) = delete;
    ~LargeArrayStock();
    static constexpr size_t kSpanBytes = size_t{2} << 20;
    /// Number of 2 MiB spans of the mapping (0 when nothing was missing).
    size_t spans() const { return spans_; }
    /// Blocks carved (not yet committed).
    size_t blocks() const { return blocks_.size(); }
    /// Faults in spans [first, last) for writing; safe on disjoint ranges from several threads.
    void FaultIn(size_t first, size_t last);
    /// Gives the blocks to the pool (those beyond its bound are unmapped).
    void Commit();

private:
    char* base_ = nullptr;
    size_t bytes_ = 0, spans_ = 0;
    std::vector<std::pair<size_t, void*>> blocks_;
};

/// A resizable array of trivially copyable values for large grids. Unlike std::vector it does
/// not write the new elements of a fresh block: a fresh block comes zeroed (a new mapping is
/// zero-filled by the system on first touch, a heap block is cleared), so a grid first touched
/// by the rows of a parallel stage takes its page faults on those threads, not in one resize.
/// New elements are all-zero bytes, whatever the growth path.
template <class T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>, "LargeArray holds plain values");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    LargeArray() = default;
    LargeArray(const LargeArray& o) { assign(o.begin(), o.end()); }
    LargeArray(LargeArray&& o) noexcept { swap(o); }
    LargeArray& operator=(const LargeArray& o) {
        if (this != &o) assign(o.begin(), o.end());
        return *this;
    }
    LargeArray& operator=(LargeArray&& o) noexcept {
        LargeArray tmp(std::move(o));
        swap(tmp);
        return *this;
    }
    ~LargeArray() { Release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void resize(size_t n) {
        if (n > capacity_)
            Grow(n, true);  // beyond the kept elements the new block is zero already
        else if (n > size_)
            std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
        size_ = n;
    }
    /// resize for a caller that is about to write every element: the kept elements stay, the
    /// new ones hold whatever the block holds (zero for fresh memory, anything for reused).
    void resize_for_overwrite(size_t n) {
        if (n > capacity_) Grow(n, false);
        size_ = n;
    }
    void assign(size_t n, const T& value) {
        clear();
        if (n > capacity_) Grow(n, false);
        std::fill(data_, data_ + n, value);
        size_ = n;
    }
    void assign(const T* first, const T* last) {
        const size_t n = static_cast<size_t>(last - first);
        clear();
        if (n > capacity_) Grow(n, false);
        if (n > 0) std::memcpy(static_cast<void*>(data_), first, n * sizeof(T));
        size_ = n;
    }
    void clear() { size_ = 0; }
    void shrink_to_fit() {
        if (size_ == 0) Release();
    }
    void swap(LargeArray& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
    }

private:
    // The elements kept from the old block are copied over; the rest is zero when asked for.
    void Grow(size_t n, bool zeroed) {
        // A byte count that wraps would allocate a small block and let the caller write far past it.
        if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::length_error("LargeArray: size too large");
        T* fresh = static_cast<T*>(large_array_detail::Allocate(n * sizeof(T), zeroed));
        if (size_ > 0) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
        large_array_detail::Free(data_, capacity_ * sizeof(T));
        data_ = fresh;
        capacity_ = n;
    }
    void Release() {
        large_array_detail::Free(data_, capacity_ * sizeof(T));
        data_ = nullptr;
        size_ = capacity_ = 0;
    }
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace engine
