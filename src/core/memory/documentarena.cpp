#include "documentarena.h"
#include "hugepages.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

namespace tavelo {

namespace {

char *alignUp(char *p, std::size_t alignment)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<char *>((at + alignment - 1) & ~std::uintptr_t(alignment - 1));
}

// Large blocks start at a huge page, so that they can be backed by such pages whole.
std::align_val_t blockAlignment(std::size_t size)
{
    return std::align_val_t(size >= kHugePageSize ? kHugePageSize : alignof(std::max_align_t));
}

#if defined(__unix__) || defined(__APPLE__)
// Large blocks are mapped from the system directly and unmapped when the arena goes, so a
// closed document (or the scratch of a parse) gives its memory back at once; from the heap it
// would stay with the process.
void *mapBlock(std::size_t size)
{
    // Mapped with a huge page of slack, then trimmed to start at a huge-page boundary.
    const std::size_t mapped = size + kHugePageSize;
    void *at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t aligned = (start + kHugePageSize - 1) & ~(kHugePageSize - 1);
    if (aligned > start)
        ::munmap(at, aligned - start);
    if (const std::uintptr_t end = start + mapped; end > aligned + size)
        ::munmap(reinterpret_cast<void *>(aligned + size), end - (aligned + size));
    return reinterpret_cast<void *>(aligned);
}

void unmapBlock(void *memory, std::size_t size)
{
    ::munmap(memory, size);
}
#else
void *mapBlock(std::size_t size)
{
    return ::operator new(size, blockAlignment(size));
}

void unmapBlock(void *memory, std::size_t size)
{
    ::operator delete(memory, blockAlignment(size));
}
#endif

std::atomic<std::size_t> reservedInAll{0};

} // namespace

std::size_t DocumentArena::reservedByAll()
{
    return reservedInAll.load(std::memory_order_relaxed);
}

DocumentArena::~DocumentArena()
{
    reservedInAll.fetch_sub(m_reserved, std::memory_order_relaxed);
    for (const Block &block : m_blocks) {
        if (block.size >= kHugePageSize)
            unmapBlock(block.memory, block.size);
        else
            ::operator delete(block.memory, blockAlignment(block.size));
    }
}

void *DocumentArena::newBlock(std::size_t size)
{
    void *memory
        = size >= kHugePageSize ? mapBlock(size) : ::operator new(size, blockAlignment(size));
    m_blocks.push_back({memory, size});
    m_reserved += size;
    reservedInAll.fetch_add(size, std::memory_order_relaxed);
    if (size >= kHugePageSize)
        adviseHugePages(memory, size);
    return memory;
}

void *DocumentArena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    char *at = alignUp(m_next, alignment);
    if (m_next && std::size_t(at - m_next) + bytes <= m_left) {
        m_left -= std::size_t(at - m_next) + bytes;
        m_next = at + bytes;
        return at;
    }
    // A request of a large part of a block (a long list), or one larger than the next block
    // (a long text early in the file), gets a block of its own, so that the room left in the
    // current one is not thrown away.
    if (bytes > kMaxBlockSize / 4 || bytes + alignment > m_nextBlockSize)
        return newBlock(bytes);
    const std::size_t size = m_nextBlockSize;
    if (m_nextBlockSize < kMaxBlockSize)
        m_nextBlockSize *= 2;
    m_next = static_cast<char *>(newBlock(size));
    m_left = size;
    at = alignUp(m_next, alignment);
    m_left -= std::size_t(at - m_next) + bytes;
    m_next = at + bytes;
    return at;
}

} // namespace tavelo
