// Text read back from exported PDFs as a reader's search and copy see it: every name of the
// sample and of each template, extracted by an independent PDF reader, character for
// character (no normalisation).
#include "core/document/orgformat.h"
#include "core/io/orgtemplate.h"
#include "render/documentexport.h"
#include "render/pdftextmap.h"

#include <boost/json.hpp>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace tavelo;

namespace {

// What a poppler tool prints for a PDF (the file's path goes where "%f" stands), or an error.
QString runPoppler(const QString &program, const QByteArray &pdf, QStringList args, QString *error)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        *error = QStringLiteral("cannot write the PDF");
        return {};
    }
    file.close();
    args.replaceInStrings(QStringLiteral("%f"), path);
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ")
                 + QString::fromUtf8(tool.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The text of a PDF as pdftotext extracts it: the whole file, or page `page` (1-based).
QString extractText(const QByteArray &pdf, QString *error, int page = 0)
{
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    return runPoppler(QStringLiteral("pdftotext"), pdf,
                      args << QStringLiteral("%f") << QStringLiteral("-"), error);
}

struct PdfInfo
{
    int pages = 0;
    QSizeF pageSize; // of the first page, in points
};

PdfInfo pdfInfo(const QByteArray &pdf, QString *error)
{
    const QString out = runPoppler(QStringLiteral("pdfinfo"), pdf, {QStringLiteral("%f")}, error);
    PdfInfo info;
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression size(QStringLiteral("^Page size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                         QRegularExpression::MultilineOption);
    info.pages = pages.match(out).captured(1).toInt();
    const auto m = size.match(out);
    info.pageSize = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    return info;
}

// A chart of about a thousand members: a head office, eight divisions (第1部..第8部), three
// sections each and forty people per section, every name with kanji that have look-alike
// radicals.
OrgData thousandMembers()
{
    boost::json::array members;
    auto add = [&](const QString &id, const QString &parent, int order, const char *type,
                   const QString &name) {
        boost::json::object o;
        o["id"] = id.toStdString();
        o["parentId"] = parent.isEmpty() ? boost::json::value(nullptr)
                                         : boost::json::value(parent.toStdString());
        o["order"] = order;
        o["type"] = type;
        o["name"] = name.toStdString();
        members.push_back(o);
    };
    add(QStringLiteral("top"), {}, 0, "department", QStringLiteral("本社"));
    for (int d = 1; d <= 8; ++d) {
        const QString division = QStringLiteral("d%1").arg(d);
        add(division, QStringLiteral("top"), d, "department", QStringLiteral("第%1部").arg(d));
        for (int s = 1; s <= 3; ++s) {
            const QString section = QStringLiteral("%1s%2").arg(division).arg(s);
            add(section, division, s, "department", QStringLiteral("第%1部%2課").arg(d).arg(s));
            for (int p = 1; p <= 40; ++p)
                add(QStringLiteral("%1p%2").arg(section).arg(p), section, p, "person",
                    QStringLiteral("山田 %1-%2-%3").arg(d).arg(s).arg(p));
        }
    }
    boost::json::object body;
    body["version"] = 1;
    body["organizationName"] = "大山田商事";
    body["members"] = members;
    body["poolMembers"] = boost::json::array();
    auto parsed = parseOrgFile(QByteArray::fromStdString(boost::json::serialize(body)));
    return parsed ? parsed->data : OrgData();
}

// A name too long for its card is cut and ends in "…": the text holds a line that is the start
// of the name followed by the ellipsis.
bool shownElided(const QString &text, const QString &name)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString shown = line.trimmed();
        if (shown.size() > 1 && shown.endsWith(QChar(0x2026)) && name.startsWith(shown.chopped(1)))
            return true;
    }
    return false;
}

bool isRadical(char32_t c)
{
    return c >= 0x2E80 && c <= 0x2FDF;
}

} // namespace

