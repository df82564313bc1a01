// The macOS bundle's Info.plist (generated on every platform) declares the document type: the
// .org extension as an exported type that conforms to JSON, which the application owns.
#include <QFile>
#include <QVariant>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Reads a property list's XML into QVariant maps, lists and strings.
QVariant readValue(QXmlStreamReader &xml)
{
    // Called with the reader on a value's start element; each branch consumes input through that
    // element's end tag, so the caller's readNextStartElement loop resumes at the next sibling.
    const QString tag = xml.name().toString();
    if (tag == QLatin1String("dict")) {
        QVariantMap map;
        QString key;
        // A key element sets the name for the value that follows it; a value with no key before it
        // goes under an empty name, and a repeated key overwrites the earlier entry.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("key"))
                key = xml.readElementText();
            else
                map.insert(key, readValue(xml));
        }
        return map;
    }
    if (tag == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement())
            list.append(readValue(xml));
        return list;
    }
    // Booleans are empty elements, so the element is skipped to reach its end tag and the tag name
    // itself gives the value.
    if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
        xml.skipCurrentElement();
        return tag == QLatin1String("true");
    }
    // Any other element, such as string or integer, comes back as its text; integers stay strings.
    return xml.readElementText();
}

// Returns an empty map when the file cannot be opened, the root is not plist, plist has no child,
// or the XML is malformed; the test treats empty as a failure.
QVariantMap readPlist(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist")
        || !xml.readNextStartElement())
        return {};
    // Only a dict root gives a non-empty map; an array root converts to an empty map.
    const QVariantMap root = readValue(xml).toMap();
    return xml.hasError() ? QVariantMap() : root;
}

} // namespace

class TestMacBundleInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void declaresTheDocumentType()
    {
        const QVariantMap info = readPlist(QStringLiteral(TAVELO_BINARY_DIR "/macos/Info.plist"));
        QVERIFY2(!info.isEmpty(), "Info.plist missing or not a property list");
        QCOMPARE(info.value(QStringLiteral("CFBundleExecutable")).toString(),
                 QStringLiteral("tavelo"));
        QVERIFY(!info.value(QStringLiteral("CFBundleIdentifier"))
                     .toString()
                     .contains(QLatin1Char('@')));

        const QVariantList exported
            = info.value(QStringLiteral("UTExportedTypeDeclarations")).toList();
        // Exactly one exported type is allowed, so a second declaration fails here.
        QCOMPARE(exported.size(), 1);
        const QVariantMap type = exported.first().toMap();
        const QString uti = type.value(QStringLiteral("UTTypeIdentifier")).toString();
        QVERIFY(!uti.isEmpty() && !uti.contains(QLatin1Char('@')));
        QCOMPARE(type.value(QStringLiteral("UTTypeConformsTo")).toList(),
                 QVariantList{QStringLiteral("public.json")});
        const QVariantMap tags = type.value(QStringLiteral("UTTypeTagSpecification")).toMap();
        QCOMPARE(tags.value(QStringLiteral("public.filename-extension")).toList(),
                 QVariantList{QStringLiteral("org")});

        const QVariantList documents = info.value(QStringLiteral("CFBundleDocumentTypes")).toList();
        QCOMPARE(documents.size(), 1);
        const QVariantMap document = documents.first().toMap();
        // The single document type must list exactly the exported identifier, which ties the
        // extension checked above to the Editor role.
        QCOMPARE(document.value(QStringLiteral("LSItemContentTypes")).toList(), QVariantList{uti});
        QCOMPARE(document.value(QStringLiteral("CFBundleTypeRole")).toString(),
                 QStringLiteral("Editor"));
    }
};

QTEST_GUILESS_MAIN(TestMacBundleInfo)
#include "tst_macbundleinfo.moc"
