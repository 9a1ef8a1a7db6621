// Fixed-capacity tables reserved up front without committing memory: the
// address range is mapped once, pages are committed by the kernel only as
// entries are written, and nothing ever moves or reallocates.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>

namespace owas {

// An anonymous private mapping reserved with MAP_NORESERVE. Its pages read as
// zero until written.
class ReservedBlock {
public:
    // Throws std::bad_alloc when the address range cannot be reserved.
    explicit ReservedBlock(std::size_t bytes);
    ~ReservedBlock();
    ReservedBlock(ReservedBlock&& other) noexcept;
    ReservedBlock& operator=(ReservedBlock&& other) noexcept;
    ReservedBlock(const ReservedBlock&) = delete;
    ReservedBlock& operator=(const ReservedBlock&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Gives the pages holding the first `bytes` back to the kernel; they read
    // as zero again and no longer count as resident. Pages beyond are untouched.
    void discard_prefix(std::size_t bytes) { discard(0, bytes); }
    // The same for the pages overlapping [offset, offset + bytes): whole pages,
    // so neighbouring bytes sharing them read as zero too.
    void discard(std::size_t offset, std::size_t bytes);
    // Gives back only the whole pages that lie below `bytes`; the page holding
    // byte `bytes` and everything after it are untouched.
    void discard_below(std::size_t bytes);

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// `capacity` entries of a trivially copyable type whose all-zero bytes are its
// zero value.
template <typename T>
class ReservedTable {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit ReservedTable(std::size_t capacity)
        : block_(capacity * sizeof(T)), capacity_(capacity), data_(static_cast<T*>(block_.data())) {}

    std::size_t capacity() const { return capacity_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::span<const T> first(std::size_t count) const { return {data_, count}; }

    // Zeroes entries [0, used) by discarding their pages; entries from `used`
    // on must already be zero.
    void clear_prefix(std::size_t used) { block_.discard_prefix(used * sizeof(T)); }
    // Zeroes at least entries [first, first + count), and whatever shares their pages.
    void clear_range(std::size_t first, std::size_t count) { block_.discard(first * sizeof(T), count * sizeof(T)); }
    // Gives back the pages that hold only entries before `count`; they read
    // as zero again. Entries from `count` on keep their values.
    void release_before(std::size_t count) { block_.discard_below(count * sizeof(T)); }

private:
    ReservedBlock block_;
    std::size_t capacity_;
    T* data_;
};

}  // namespace owas
