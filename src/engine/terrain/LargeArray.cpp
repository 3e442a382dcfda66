#include "engine/terrain/LargeArray.h"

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
