#include "core/document/orgformat.h"
#include "core/memory/documentarena.h"

#include <boost/json.hpp>

#include <QtTest>

#include <cstdint>
#include <cstring>

using namespace tavelo;

class TestDocumentArena : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every piece is aligned as asked and none overlaps another, also across block ends and
    // around requests too large to share a block.
    void piecesAreAlignedAndDisjoint_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("repeat");
        QTest::newRow("small records") << QList<int>{40, 9, 576, 39, 5} << 8 << 20000;
        QTest::newRow("odd texts") << QList<int>{1, 3, 7, 33} << 1 << 30000;
        QTest::newRow("a long list among records")
            << QList<int>{576, 3 * 1024 * 1024, 48} << 16 << 4;
        QTest::newRow("a long text early on") << QList<int>{40, 100000, 40} << 1 << 3;
    }
    void piecesAreAlignedAndDisjoint()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(int, alignment);
        QFETCH(int, repeat);
        DocumentArena arena;
        struct Piece
        {
            unsigned char *at;
            int size;
            unsigned char mark;
        };
        std::vector<Piece> pieces;
        for (int r = 0; r < repeat; ++r) {
            for (int size : sizes) {
                auto *at
                    = static_cast<unsigned char *>(arena.allocate(size_t(size), size_t(alignment)));
                QCOMPARE(reinterpret_cast<std::uintptr_t>(at) % std::uintptr_t(alignment), 0u);
                const auto mark = static_cast<unsigned char>(pieces.size() * 31 + 7);
                std::memset(at, mark, size_t(size));
                pieces.push_back({at, size, mark});
            }
        }
        // A piece that shared memory with a later one would have lost its mark.
        for (const Piece &p : pieces)
            for (int i = 0; i < p.size; i += std::max(1, p.size / 16))
                QCOMPARE(p.at[i], p.mark);
        QCOMPARE(pieces.back().at[pieces.back().size - 1], pieces.back().mark);
    }

    // Blocks stop growing at a few megabytes: however large the document, the arena holds at
    // most about one block more than it handed out.
    void reservedStaysCloseToWhatIsUsed_data()
    {
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<int>("pieces");
        QTest::newRow("1 MB") << 48 << 20000;
        QTest::newRow("60 MB") << 600 << 100000;
    }
    void reservedStaysCloseToWhatIsUsed()
    {
        QFETCH(int, pieceSize);
        QFETCH(int, pieces);
        DocumentArena arena;
        for (int i = 0; i < pieces; ++i)
            arena.allocate(size_t(pieceSize), 8);
        const size_t used = size_t(pieceSize) * size_t(pieces);
        QVERIFY(arena.reservedBytes() >= used);
        QVERIFY2(arena.reservedBytes() <= used + 2 * DocumentArena::kMaxBlockSize,
                 qPrintable(QString::number(arena.reservedBytes())));
    }

    // A document parsed into the arena outlives the parse: its records keep the arena alive.
    void recordsKeepTheArenaAlive()
    {
        std::string text = "{\"version\":1,\"organizationName\":\"O\",\"members\":[";
        for (int i = 0; i < 3000; ++i)
            text += std::string(i ? "," : "") + "{\"id\":\"m" + std::to_string(i)
                    + "\",\"parentId\":null,\"order\":0,\"type\":\"person\",\"name\":\""
                    + "名前はとても長い社員 " + std::to_string(i) + "\"}";
        text += "]}";
        MemberList members;
        {
            auto parsed = parseOrgFile(std::string_view(text));
            QVERIFY(parsed);
            members = parsed.value().data.members;
        }
        QCOMPARE(members.size(), size_t(3000));
        QCOMPARE(members[2999].name(), QStringLiteral("名前はとても長い社員 2999"));
        QCOMPARE(members[0].id(), QStringLiteral("m0"));
    }
};

QTEST_GUILESS_MAIN(TestDocumentArena)
#include "tst_documentarena.moc"
