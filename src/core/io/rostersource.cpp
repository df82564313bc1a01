#include "rostersource.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace tavelo {

namespace {

QString decode(QStringDecoder::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// UTF-16 may carry surrogates without their partner; they cannot be shown or written as UTF-8.
void replaceUnpairedSurrogates(QString &text)
{
    const qsizetype n = text.size();
    QChar *data = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i].isHighSurrogate()) {
            if (i + 1 < n && data[i + 1].isLowSurrogate())
                ++i;
            else
                data[i] = QChar::ReplacementCharacter;
        } else if (data[i].isLowSurrogate()) {
            data[i] = QChar::ReplacementCharacter;
        }
    }
}

QString decodeUtf16(QStringDecoder::Encoding encoding, QByteArrayView bytes)
{
    const bool odd = bytes.size() % 2 != 0;
    QString text = decode(encoding, odd ? bytes.first(bytes.size() - 1) : bytes);
    replaceUnpairedSurrogates(text);
    if (odd)
        text.append(QChar::ReplacementCharacter);
    return text;
}

} // namespace

bool isAcceptedRosterFile(const QString &fileName, const QString &mimeType)
{
    return fileName.endsWith(QLatin1String(".csv")) || mimeType == QLatin1String("text/csv");
}

QString decodeRosterFile(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        return decode(QStringDecoder::Utf8, view.sliced(3));
    if (view.startsWith("\xFF\xFE"))
        return decodeUtf16(QStringDecoder::Utf16LE, view.sliced(2));
    if (view.startsWith("\xFE\xFF"))
        return decodeUtf16(QStringDecoder::Utf16BE, view.sliced(2));
    return decode(QStringDecoder::Utf8, view);
}

ImportTable parseRosterFile(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (!view.startsWith("\xFF\xFE") && !view.startsWith("\xFE\xFF")) {
        const QByteArrayView utf8 = view.startsWith("\xEF\xBB\xBF") ? view.sliced(3) : view;
        if (utf8.isValidUtf8())
            return parseDelimitedUtf8(utf8);
    }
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
