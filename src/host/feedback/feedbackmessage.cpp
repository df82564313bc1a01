#include "feedbackmessage.h"
#include "core/text/utf8.h"

#include <QStringList>

namespace tavelo {

namespace {

bool given(const std::optional<QString> &field)
{
    return field && !field->isEmpty();
}

} // namespace

QString feedbackTypeLabel(const QString &type)
{
    if (type == QLatin1String("bug"))
        return QStringLiteral("🐛 バグ報告");
    if (type == QLatin1String("feature"))
        return QStringLiteral("✨ 機能要望");
    if (type == QLatin1String("crash"))
        return QStringLiteral("💥 クラッシュ");
    return QStringLiteral("💬 その他");
}

QString feedbackChatMessage(const FeedbackReport &report)
{
    // The asterisks make the label bold in the chat channel.
    QStringList lines{QLatin1Char('*') + feedbackTypeLabel(report.type) + QStringLiteral("*: ")
                      + report.title};
    if (!report.body.isEmpty())
        lines.append(report.body);
    if (given(report.errorCode))
        lines.append(QStringLiteral("エラーコード: `") + *report.errorCode + QLatin1Char('`'));
    if (given(report.appVersion))
        lines.append(QStringLiteral("バージョン: ") + *report.appVersion);
    if (given(report.stackTrace)) {
        const QByteArray trace = report.stackTrace->toUtf8();
        const QString cut = QString::fromUtf8(utf8Prefix(trace, kFeedbackStackTraceBytes));
        lines.append(QStringLiteral("```") + cut + QStringLiteral("```"));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace tavelo
