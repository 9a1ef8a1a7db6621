/*
 * Wraps the system's memory mapping so that a table takes its address range at once and memory as
 * it is written. A ReservedBlock owns one mapping; a move hands it over and leaves the source
 * null, which its destructor then skips. Discarding works on whole pages, rounding outwards in
 * discard() and inwards in discard_below().
 */
#include "owas/core/reserved_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

namespace owas {
namespace {

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

// mmap refuses a length of zero, so an empty block still maps one byte.
ReservedBlock::ReservedBlock(std::size_t bytes) : size_(std::max<std::size_t>(bytes, 1)) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    data_ = p;
}

ReservedBlock::~ReservedBlock() {
    if (data_)
        munmap(data_, size_);
}

ReservedBlock::ReservedBlock(ReservedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ReservedBlock& ReservedBlock::operator=(ReservedBlock&& other) noexcept {
    if (this != &other) {
        if (data_)
            munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ReservedBlock::discard(std::size_t offset, std::size_t bytes) {
    if (!data_ || bytes == 0 || offset >= size_)
        return;
    const std::size_t page = page_size();
    // With 4096-byte pages and size_ 10000, mapped is 12288. Offset 5000 with 100 bytes then
    // discards 4096 to 8192.
    const std::size_t mapped = (size_ + page - 1) / page * page;
    const std::size_t begin = offset / page * page;
    const std::size_t end = std::min((offset + bytes + page - 1) / page * page, mapped);
    // On a private anonymous mapping the discarded pages read back as zero.
    madvise(static_cast<char*>(data_) + begin, end - begin, MADV_DONTNEED);
}

void ReservedBlock::discard_below(std::size_t bytes) {
    // Rounds down: with 4096-byte pages, 5000 gives back one page and 4000 none.
    const std::size_t end = std::min(bytes, size_) / page_size() * page_size();
    if (data_ && end > 0)
        madvise(data_, end, MADV_DONTNEED);
}

}  // namespace owas
