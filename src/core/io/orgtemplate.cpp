#include "orgtemplate.h"

#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "importtext.h"
#include "iotexts.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tavelo {

namespace {

QString textField(const boost::json::object &object, std::string_view key)
{
    const auto *v = object.if_contains(key);
    return v && v->is_string() ? toQString(v->get_string()) : QString();
}

int intField(const boost::json::object &object, std::string_view key)
{
    const auto *v = object.if_contains(key);
    if (!v)
        return 0;
    if (v->is_int64())
        return int(std::clamp<std::int64_t>(v->get_int64(), INT_MIN, INT_MAX));
    if (v->is_uint64())
        return int(std::min<std::uint64_t>(v->get_uint64(), INT_MAX));
    if (v->is_double() && std::isfinite(v->get_double()))
        return int(std::clamp(v->get_double(), double(INT_MIN), double(INT_MAX)));
    return 0;
}

std::optional<boost::json::value> readResourceJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    auto parsed = parseJsonText(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!parsed)
        return std::nullopt;
    return std::move(parsed).value();
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

std::optional<OrgTemplateMeta> templateMetaFromJson(const boost::json::value &value)
{
    const auto *object = value.if_object();
    if (!object)
        return std::nullopt;
    const auto *id = object->if_contains("id");
    if (!id || !id->is_string())
        return std::nullopt;
    OrgTemplateMeta meta;
    meta.id = toQString(id->get_string());
    meta.name = textField(*object, "name");
    meta.description = textField(*object, "description");
    meta.category = textField(*object, "category");
    if (const auto *tags = object->if_contains("tags"); tags && tags->is_array())
        for (const auto &tag : tags->get_array())
            if (tag.is_string())
                meta.tags.append(toQString(tag.get_string()));
    meta.memberCount = intField(*object, "memberCount");
    meta.maxDepth = intField(*object, "maxDepth");
    meta.updatedAt = textField(*object, "updatedAt");
    return meta;
}

std::optional<std::vector<OrgTemplateMeta>> templateListFromJson(const boost::json::value &value)
{
    const auto *object = value.if_object();
    const auto *list = object ? object->if_contains("templates") : nullptr;
    if (!list || !list->is_array())
        return std::nullopt;
    std::vector<OrgTemplateMeta> metas;
    for (const auto &entry : list->get_array())
        if (auto meta = templateMetaFromJson(entry))
            metas.push_back(std::move(*meta));
    return metas;
}

std::optional<OrgTemplate> templateFromJson(const boost::json::value &value)
{
    const auto *object = value.if_object();
    if (!object)
        return std::nullopt;
    const auto *meta = object->if_contains("meta");
    const auto *data = object->if_contains("data");
    if (!meta || !data || !isValidOrgData(*data))
        return std::nullopt;
    auto parsedMeta = templateMetaFromJson(*meta);
    if (!parsedMeta)
        return std::nullopt;
    return OrgTemplate{std::move(*parsedMeta), orgDataFromJson(data->get_object())};
}

const std::vector<OrgTemplateMeta> &builtinTemplateMetas()
{
    static const std::vector<OrgTemplateMeta> metas = [] {
        const auto index = readResourceJson(QStringLiteral(":/templates/index.json"));
        auto list = index ? templateListFromJson(*index) : std::nullopt;
        return list ? std::move(*list) : std::vector<OrgTemplateMeta>();
    }();
    return metas;
}

std::optional<OrgTemplate> builtinTemplate(const QString &id)
{
    for (const auto &meta : builtinTemplateMetas()) {
        if (meta.id != id)
            continue;
        const auto json
            = readResourceJson(QStringLiteral(":/templates/") + id + QStringLiteral(".json"));
        return json ? templateFromJson(*json) : std::nullopt;
    }
    return std::nullopt;
}

const std::vector<TemplateCategoryChip> &templateCategoryChips()
{
    static const std::vector<TemplateCategoryChip> chips = {
        {u("all"), u(iotext::kCategoryAll)},
        {u("startup"), u(iotext::kCategoryStartup)},
        {u("smb"), u(iotext::kCategorySmb)},
        {u("functional"), u(iotext::kCategoryFunctional)},
        {u("enterprise"), u(iotext::kCategoryEnterprise)},
    };
    return chips;
}

QString templateCategoryLabel(const QString &category)
{
    if (category == QLatin1String("custom"))
        return u(iotext::kCategoryCustom);
    if (category != QLatin1String("all"))
        for (const auto &chip : templateCategoryChips())
            if (chip.key == category)
                return chip.label;
    return category;
}

std::vector<OrgTemplateMeta> filterTemplatesByCategory(const std::vector<OrgTemplateMeta> &metas,
                                                       const QString &key)
{
    if (key == QLatin1String("all"))
        return metas;
    std::vector<OrgTemplateMeta> out;
    for (const auto &meta : metas)
        if (meta.category == key)
            out.push_back(meta);
    return out;
}

QString templateNamePlaceholder(const QString &templateName)
{
    const qsizetype open = templateName.indexOf(u(iotext::kNameSpanOpen));
    const qsizetype close = templateName.lastIndexOf(u(iotext::kNameSpanClose));
    if (open < 0 || close < open)
        return templateName;
    return templateName.left(open) + u(iotext::kCompanySuffix) + templateName.mid(close + 1);
}

void applyTemplate(OrgStore &store, const OrgTemplate &orgTemplate, const QString &nameField)
{
    const QString trimmed = trimImportText(nameField);
    store.importMembers(orgTemplate.data.members, ImportMode::Replace,
                        trimmed.isEmpty() ? orgTemplate.data.organizationName : trimmed);
}

QString sampleOrganizationName()
{
    return u(iotext::kSampleOrganizationName);
}

MemberList sampleMembers()
{
    MemberList members;
    const auto json = readResourceJson(QStringLiteral(":/sample/sample.json"));
    const auto *object = json ? json->if_object() : nullptr;
    const auto *list = object ? object->if_contains("members") : nullptr;
    if (list && list->is_array())
        for (const auto &entry : list->get_array())
            if (isValidOrgMember(entry))
                members.emplace_back(entry.get_object());
    return members;
}

void loadSampleData(OrgStore &store)
{
    store.importMembers(sampleMembers(), ImportMode::Replace, sampleOrganizationName());
}

} // namespace tavelo
