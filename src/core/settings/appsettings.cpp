#include "appsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavelo {

namespace {

bool isLanguage(const QString &language)
{
    return language == QLatin1String("ja") || language == QLatin1String("en");
}

QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

AppSettings parseAppSettings(const QString &json)
{
    AppSettings settings;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return settings;
    const QJsonObject object = doc.object();
    const QJsonValue viewMode = object.value(QLatin1String("defaultViewMode"));
    if (const auto mode = viewModeFromText(viewMode.toString()); viewMode.isString() && mode)
        settings.defaultViewMode = *mode;
    const QJsonValue chat = object.value(QLatin1String("chatEnabled"));
    if (chat.isBool())
        settings.chatEnabled = chat.toBool();
    const QJsonValue language = object.value(QLatin1String("language"));
    if (language.isString() && isLanguage(language.toString()))
        settings.language = language.toString();
    return settings;
}

QString appSettingsToJson(const AppSettings &settings)
{
    // Written field by field so the stored text keeps a stable order.
    return QStringLiteral(R"({"defaultViewMode":%1,"chatEnabled":%2,"language":%3})")
        .arg(jsonString(viewModeText(settings.defaultViewMode)),
             settings.chatEnabled ? QStringLiteral("true") : QStringLiteral("false"),
             jsonString(settings.language));
}

AppSettings applySettingsPatch(AppSettings settings, const AppSettingsPatch &patch)
{
    if (patch.defaultViewMode)
        settings.defaultViewMode = *patch.defaultViewMode;
    if (patch.chatEnabled)
        settings.chatEnabled = *patch.chatEnabled;
    if (patch.language && isLanguage(*patch.language))
        settings.language = *patch.language;
    return settings;
}

QString parseThemeSetting(const std::optional<QString> &stored)
{
    if (stored && (*stored == QLatin1String("light") || *stored == QLatin1String("dark")))
        return *stored;
    return QStringLiteral("system");
}

QString resolveTheme(const QString &setting, bool systemIsDark)
{
    if (setting == QLatin1String("light") || setting == QLatin1String("dark"))
        return setting;
    return systemIsDark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace tavelo
