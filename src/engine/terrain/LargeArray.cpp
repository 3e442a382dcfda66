#include "engine/terrain/LargeArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine {

namespace {
bool IsLarge(size_t bytes) {
#if defined(__linux__)
    return bytes >= large_array_detail::kLargeBytes;
#else
    (void)bytes;
    return false;
#endif
}

// Released mappings by size. Grids come in a few sizes (a tile's heights, its weights, a pass's
// samples), so an exact match is the common case. Never destroyed: arrays that outlive static
// destruction may still hand their blocks back.
struct Pool {
    std::mutex mutex;
    std::vector<std::pair<size_t, void*>> blocks;
    size_t bytes = 0;
};
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

void* TakeFromPool(size_t bytes) {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    for (size_t i = pool.blocks.size(); i-- > 0;)
        if (pool.blocks[i].first == bytes) {
            void* p = pool.blocks[i].second;
            pool.blocks.erase(pool.blocks.begin() + static_cast<std::ptrdiff_t>(i));
            pool.bytes -= bytes;
            return p;
        }
    return nullptr;
}

bool GiveToPool(void* p, size_t bytes) {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    if (pool.bytes + bytes > kLargeArrayPoolLimit) return false;
    pool.blocks.emplace_back(bytes, p);
    pool.bytes += bytes;
    return true;
}

void Unmap(void* p, size_t bytes) {
#if defined(__linux__)
    munmap(p, bytes);
#else
    (void)bytes;
    std::free(p);
#endif
}
}  // namespace

namespace large_array_detail {

void* Allocate(size_t bytes, bool zeroed) {
    if (bytes == 0) return nullptr;
#if defined(__linux__)
    if (IsLarge(bytes)) {
        if (void* p = TakeFromPool(bytes)) {
            if (zeroed) std::memset(p, 0, bytes);
            return p;
        }
        // A mapping of its own: zero pages that are only faulted in where first written. (The
        // heap would hand back reused memory and clear it here, all on the calling thread.)
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
    }
#endif
    void* p = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

void Free(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (IsLarge(bytes)) {
        if (!GiveToPool(p, bytes)) Unmap(p, bytes);
        return;
    }
    std::free(p);
}

}  // namespace large_array_detail

namespace {
size_t PageRounded(size_t bytes) {
    constexpr size_t kPage = 4096;
    return (bytes + kPage - 1) & ~(kPage - 1);
}
}  // namespace

LargeArrayStock::LargeArrayStock(std::initializer_list<std::pair<size_t, size_t>> wanted) {
#if defined(__linux__)
    // How many of each size the pool lacks, within what its bound leaves room for.
    std::vector<std::pair<size_t, size_t>> missing;
    {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        size_t room = kLargeArrayPoolLimit - std::min(pool.bytes, kLargeArrayPoolLimit);
        for (auto [bytes, count] : wanted) {
            if (!IsLarge(bytes) || count == 0) continue;
            size_t have = 0;
            for (const auto& b : pool.blocks) have += b.first == bytes;
            size_t n = count > have ? count - have : 0;
            n = std::min(n, room / bytes);
            room -= n * bytes;
            if (n > 0) missing.emplace_back(bytes, n);
        }
    }
    for (auto [bytes, n] : missing) bytes_ += PageRounded(bytes) * n;
    if (bytes_ == 0) return;
    // Over-mapped by one span so that an aligned start can be cut out of it.
    void* raw = mmap(nullptr, bytes_ + kSpanBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        bytes_ = 0;  // no stock: the blocks are made one at a time on demand, as without it
        return;
    }
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kSpanBytes - 1) & ~(uintptr_t{kSpanBytes} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = aligned + bytes_, rawEnd = start + bytes_ + kSpanBytes;
    if (rawEnd > end) munmap(reinterpret_cast<void*>(end), rawEnd - end);
    base_ = reinterpret_cast<char*>(aligned);
    // Only a hint: where the system has no huge pages to give, the spans fault in 4 KiB pages.
    madvise(base_, bytes_, MADV_HUGEPAGE);
    spans_ = (bytes_ + kSpanBytes - 1) / kSpanBytes;
    size_t offset = 0;
    for (auto [bytes, n] : missing)
        for (size_t i = 0; i < n; i++) {
            blocks_.emplace_back(bytes, base_ + offset);
            offset += PageRounded(bytes);
        }
#else
    (void)wanted;
#endif
}

LargeArrayStock::~LargeArrayStock() {
    for (auto [bytes, p] : blocks_) Unmap(p, bytes);
}

void LargeArrayStock::FaultIn(size_t first, size_t last) {
#if defined(__linux__)
    last = std::min(last, spans_);
    if (first >= last) return;
    char* from = base_ + first * kSpanBytes;
    const size_t bytes = std::min(last * kSpanBytes, bytes_) - first * kSpanBytes;
    // A write to each page (the memory is zero and stays so). With a huge page the first write
    // faults in its whole span and the rest only hit it. MADV_POPULATE_WRITE measured several
    // times slower here when several threads populate the same mapping at once.
    for (size_t o = 0; o < bytes; o += 4096) reinterpret_cast<volatile char*>(from)[o] = 0;
#else
    (void)first;
    (void)last;
#endif
}

void LargeArrayStock::Commit() {
    for (auto [bytes, p] : blocks_)
        if (!GiveToPool(p, bytes)) Unmap(p, bytes);
    blocks_.clear();
}

size_t LargeArrayPoolBytes() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.bytes;
}

void ReleaseLargeArrayPool() {
    std::vector<std::pair<size_t, void*>> blocks;
    {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        blocks.swap(pool.blocks);
        pool.bytes = 0;
    }
    for (auto [bytes, p] : blocks) Unmap(p, bytes);
}

}  // namespace engine
