#include "engine/terrain/LargeArray.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine::large_array_detail {

namespace {
constexpr size_t kHuge = size_t{2} << 20;
constexpr size_t RoundToHuge(size_t bytes) { return (bytes + kHuge - 1) & ~(kHuge - 1); }

#if defined(__linux__)
// Over-maps by one huge page and trims both ends, which leaves a 2 MiB-aligned mapping.
void* MapAligned(size_t bytes) {
    void* raw = mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHuge - 1) & ~(uintptr_t{kHuge} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + bytes + kHuge, alignedEnd = aligned + bytes;
    if (end > alignedEnd) munmap(reinterpret_cast<void*>(alignedEnd), end - alignedEnd);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // a hint: fine if refused
#endif
    return reinterpret_cast<void*>(aligned);
}
#endif

bool IsLarge(size_t bytes) {
#if defined(__linux__)
    return bytes >= kLargeBytes;
#else
    (void)bytes;
    return false;
#endif
}
}  // namespace

void* AllocateZeroed(size_t bytes) {
    if (bytes == 0) return nullptr;
#if defined(__linux__)
    if (IsLarge(bytes)) {
        if (void* p = MapAligned(RoundToHuge(bytes))) return p;
        throw std::bad_alloc();
    }
#endif
    void* p = std::calloc(1, bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

void Free(void* p, size_t bytes) noexcept {
    if (!p) return;
#if defined(__linux__)
    if (IsLarge(bytes)) {
        munmap(p, RoundToHuge(bytes));
        return;
    }
#endif
    (void)bytes;
    std::free(p);
}

}  // namespace engine::large_array_detail
