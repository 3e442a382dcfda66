#include "engine/terrain/LargeArray.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine::large_array_detail {

namespace {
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
        // A mapping of its own: zero pages that are only faulted in where first written. (The
        // heap would hand back reused memory and clear it here, all on the calling thread.)
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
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
        munmap(p, bytes);
        return;
    }
#endif
    (void)bytes;
    std::free(p);
}

}  // namespace engine::large_array_detail
