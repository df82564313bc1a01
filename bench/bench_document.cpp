// Opening, saving and editing documents of realistic size.
//   build/bench/bench_document --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "synthetic.h"

#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/document/treeops.h"
#include "core/document/versions.h"
#include "core/memory/documentarena.h"
#include "core/views/memberforest.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <QByteArray>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

using namespace tavelo;

namespace {

const std::string &textOf(int n)
{
    return bench::syntheticOrgText(n);
}

void loadInto(OrgStore &store, int n)
{
    const std::string &text = textOf(n);
    store.loadFromFile(QStringLiteral("/tmp/bench.org"),
                       QByteArray::fromRawData(text.data(), qsizetype(text.size())));
}

void BM_Open(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::string &text = textOf(n);
    for (auto _ : state) {
        OrgStore store;
        store.loadFromFile(QStringLiteral("/tmp/bench.org"),
                           QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        benchmark::DoNotOptimize(store.members().data());
        state.PauseTiming(); // freeing the document is not part of opening it
        store.newFile();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The yardstick for opening: a plain parse of the same text into a JSON tree, in one arena as
// the file reader does, without checking or indexing anything.
void BM_PlainJsonParse(benchmark::State &state)
{
    const std::string &text = textOf(int(state.range(0)));
    for (auto _ : state) {
        auto value = boost::json::parse(
            text, boost::json::make_shared_resource<boost::json::monotonic_resource>());
        benchmark::DoNotOptimize(&value);
        state.PauseTiming();
        value = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainJsonParse)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    for (auto _ : state) {
        std::string text = store.fileText();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Save)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A save as the window makes it: the text goes to the file in pieces (here the null device,
// so only the writing and the system calls count, not the disk).
void BM_SaveStreamed(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    size_t bytes = 0;
    for (auto _ : state) {
        const bool ok = store.writeFileText([&](std::string_view piece) {
            bytes += piece.size();
            return ::write(fd, piece.data(), piece.size()) == ssize_t(piece.size());
        });
        if (!ok)
            state.SkipWithError("write failed");
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_SaveStreamed)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

boost::json::object childOf(const OrgMember &parent)
{
    boost::json::object o;
    o["parentId"] = boost::json::string(parent.idView());
    o["order"] = 0;
    o["type"] = "person";
    o["name"] = "新人";
    o["title"] = "エンジニア";
    return o;
}

// One action including its undo snapshot; the store keeps growing its history as it would in use.
void BM_AddMember(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    const OrgMember parent = store.members()[store.members().size() / 2];
    for (auto _ : state)
        store.addMember(childOf(parent));
}
BENCHMARK(BM_AddMember)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_UpdateMember(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    const QString id = store.members()[store.members().size() / 2].id();
    int i = 0;
    for (auto _ : state)
        store.updateMember(id, {{"title", boost::json::value(++i)}});
}
BENCHMARK(BM_UpdateMember)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_MoveMember(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    // A leaf moving back and forth between two departments near the top.
    const QString leaf = store.members().back().id();
    const QString a = store.members()[1].id();
    const QString b = store.members()[2].id();
    bool flip = false;
    for (auto _ : state)
        store.moveMember(leaf, (flip = !flip) ? a : b);
}
BENCHMARK(BM_MoveMember)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_DeleteLeaf(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    const size_t n = store.members().size();
    for (auto _ : state) {
        // Leaves sit at the end of a breadth-first list; take one from the middle of them.
        const QString id = store.members()[store.members().size() - n / 10].id();
        store.deleteMember(id);
        if (store.members().size() < n - n / 20) {
            state.PauseTiming();
            loadInto(store, int(state.range(0)));
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_DeleteLeaf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_Undo(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    const QString id = store.members()[store.members().size() / 2].id();
    for (auto _ : state) {
        state.PauseTiming();
        store.updateMember(id, {{"title", boost::json::value("x")}});
        state.ResumeTiming();
        store.undo();
    }
}
BENCHMARK(BM_Undo)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// From an edit to its notice in the hands of a view: the action, its undo step and the
// notice, delivered through the signal.
void BM_EditToNotice(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    const QString id = store.members()[store.members().size() / 2].id();
    qsizetype touched = 0;
    QObject::connect(&store, &OrgStore::changed, [&](OrgStore::Changes changes) {
        touched += changes.testFlag(OrgStore::Members);
    });
    int i = 0;
    for (auto _ : state)
        store.updateMember(id, {{"title", boost::json::value(++i)}});
    benchmark::DoNotOptimize(touched);
}
BENCHMARK(BM_EditToNotice)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same for the undo of a deleted leaf.
void BM_UndoToNotice(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    const QString id = store.members()[store.members().size() - store.members().size() / 10].id();
    qsizetype touched = 0;
    QObject::connect(&store, &OrgStore::changed, [&](OrgStore::Changes changes) {
        touched += changes.testFlag(OrgStore::Members);
    });
    for (auto _ : state) {
        state.PauseTiming();
        store.deleteMember(id);
        state.ResumeTiming();
        store.undo();
    }
    benchmark::DoNotOptimize(touched);
}
BENCHMARK(BM_UndoToNotice)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Heap growth of a full 50-step history of single-member edits.
void BM_HistoryMemory(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        OrgStore store;
        loadInto(store, int(state.range(0)));
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        const QString id = store.members()[store.members().size() / 2].id();
        for (int i = 0; i < OrgStore::kHistoryLimit; ++i)
            store.updateMember(id, {{"title", boost::json::value(i)}});
        state.PauseTiming();
        const size_t after = mallinfo2().uordblks;
        state.counters["history_MB"] = double(after - before) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// What an open document costs in memory: the heap the store holds after opening the file (the
// text itself already freed), per member.
void BM_StoreMemory(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::string &text = textOf(n);
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const struct mallinfo2 before = mallinfo2();
        const double arenasBefore = double(DocumentArena::reservedByAll());
        const long residentBefore = bench::residentBytes();
        state.ResumeTiming();
        OrgStore store;
        store.loadFromFile(QStringLiteral("/tmp/bench.org"),
                           QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        state.PauseTiming();
        const struct mallinfo2 after = mallinfo2();
        // Large arena blocks are mapped from the system directly, outside the heap's count.
        const double held = double(after.uordblks + after.hblkhd)
                            - double(before.uordblks + before.hblkhd)
                            + double(DocumentArena::reservedByAll()) - arenasBefore;
        // Allocated bytes count reserved but untouched arena space too; resident bytes are
        // what the document really occupies.
        state.counters["bytes_per_member"] = held / n;
        const long resident = bench::residentBytes() - residentBefore;
        state.counters["resident_bytes_per_member"] = double(resident) / n;
        state.counters["file_bytes_per_member"] = double(text.size()) / n;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreMemory)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The department whose branch is nearest to 1,000 members, and the branch's size.
std::pair<QString, qsizetype> branchOfAboutAThousand(const MemberList &members)
{
    // Branch sizes summed up from the leaves, children before their parents.
    MemberIndex index;
    index.rebuild(members);
    const MemberForest forest(members, index.parentPositions());
    std::vector<qsizetype> below(members.size(), 0);
    for (auto it = forest.order().rbegin(); it != forest.order().rend(); ++it)
        if (const int parent = index.parentPositionOf(*it); parent >= 0)
            below[size_t(parent)] += below[size_t(*it)] + 1;
    QString branch;
    qsizetype best = -1;
    for (size_t i = 0; i < members.size(); ++i) {
        if (!members[i].isDepartment())
            continue;
        if (best < 0 || std::abs(below[i] - 1000) < std::abs(best - 1000)) {
            best = below[i];
            branch = members[i].id();
        }
    }
    return {branch, best};
}

// Undo of the delete of a whole branch: the members come back and the index is brought in line.
void BM_UndoBranch(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    const auto [branch, size] = branchOfAboutAThousand(store.members());
    state.counters["branch"] = double(size);
    for (auto _ : state) {
        state.PauseTiming();
        store.deleteMember(branch);
        state.ResumeTiming();
        store.undo();
    }
}
BENCHMARK(BM_UndoBranch)->Arg(100000)->Unit(benchmark::kMillisecond);

// The index alone, brought in line after a branch of about 1,000 members left the list (Arg 0)
// or came back to it (Arg 1): updated from the change (the second Arg 0) against rebuilt (1).
void BM_IndexAfterBranchChange(benchmark::State &state)
{
    const bool comesBack = state.range(0) != 0;
    const bool rebuild = state.range(1) != 0;
    const MemberList with = bench::syntheticOrg(100000).members;
    const QString branch = branchOfAboutAThousand(with).first;
    MemberList without = with;
    std::vector<char> removedAt;
    const QByteArray key = branch.toUtf8();
    treeops::removeBranch(without, toView(key), nullptr, &removedAt);
    const MemberList &from = comesBack ? without : with;
    const MemberList &to = comesBack ? with : without;
    MemberIndex index;
    for (auto _ : state) {
        state.PauseTiming();
        index.rebuild(from);
        state.ResumeTiming();
        if (rebuild)
            index.rebuild(to);
        else if (comesBack)
            index.follow(from, to);
        else
            index.removedPositions(to, removedAt);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_IndexAfterBranchChange)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The index brought in line by follow() (the second Arg 0) or rebuilt (1) after 1,000 members
// spread over a list of 100,000 changed (the first Arg): 0 leaves that left the list, 1 leaves
// that came back to it, 2 records replaced in place (the same ids, one field changed).
void BM_IndexAfterScatteredChange(benchmark::State &state)
{
    const int shape = int(state.range(0));
    const bool rebuild = state.range(1) != 0;
    const MemberList with = bench::syntheticOrg(100000).members;
    MemberIndex full;
    full.rebuild(with);
    std::vector<int> children(with.size(), 0);
    for (size_t i = 0; i < with.size(); ++i)
        if (const int parent = full.parentPositionOf(int(i)); parent >= 0)
            ++children[size_t(parent)];
    // Every hundredth member that heads nobody, up to 1,000 of them.
    const size_t stride = with.size() / 1000;
    MemberList without;
    MemberList edited = with;
    int picked = 0;
    for (size_t i = 0; i < with.size(); ++i) {
        const bool pick = picked < 1000 && i % stride == stride / 2 && children[i] == 0;
        if (pick) {
            ++picked;
            edited[i] = with[i].with({{"title", boost::json::value("changed")}});
        } else {
            without.push_back(with[i]);
        }
    }
    state.counters["changed"] = double(picked);
    const MemberList &from = shape == 1 ? without : with;
    const MemberList &to = shape == 0 ? without : shape == 1 ? with : edited;
    MemberIndex index;
    for (auto _ : state) {
        state.PauseTiming();
        index.rebuild(from);
        state.ResumeTiming();
        if (rebuild)
            index.rebuild(to);
        else
            index.follow(from, to);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_IndexAfterScatteredChange)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

// Heap and arena bytes in use, and arena space reserved, now.
double heldBytes()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) + double(DocumentArena::reservedByAll());
}

// A new draft of a document without versions: what it takes in time and memory.
void BM_CreateDraft(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = heldBytes();
        state.ResumeTiming();
        const QString id = store.createDraftVersion(QStringLiteral("案"));
        state.PauseTiming();
        grown = std::max(grown, heldBytes() - before);
        store.deleteVersion(id);
        state.ResumeTiming();
    }
    state.counters["draft_MB"] = grown / (1024.0 * 1024.0);
}
BENCHMARK(BM_CreateDraft)->Arg(100000)->Unit(benchmark::kMillisecond);

// Two drafts published in turn: each publish archives the other.
void BM_PublishVersion(benchmark::State &state)
{
    OrgStore store;
    loadInto(store, int(state.range(0)));
    const QString ids[2] = {store.createDraftVersion(QStringLiteral("A")),
                            store.createDraftVersion(QStringLiteral("B"))};
    int i = 0;
    for (auto _ : state)
        store.publishVersion(ids[++i % 2]);
}
BENCHMARK(BM_PublishVersion)->Arg(100000)->Unit(benchmark::kMillisecond);

// The text of the synthetic document with three versions, each made after a hundred edits.
std::string textWithVersions(int n)
{
    OrgStore store;
    loadInto(store, n);
    for (int v = 0; v < 3; ++v) {
        for (int i = 0; i < 100; ++i) {
            const OrgMember &m = store.members()[size_t(i * 997 + v * 31) % store.members().size()];
            store.updateMember(m.id(), {{"title", boost::json::value(v * 1000 + i)}});
        }
        store.createDraftVersion(QStringLiteral("版 %1").arg(v));
    }
    store.publishVersion(store.versions()[1].id());
    return store.fileText();
}

// What versions cost an open document: the memory the store holds after opening a file with
// three versions, against the same document without them; then after deleting the versions.
void BM_VersionsMemory(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::string &plain = textOf(n);
    const std::string versioned = textWithVersions(n);
    auto open = [](OrgStore &store, const std::string &text) {
        store.loadFromFile(QStringLiteral("/tmp/bench.org"),
                           QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    };
    for (auto _ : state) {
        const double base = heldBytes();
        double none = 0;
        {
            OrgStore store;
            open(store, plain);
            none = heldBytes() - base;
        }
        OrgStore store;
        open(store, versioned);
        const double three = heldBytes() - base;
        while (!store.versions().empty())
            store.deleteVersion(store.versions().front().id());
        const double deleted = heldBytes() - base;
        state.counters["none_MB"] = none / (1024.0 * 1024.0);
        state.counters["three_MB"] = three / (1024.0 * 1024.0);
        state.counters["three_over_none"] = three / none;
        state.counters["deleted_over_none"] = deleted / none;
    }
}
BENCHMARK(BM_VersionsMemory)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Rebuilding the index of 5,000 roots whose ids were chosen so that the standard library's
// unseeded string hash sends them all to one slot of the index's table (Arg 1), against as many
// ordinary ids (Arg 0). With a hash seeded per process the crafted ids are ordinary ones.
MemberList rootsWithIds(bool crafted)
{
    constexpr int kCount = 5000;
    constexpr std::uint64_t kMask = (1 << 14) - 1; // the table of 5,000 ids has 2^14 slots
    MemberList members;
    std::uint64_t target = 0;
    bool haveTarget = false;
    for (std::uint64_t i = 0; int(members.size()) < kCount; ++i) {
        const std::string id = "m-" + std::to_string(i);
        if (crafted) {
            const std::uint64_t h = std::hash<std::string_view>{}(id)&kMask;
            if (!haveTarget) {
                target = h;
                haveTarget = true;
            }
            if (h != target)
                continue;
        }
        members.emplace_back(boost::json::object{{"id", id},
                                                 {"parentId", nullptr},
                                                 {"order", int(members.size())},
                                                 {"type", "person"},
                                                 {"name", "x"}});
    }
    return members;
}

void BM_IndexRebuildCraftedIds(benchmark::State &state)
{
    const MemberList members = rootsWithIds(state.range(0) != 0);
    MemberIndex index;
    for (auto _ : state) {
        index.rebuild(members);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_IndexRebuildCraftedIds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
