/*
 * Gets zeroed memory either from an anonymous mapping trimmed to huge-page alignment or from
 * calloc, and gives it back the same way. mapped_ records which, so release unmaps exactly the
 * kept range or frees it.
 */
#include "platform/base/zeroed_block.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace common {

ZeroedBlock::ZeroedBlock(std::size_t bytes, std::size_t hugeFrom) : bytes_(bytes)
{
    if (bytes == 0)
        return;
    if (bytes >= hugeFrom) {
        // Mapped with a huge page's room to spare, then cut to whole huge
        // pages on a huge page's boundary.
        const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* m = ::mmap(nullptr, whole + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED) {
            const auto at = reinterpret_cast<std::uintptr_t>(m);
            // E.g. 3 MB asked gives whole 4 MB and a 6 MB mapping; if at lies 1 MB past a
            // boundary, the 1 MB head and the last 1 MB are unmapped.
            const std::uintptr_t aligned = (at + kHugePage - 1) / kHugePage * kHugePage;
            if (aligned > at)
                ::munmap(m, aligned - at);
            if (aligned + whole < at + whole + kHugePage)
                ::munmap(reinterpret_cast<void*>(aligned + whole), at + kHugePage - aligned);
            p_ = reinterpret_cast<char*>(aligned);
            bytes_ = whole;
            ::madvise(p_, bytes_, MADV_HUGEPAGE);
            mapped_ = true;
            return;
        }
    }
    // This is also the fallback when the mapping fails.
    p_ = static_cast<char*>(std::calloc(bytes, 1));
    if (!p_)
        throw std::bad_alloc();
}

void ZeroedBlock::release() noexcept
{
    if (!p_)
        return;
    if (mapped_)
        ::munmap(p_, bytes_);
    else
        std::free(p_);
    p_ = nullptr;
}

} // namespace common