class TestPdfText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils, scripts/install-deps.sh) is needed");
    }

    void namesReadBack_data()
    {
        QTest::addColumn<QString>("templateId");
        QTest::newRow("sample") << QString();
        for (const auto &meta : builtinTemplateMetas())
            QTest::newRow(qPrintable(meta.id)) << meta.id;
    }

    // Every name on the chart comes back out of the PDF exactly as the document holds it.
    void namesReadBack()
    {
        QFETCH(QString, templateId);
        OrgData data;
        if (templateId.isEmpty()) {
            data.organizationName = sampleOrganizationName();
            data.members = sampleMembers();
        } else {
            const auto chosen = builtinTemplate(templateId);
            QVERIFY(chosen);
            data = chosen->data;
        }
        QVERIFY(!data.members.empty());
        render::DocumentPictureOptions options;
        options.format = render::PictureFormat::Pdf;
        options.expandAll = true;
        const auto pdf = render::renderDocumentPicture(data, options);
        QVERIFY2(pdf, qPrintable(pdf.error()));
        QString error;
        const QString text = extractText(pdf.value(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const auto &member : data.members) {
            const QString name = member.name();
            if (name.trimmed().isEmpty())
                continue;
            QVERIFY2(text.contains(name) || shownElided(text, name),
                     qPrintable(QStringLiteral("missing: ") + name));
        }
        for (const char32_t c : text.toUcs4())
            QVERIFY2(!isRadical(c), qPrintable(QStringLiteral("radical U+%1 in the text")
                                                   .arg(uint(c), 4, 16, QLatin1Char('0'))));
    }

    // Readable pages: an overview, then a grid of A4 pages on which every name is printed at
    // least 7 pt; together they hold every name.
    void readablePages()
    {
        const OrgData data = thousandMembers();
        QCOMPARE(data.members.size(), size_t(993));
        render::DocumentPictureOptions options;
        options.format = render::PictureFormat::Pdf;
        options.expandAll = true;
        options.pages.paper = render::Paper::A4;
        options.pages.mode = render::PageMode::Readable;
        const auto pdf = render::renderDocumentPicture(data, options);
        QVERIFY2(pdf, qPrintable(pdf.error()));
        QString error;
        const PdfInfo info = pdfInfo(pdf.value(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(info.pages > 2, qPrintable(QString::number(info.pages)));
        QVERIFY(qAbs(info.pageSize.width() - 595.28) < 1);
        QVERIFY(qAbs(info.pageSize.height() - 841.89) < 1);

        QString all;
        const QString overview = extractText(pdf.value(), &error, 1);
        QVERIFY(overview.contains(QStringLiteral("全体図")));
        QVERIFY(overview.contains(QStringLiteral("A1")));
        QVERIFY(overview.contains(QStringLiteral("%1ページ").arg(info.pages)));
        for (int page = 2; page <= info.pages; ++page) {
            const QString text = extractText(pdf.value(), &error, page);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY2(text.contains(QStringLiteral("%1 / %2").arg(page).arg(info.pages)),
                     qPrintable(text.left(200)));
            all += text;
        }
        QVERIFY(extractText(pdf.value(), &error, 2).contains(QStringLiteral("A1")));
        for (const auto &member : data.members)
            QVERIFY2(all.contains(member.name()), qPrintable(member.name()));
    }

    // One page per division: the first page marks each division with its page, and that page
    // holds the division's people.
    void perDepartmentPages()
    {
        const OrgData data = thousandMembers();
        render::DocumentPictureOptions options;
        options.format = render::PictureFormat::Pdf;
        options.expandAll = true;
        options.pages.paper = render::Paper::A3;
        options.pages.landscape = true;
        options.pages.mode = render::PageMode::PerDepartment;
        options.pages.departmentLevel = 1;
        const auto pdf = render::renderDocumentPicture(data, options);
        QVERIFY2(pdf, qPrintable(pdf.error()));
        QString error;
        const PdfInfo info = pdfInfo(pdf.value(), &error);
        QCOMPARE(info.pages, 9);
        QVERIFY(qAbs(info.pageSize.width() - 1190.55) < 1);
        const QString first = extractText(pdf.value(), &error, 1);
        for (int page = 2; page <= 9; ++page)
            QVERIFY2(first.contains(QStringLiteral("→ %1ページ").arg(page)), qPrintable(first));
        QVERIFY(!first.contains(QStringLiteral("山田 1-1-1")));
        for (int d = 1; d <= 8; ++d) {
            const QString text = extractText(pdf.value(), &error, d + 1);
            QVERIFY(text.contains(QStringLiteral("第%1部").arg(d)));
            QVERIFY(text.contains(QStringLiteral("← 1ページ")));
            QVERIFY2(text.contains(QStringLiteral("山田 %1-3-40").arg(d)), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("山田 %1-1-1").arg(d % 8 + 1)));
        }
    }

    // Fitted to one page: the paper's size, turned, holding the whole chart.
    void fitToOnePage()
    {
        const OrgData data = thousandMembers();
        render::DocumentPictureOptions options;
        options.format = render::PictureFormat::Pdf;
        options.pages.paper = render::Paper::Letter;
        options.pages.landscape = true;
        options.pages.mode = render::PageMode::Fit;
        const auto pdf = render::renderDocumentPicture(data, options);
        QVERIFY2(pdf, qPrintable(pdf.error()));
        QString error;
        const PdfInfo info = pdfInfo(pdf.value(), &error);
        QCOMPARE(info.pages, 1);
        QCOMPARE(info.pageSize, QSizeF(792, 612));
    }

    // SVG keeps every name as a text element.
    void svgText()
    {
        const OrgData data = thousandMembers();
        render::DocumentPictureOptions options;
        options.format = render::PictureFormat::Svg;
        options.expandAll = true;
        const auto svg = render::renderDocumentPicture(data, options);
        QVERIFY2(svg, qPrintable(svg.error()));
        QXmlStreamReader xml(svg.value());
        // A line of text is split into one element per font (kanji and digits come from
        // different fonts): consecutive elements on one baseline of a group make one line.
        QStringList lines;
        QString lastY;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // Each card is a group of its own, its texts placed within it.
            if (xml.name() != QLatin1String("text")) {
                lastY.clear();
                continue;
            }
            const QString y = xml.attributes().value(QStringLiteral("y")).toString();
            const QString run = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (y == lastY && !lines.isEmpty())
                lines.last() += run;
            else
                lines.push_back(run);
            lastY = y;
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QSet<QString> texts;
        for (const QString &line : std::as_const(lines))
            texts.insert(line.trimmed());
        for (const auto &member : data.members)
            QVERIFY2(texts.contains(member.name()), qPrintable(member.name()));
    }

    void pageLabels()
    {
        QCOMPARE(render::pageLabel(0, 0), QStringLiteral("A1"));
        QCOMPARE(render::pageLabel(25, 2), QStringLiteral("Z3"));
        QCOMPARE(render::pageLabel(26, 0), QStringLiteral("AA1"));
        QCOMPARE(render::pageLabel(27, 9), QStringLiteral("AB10"));
    }

    // The page grid covers the chart with overlapping pages at a readable scale; a chart that
    // fits one page at that scale takes one page.
    void readableGrid()
    {
        render::PageSetup setup;
        setup.paper = render::Paper::A4;
        setup.mode = render::PageMode::Readable;
        const QRectF chart(-40, -40, 6000, 900);
        const render::PageGrid grid = render::readablePageGrid(chart, setup);
        QVERIFY(grid.scale >= render::kReadableNamePoints / 14 - 1e-9);
        QCOMPARE(int(grid.tiles.size()), grid.columns * grid.rows);
        QRectF covered;
        for (const QRectF &tile : grid.tiles)
            covered |= tile;
        QVERIFY(covered.contains(chart));
        // Neighbours overlap.
        QVERIFY(grid.tiles[0].intersects(grid.tiles[1]));
        QVERIFY(grid.columns > 1);
        const render::PageGrid small = render::readablePageGrid(QRectF(0, 0, 300, 200), setup);
        QCOMPARE(small.tiles.size(), size_t(1));
    }

    void mendTextMaps_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QByteArray>("mended");
        // As the writer lays out its maps: glyph ranges naming an array of code points, single
        // glyph ranges, and single characters.
        QTest::newRow("array of codes")
            << QByteArray("1 beginbfrange\n<0001> <0004> [<2F2D> <2F65> <0009> <592A> ]\n"
                          "endbfrange\n")
            << QByteArray("1 beginbfrange\n<0001> <0004> [<5C71> <7530> <0020> <592A> ]\n"
                          "endbfrange\n");
        QTest::newRow("one glyph range") << QByteArray("1 beginbfrange\n<0005> <0005> <2f00>\n"
                                                       "endbfrange\n")
                                         << QByteArray("1 beginbfrange\n<0005> <0005> <4E00>\n"
                                                       "endbfrange\n");
        QTest::newRow("character") << QByteArray("2 beginbfchar\n<2F2D> <2F2D>\n<0003> <2ED1>\n"
                                                 "endbfchar\n")
                                   << QByteArray("2 beginbfchar\n<2F2D> <5C71>\n<0003> <9577>\n"
                                                 "endbfchar\n");
        // A run of consecutive codes cannot be renamed one by one; a radical of the supplement
        // without an ideograph of its own, and a code outside any section, stay.
        QTest::newRow("left alone")
            << QByteArray("<2F2D>\n1 beginbfrange\n<0001> <000A> <2F00>\n<0002> <0002> <2E80>\n"
                          "endbfrange\n")
            << QByteArray("<2F2D>\n1 beginbfrange\n<0001> <000A> <2F00>\n<0002> <0002> <2E80>\n"
                          "endbfrange\n");
    }

    void mendTextMaps()
    {
        QFETCH(QByteArray, map);
        QFETCH(QByteArray, mended);
        const QByteArray frame("%PDF-1.4\nstream\nbegincmap\n");
        const QByteArray tail("endcmap\nendstream\n<2F2D>\n");
        QByteArray pdf = frame + map + tail;
        render::mendPdfTextMaps(pdf);
        QCOMPARE(pdf, frame + mended + tail);
    }
};

QTEST_MAIN(TestPdfText)
#include "tst_pdftext.moc"
