// `tavelo export --format png|pdf` as a user runs it, with no display: the whole chart drawn
// through the render layer, folded as on opening unless --expand-all, in the chosen direction.
#include "../cli/clirun.h"
#include "../core/membersfixture.h"
#include "pdftext.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tavelo::test;

namespace {

// r -> a -> b -> c: b sits at depth 2 with a child, so it starts folded and c is hidden.
QByteArray chainDoc()
{
    return doc(
        {rec("r", nullptr, 0, "department"), rec("a", "r", 0), rec("b", "a", 0), rec("c", "b", 0)});
}

// Runs the executable with no display at all: no X or Wayland server, no platform chosen.
CliRun runHeadless(const QStringList &args, const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return runTavelo(args, dir, QString(), env);
}

} // namespace

class TestExportCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        QFile file(m_dir().filePath(QStringLiteral("chart.org")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(chainDoc());
    }

    void pngWithoutDisplay()
    {
        const CliRun run = runHeadless({QStringLiteral("export"), QStringLiteral("chart.org"),
                                        QStringLiteral("--format"), QStringLiteral("png")},
                                       m_dir().path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("org-chart.png"));
        QImage folded(m_dir().filePath(QStringLiteral("org-chart.png")));
        QVERIFY(!folded.isNull());
        QCOMPARE(folded.pixelColor(0, 0), QColor(Qt::white));

        // Unfolded, the fourth card adds a column (left to right, 284 units at twice the scale).
        const CliRun all = runHeadless({QStringLiteral("export"), QStringLiteral("chart.org"),
                                        QStringLiteral("--format"), QStringLiteral("png"),
                                        QStringLiteral("--expand-all"), QStringLiteral("-o"),
                                        QStringLiteral("all.png")},
                                       m_dir().path());
        QCOMPARE(all.exitCode, 0);
        QImage expanded(m_dir().filePath(QStringLiteral("all.png")));
        QCOMPARE(expanded.width(), folded.width() + 2 * 284);
        QCOMPARE(expanded.height(), folded.height());

        // Top to bottom, the chain stands upright.
        const CliRun tb = runHeadless({QStringLiteral("export"), QStringLiteral("chart.org"),
                                       QStringLiteral("--format"), QStringLiteral("png"),
                                       QStringLiteral("--direction"), QStringLiteral("TB"),
                                       QStringLiteral("--theme"), QStringLiteral("dark"),
                                       QStringLiteral("-o"), QStringLiteral("tb.png")},
                                      m_dir().path());
        QCOMPARE(tb.exitCode, 0);
        QImage upright(m_dir().filePath(QStringLiteral("tb.png")));
        QVERIFY(upright.height() > upright.width());
        QCOMPARE(upright.pixelColor(0, 0), QColor(Qt::white));
    }

    void pdfWithoutDisplay()
    {
        const CliRun run = runHeadless({QStringLiteral("export"), QStringLiteral("chart.org"),
                                        QStringLiteral("--format"), QStringLiteral("pdf"),
                                        QStringLiteral("-o"), QStringLiteral("out.pdf")},
                                       m_dir().path());
        QCOMPARE(run.exitCode, 0);
        QFile pdf(m_dir().filePath(QStringLiteral("out.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.contains("/Count 1"));
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("direction")
            << QStringList{QStringLiteral("--direction"), QStringLiteral("RL")};
        QTest::newRow("theme") << QStringList{QStringLiteral("--theme"), QStringLiteral("blue")};
        QTest::newRow("format") << QStringList{};
        QTest::newRow("pages") << QStringList{QStringLiteral("--pages"), QStringLiteral("all")};
        QTest::newRow("paper") << QStringList{QStringLiteral("--paper"), QStringLiteral("b5")};
        QTest::newRow("paper for a picture")
            << QStringList{QStringLiteral("--paper"), QStringLiteral("a4")};
        QTest::newRow("level") << QStringList{QStringLiteral("--level"), QStringLiteral("-1")};
    }

    void badOptions()
    {
        QFETCH(QStringList, extra);
        QStringList args{QStringLiteral("export"), QStringLiteral("chart.org"),
                         QStringLiteral("--format"),
                         extra.isEmpty() ? QStringLiteral("gif") : QStringLiteral("png")};
        args += extra;
        const CliRun run = runHeadless(args, m_dir().path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!QFile::exists(m_dir().filePath(QStringLiteral("org-chart.png"))));
    }

    // A chart a thousand cards wide would come out as a picture a few pixels high: the export
    // says so and writes nothing, as PNG and as PDF.
    void tooWideForOnePictureIsRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("png") << QStringLiteral("png");
        QTest::newRow("pdf") << QStringLiteral("pdf");
    }
    void tooWideForOnePictureIsRefused()
    {
        QFETCH(QString, format);
        std::vector<boost::json::object> members{rec("r", nullptr, 0, "department")};
        std::vector<std::string> ids;
        for (int i = 0; i < 1000; ++i)
            ids.push_back("m" + std::to_string(i));
        for (int i = 0; i < 1000; ++i)
            members.push_back(rec(ids[size_t(i)].c_str(), "r", i, "department"));
        QFile file(m_dir().filePath(QStringLiteral("wide.org")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(doc(members));
        file.close();
        const CliRun run = runHeadless({QStringLiteral("export"), QStringLiteral("wide.org"),
                                        QStringLiteral("--format"), format,
                                        QStringLiteral("--direction"), QStringLiteral("TB")},
                                       m_dir().path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("too wide or too deep")), qPrintable(run.err));
        QVERIFY(!QFile::exists(m_dir().filePath(QStringLiteral("org-chart.") + format)));

        // On pages at a readable size it prints, over as many A4 pages as it takes.
        if (format != QLatin1String("pdf"))
            return;
        const CliRun paged = runHeadless(
            {QStringLiteral("export"), QStringLiteral("wide.org"), QStringLiteral("--format"),
             QStringLiteral("pdf"), QStringLiteral("--direction"), QStringLiteral("TB"),
             QStringLiteral("--paper"), QStringLiteral("a4"), QStringLiteral("--landscape"),
             QStringLiteral("--pages"), QStringLiteral("readable"), QStringLiteral("-o"),
             QStringLiteral("wide.pdf")},
            m_dir().path());
        QCOMPARE(paged.exitCode, 0);
        QFile pdf(m_dir().filePath(QStringLiteral("wide.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        // An overview and 1000 cards of 220 units at half a point per unit: dozens of pages.
        static const QRegularExpression count(QStringLiteral("/Count (\\d+)"));
        const int pages = count.match(QString::fromLatin1(bytes)).captured(1).toInt();
        QVERIFY2(pages > 40, qPrintable(QString::number(pages)));
        QCOMPARE(pdfMediaBox(bytes).toSize(), QSize(842, 595));
    }

private:
    QTemporaryDir &m_dir() { return *m_tmp; }
    std::unique_ptr<QTemporaryDir> m_tmp;
};

QTEST_MAIN(TestExportCommand)
#include "tst_exportcommand.moc"
