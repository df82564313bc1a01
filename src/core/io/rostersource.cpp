#include "rostersource.h"
#include "core/text/textdecoding.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace tavelo {

namespace {

QString decode(QStringDecoder::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless
                                         | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

bool isAcceptedRosterFile(const QString &fileName, const QString &mimeType)
{
    return fileName.endsWith(QLatin1String(".csv")) || mimeType == QLatin1String("text/csv");
}

QString decodeRosterFile(const QByteArray &bytes)
{
    DecodedText decoded = decodeText(bytes);
    if (decoded.refusal == TextRefusal::None)
        return std::move(decoded.text);
    // Not a roster the import takes; shown as far as it reads as UTF-8.
    return decode(QStringDecoder::Utf8, bytes);
}

RosterFileReading readRosterFile(const QByteArray &bytes)
{
    RosterFileReading reading;
    // Strict UTF-8 (the usual case) is parsed where it lies, without a decoded copy.
    if (const auto utf8 = plainUtf8(bytes)) {
        reading.table = parseDelimitedUtf8(*utf8);
        return reading;
    }
    DecodedText decoded = decodeText(bytes);
    reading.encoding = decoded.encoding;
    reading.refusal = decoded.refusal;
    if (decoded.refusal == TextRefusal::None)
        reading.table = parseDelimitedText(decoded.text);
    return reading;
}

ImportTable parseRosterFile(const QByteArray &bytes)
{
    RosterFileReading reading = readRosterFile(bytes);
    if (reading.refusal == TextRefusal::None)
        return std::move(reading.table);
    return parseDelimitedText(decodeRosterFile(bytes));
}

QString decodeUtf8Text(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    return decode(QStringDecoder::Utf8, view.startsWith("\xEF\xBB\xBF") ? view.sliced(3) : view);
}

std::optional<QString> toSheetsCsvUrl(QStringView linkText)
{
    static const QRegularExpression document(
        QStringLiteral("docs\\.google\\.com/spreadsheets/d/([A-Za-z0-9_-]+)"));
    static const QRegularExpression gid(QStringLiteral("[#&?]gid=([0-9]+)"));
    const QString text = linkText.toString();
    const auto doc = document.match(text);
    if (!doc.hasMatch())
        return std::nullopt;
    QString url = QStringLiteral("https://docs.google.com/spreadsheets/d/")
                  + doc.capturedView(1).toString() + QStringLiteral("/export?format=csv");
    const auto sheet = gid.match(text);
    if (sheet.hasMatch())
        url += QStringLiteral("&gid=") + sheet.capturedView(1).toString();
    return url;
}

QByteArray csvTemplateText()
{
    return QByteArrayLiteral("id,parent,type,name,title,department,email,phone,notes\n"
                             "ceo,,person,山田 太郎,CEO,,yamada@example.com,,\n"
                             "dept_sales,山田 太郎,department,営業部,,,,,\n"
                             "dept_dev,山田 太郎,department,開発部,,,,,\n"
                             "sato,営業部,person,佐藤 花子,部長,営業部,sato@example.com,,");
}

} // namespace tavelo
