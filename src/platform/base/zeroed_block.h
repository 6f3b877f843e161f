// Zero-filled memory for the big tables that are written once at random
// places: the e-mail and distinct values' hash tables, the Excel writer's
// string table (the Excel reader's shared texts, written once from the
// start, ask for no huge pages). From a size on (2 MB unless
// the caller says otherwise) a block is mapped on a huge page's boundary in
// whole huge pages and the system is asked for huge pages there, so that on
// a table of a hundred megabytes a write costs one cache miss rather than a
// page-table walk as well. Smaller blocks, and any whose mapping fails, come
// from the heap, cleared.
#pragma once

#include <cstddef>
#include <utility>

namespace common {

class ZeroedBlock {
public:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    ZeroedBlock() = default;
    /// At least bytes zero bytes (none for 0); huge pages from hugeFrom
    /// bytes on. Throws std::bad_alloc when the memory cannot be had.
    explicit ZeroedBlock(std::size_t bytes, std::size_t hugeFrom = kHugePage);
    ~ZeroedBlock() { release(); }
    ZeroedBlock(ZeroedBlock&& o) noexcept { swap(o); }
    ZeroedBlock& operator=(ZeroedBlock&& o) noexcept
    {
        ZeroedBlock gone(std::move(o));
        swap(gone);
        return *this;
    }
    ZeroedBlock(const ZeroedBlock&) = delete;
    ZeroedBlock& operator=(const ZeroedBlock&) = delete;

    char* get() const { return p_; }
    /// The bytes that may be used: the size asked for, or more when mapped
    /// (whole huge pages).
    std::size_t size() const { return bytes_; }
    void swap(ZeroedBlock& o) noexcept
    {
        std::swap(p_, o.p_);
        std::swap(bytes_, o.bytes_);
        std::swap(mapped_, o.mapped_);
    }

private:
    void release() noexcept;

    char* p_ = nullptr;
    std::size_t bytes_ = 0;
    bool mapped_ = false;
};

/// n zero-filled values of a trivial type T in one ZeroedBlock.
template <class T>
class ZeroedArray {
public:
    explicit ZeroedArray(std::size_t n) : n_(n), block_(n * sizeof(T)) {}
    void swap(ZeroedArray& o) noexcept
    {
        std::swap(n_, o.n_);
        block_.swap(o.block_);
    }
    std::size_t size() const { return n_; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + n_; }

private:
    T* data() const { return reinterpret_cast<T*>(block_.get()); }

    std::size_t n_ = 0;
    ZeroedBlock block_;
};

} // namespace common
