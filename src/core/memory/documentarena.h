#pragma once

#include <boost/json/memory_resource.hpp>

#include <cstddef>
#include <vector>

namespace tavelo {

// Where the nodes of a parsed document (or an imported roster) live: memory handed out in
// order and given back all at once, when the last record that uses it goes.
//
// Unlike boost::json::monotonic_resource it stops doubling its blocks at kMaxBlockSize, so a
// large document holds little more than it uses (doubling left up to half of the last, largest
// block untouched), and its large blocks ask for huge pages (see adviseHugePages).
// Not thread-safe: fill it from one thread; reading what it holds is safe from any.
class DocumentArena final : public boost::json::memory_resource
{
public:
    static constexpr std::size_t kFirstBlockSize = std::size_t(16) << 10;
    static constexpr std::size_t kMaxBlockSize = std::size_t(4) << 20;

    DocumentArena() = default;
    DocumentArena(const DocumentArena &) = delete;
    DocumentArena &operator=(const DocumentArena &) = delete;
    ~DocumentArena() override;

    // What the arena took from the system so far.
    std::size_t reservedBytes() const { return m_reserved; }
    // What all arenas of the process hold at the moment, for measuring.
    static std::size_t reservedByAll();

protected:
    void *do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void *, std::size_t, std::size_t) override {}
    bool do_is_equal(const boost::json::memory_resource &other) const noexcept override
    {
        return this == &other;
    }

private:
    struct Block
    {
        void *memory;
        std::size_t size;
    };
    void *newBlock(std::size_t size);

    std::vector<Block> m_blocks;
    char *m_next = nullptr;
    std::size_t m_left = 0;
    std::size_t m_nextBlockSize = kFirstBlockSize;
    std::size_t m_reserved = 0;
};

} // namespace tavelo
