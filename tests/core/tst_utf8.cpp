/*
 * Table-driven checks of two UTF-8 helpers: isValidUtf8 accepts or rejects a whole byte array, and
 * utf8IncompleteTail counts the trailing bytes of a character that is not finished yet. Each _data
 * slot builds named rows of input and expected result, and QtTest runs the matching slot once per
 * row, where QFETCH pulls that row's values.
 */
#include "core/text/utf8.h"

#include <QtTest>

using namespace tavelo;

class TestUtf8 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validation_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // An empty array is valid. The rejected rows cover a stray continuation byte, Latin-1
        // text, a cut-off sequence, overlong forms, a surrogate, a value above the maximum and a
        // bad continuation byte.
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("japanese") << QStringLiteral("組織図").toUtf8() << true;
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << true;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
        QTest::newRow("latin1") << QByteArray("caf\xe9") << false;
        QTest::newRow("cut off at end") << QByteArray("\xe7\xb5") << false;
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("above max") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("bad second continuation") << QByteArray("\xe7\xb5\x41") << false;
    }
    void validation()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(bytes), valid);
    }

    // The bytes a piece holds back because the character they begin is not complete yet.
    void incompleteTail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("tail");
        // A tail is held back only when a lead byte can still be completed by bytes yet to come.
        // Lone continuation bytes, a byte that never starts a character and an overlong lead all
        // give 0, because no later bytes could make them valid.
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("ascii") << QByteArray("abc") << 0;
        QTest::newRow("whole three bytes") << QByteArray("a\xe5\x90\x8d") << 0;
        QTest::newRow("three bytes, one there") << QByteArray("a\xe5") << 1;
        QTest::newRow("three bytes, two there") << QByteArray("a\xe5\x90") << 2;
        QTest::newRow("two bytes, one there") << QByteArray("\xc3") << 1;
        // The leading ASCII byte is not counted. Only the three bytes after the four-byte lead
        // belong to the tail.
        QTest::newRow("four bytes, three there") << QByteArray("x\xf0\x9f\x98") << 3;
        QTest::newRow("whole four bytes") << QByteArray("\xf0\x9f\x98\x80") << 0;
        QTest::newRow("lone continuations") << QByteArray("a\x80\x80\x80") << 0;
        QTest::newRow("never a character") << QByteArray("a\xff") << 0;
        QTest::newRow("overlong lead") << QByteArray("a\xc0") << 0;
    }
    void incompleteTail()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, tail);
        // The int column is converted to qsizetype because QCOMPARE needs both arguments to have
        // the same type.
        QCOMPARE(utf8IncompleteTail(bytes), qsizetype(tail));
    }
};

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
