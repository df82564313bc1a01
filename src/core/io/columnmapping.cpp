#include "columnmapping.h"
#include "importtext.h"

#include <QRegularExpression>

namespace tavelo {

namespace {

const char *const kFieldKeys[kImportFieldCount] = {
    "name",  "type",  "parent", "path", "title",   "department",
    "email", "phone", "notes",  "id",   "reading",
};

// One alternative in regular-expression form.
QString alternativeToRegex(const QString &alternative)
{
    QString out;
    for (qsizetype i = 0; i < alternative.size(); ++i) {
        const QChar c = alternative[i];
        if (c == QLatin1Char('.') && i + 1 < alternative.size()
            && alternative[i + 1] == QLatin1Char('?'))
            out += QLatin1Char('.'); // the "?" that follows makes it optional
        else if (c == QLatin1Char('('))
            out += QLatin1String("(?:");
        else if (c == QLatin1Char(')') || c == QLatin1Char('|') || c == QLatin1Char('?'))
            out += c;
        else
            out += QRegularExpression::escape(QString(c));
    }
    return out;
}

struct CompiledField
{
    ImportField field;
    QRegularExpression pattern;
};

// Each field's alternatives compiled once into one anchored, case-blind expression.
const std::vector<CompiledField> &compiledSynonyms()
{
    static const std::vector<CompiledField> compiled = [] {
        std::vector<CompiledField> out;
        for (const auto &entry : columnSynonyms()) {
            QStringList parts;
            for (const QString &alternative : entry.alternatives)
                parts.append(QLatin1String("(?:") + alternativeToRegex(alternative)
                             + QLatin1Char(')'));
            QRegularExpression re(QRegularExpression::anchoredPattern(parts.join(QLatin1Char('|'))),
                                  QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::DotMatchesEverythingOption
                                      | QRegularExpression::UseUnicodePropertiesOption);
            re.optimize();
            out.push_back({entry.field, std::move(re)});
        }
        return out;
    }();
    return compiled;
}

QStringList texts(std::initializer_list<const char *> utf8)
{
    QStringList out;
    for (const char *s : utf8)
        out.append(QString::fromUtf8(s));
    return out;
}

} // namespace

QString importFieldKey(ImportField field)
{
    return QString::fromLatin1(kFieldKeys[int(field)]);
}

void ColumnMapping::set(ImportField field, const QString &header)
{
    for (auto &entry : m_headers)
        if (entry == header)
            entry.reset();
    m_headers[index(field)] = header;
}

bool ColumnMapping::isEmpty() const
{
    for (const auto &entry : m_headers)
        if (entry)
            return false;
    return true;
}

const std::vector<ColumnSynonyms> &columnSynonyms()
{
    static const std::vector<ColumnSynonyms> table = {
        {ImportField::Name,
         texts({"name", "名前", "氏名", "姓名", "メンバー名", "お名前", "担当者名", "社員名",
                "フルネーム", "full.?name", "display.?name"})},
        {ImportField::Reading, texts({"ふりがな", "フリガナ", "よみ", "よみがな", "ヨミ", "読み",
                                      "kana", "furigana", "reading"})},
        {ImportField::Title,
         texts({"title", "役職", "職位", "ポジション", "肩書", "役割", "job.?title", "position"})},
        {ImportField::Department, texts({"department", "dept", "部署", "部門", "所属", "部署名",
                                         "チーム", "team", "group", "グループ"})},
        {ImportField::Email, texts({"email", "mail", "メール", "e-mail", "メールアドレス",
                                    "連絡先メール", "work.?email"})},
        {ImportField::Phone,
         texts({"phone", "tel", "電話", "携帯", "電話番号", "連絡先", "mobile", "work.?phone"})},
        {ImportField::Notes, texts({"notes?", "memo", "備考", "メモ", "備考欄", "コメント",
                                    "description", "説明", "プロフィール"})},
        {ImportField::Type, texts({"type", "種別", "区分", "タイプ", "ノード種別"})},
        {ImportField::Parent, texts({"parent(_name|_id)?", "上長", "親", "上司", "報告先", "所属長",
                                     "manager", "reports.?to", "上位組織"})},
        {ImportField::Path, texts({"path", "パス", "階層", "階層パス"})},
        {ImportField::Id,
         texts({"id", "識別子", "コード", "社員番号", "employee_?id", "unique.?id", "uid"})},
    };
    return table;
}

ColumnMapping detectColumnMapping(const QStringList &headers)
{
    ColumnMapping mapping;
    for (const QString &header : headers) {
        const QString trimmed = trimImportText(header);
        for (const auto &entry : compiledSynonyms()) {
            if (mapping.has(entry.field) || !entry.pattern.match(trimmed).hasMatch())
                continue;
            mapping.assign(entry.field, header);
            break;
        }
    }
    return mapping;
}

} // namespace tavelo
