#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"

#include <QTest>

using namespace tavelo;

namespace {

// "テンプレートから|始める" -> the text with joiners inside each phrase: a line may break only
// where the "|" stands (and around spaces and punctuation, which the notation keeps).
QString joined(const QString &phrases)
{
    QString out;
    for (const QString &phrase : phrases.split(QLatin1Char('|'))) {
        for (qsizetype i = 0; i < phrase.size(); ++i) {
            // Joined where the line may not break: inside the phrase, next to Japanese.
            if (i > 0 && phrase.at(i) != QLatin1Char(' ') && phrase.at(i - 1) != QLatin1Char(' ')
                && (phrase.at(i).unicode() > 0x7f || phrase.at(i - 1).unicode() > 0x7f))
                out.append(QChar(0x2060));
            out.append(phrase.at(i));
        }
    }
    return out;
}

} // namespace

class TestPhraseBreak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void phrases_data();
    void phrases();
    void longPhrasesKeepTheirBreaks();
    void everyCatalogTextSurvives();
};

void TestPhraseBreak::phrases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The breaks reported inside words: "始め/る", "嬉し/い", "くださ/い。".
    QTest::newRow("template") << "テンプレートから始める"
                              << "テンプレートから|始める";
    QTest::newRow("feature desc") << "こんな機能があると嬉しい"
                                  << "こんな|機能があると|嬉しい";
    QTest::newRow("please") << "名前を入力してください。"
                            << "名前を|入力してください。";
    // One kana inside a word does not end the phrase.
    QTest::newRow("okurigana") << "この操作は取り消せません。"
                               << "この|操作は|取り消せません。";
    QTest::newRow("after punctuation") << "保存しました。ありがとう"
                                       << "保存しました。|ありがとう";
    QTest::newRow("latin word with particle") << "AIに話しかけながら組織図を構成"
                                              << "AIに|話しかけながら|組織図を|構成";
    QTest::newRow("brackets") << "詳細（任意）を入力"
                              << "詳細|（任意）を|入力";
}

void TestPhraseBreak::phrases()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString result = keepPhrasesTogether(text);
    QCOMPARE(result, joined(expected));
    QCOMPARE(withoutPhraseJoiners(result), text);
}

void TestPhraseBreak::longPhrasesKeepTheirBreaks()
{
    // Latin text is left alone; so is a phrase too long to fit a narrow label on one line.
    QCOMPARE(keepPhrasesTogether(QStringLiteral("Press Enter or comma to add")),
             QStringLiteral("Press Enter or comma to add"));
    const QString longRun = QStringLiteral("組織図編集共有管理者権限設定画面");
    QCOMPARE(keepPhrasesTogether(longRun, 10), longRun);
    QCOMPARE(keepPhrasesTogether(longRun, 20), joined(longRun));
    // Mixed text: the Latin words and spaces stay as they are.
    QCOMPARE(keepPhrasesTogether(QStringLiteral("Claude Code と対話して")),
             QStringLiteral("Claude Code ") + joined(QStringLiteral("と|対話して")));
}

// Every Japanese catalog text comes back unchanged once the joiners are taken out, and keeps
// its placeholders whole.
void TestPhraseBreak::everyCatalogTextSurvives()
{
    Catalog &catalog = Catalog::instance();
    catalog.setLanguage(Catalog::Japanese);
    const QStringList keys = catalog.keys(Catalog::Japanese);
    QVERIFY(keys.size() > 100);
    int changed = 0;
    for (const QString &key : keys) {
        const QString text = catalog.text(key);
        const QString kept = keepPhrasesTogether(text);
        QCOMPARE(withoutPhraseJoiners(kept), text);
        QCOMPARE(kept.count(QStringLiteral("{{")), text.count(QStringLiteral("{{")));
        changed += kept != text;
    }
    QVERIFY(changed > 50);
}

QTEST_MAIN(TestPhraseBreak)
#include "tst_phrasebreak.moc"
