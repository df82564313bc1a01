#include "documentarena.h"
#include "hugepages.h"

#include <cstddef>
#include <cstdint>
#include <new>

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

} // namespace

DocumentArena::~DocumentArena()
{
    for (const Block &block : m_blocks)
        ::operator delete(block.memory, blockAlignment(block.size));
}

void *DocumentArena::newBlock(std::size_t size)
{
    void *memory = ::operator new(size, blockAlignment(size));
    m_blocks.push_back({memory, size});
    m_reserved += size;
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
