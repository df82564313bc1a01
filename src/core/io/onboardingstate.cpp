#include "onboardingstate.h"

#include "core/document/orgformat.h"
#include "core/json/jsonwriter.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <unordered_set>

namespace tavelo {

const QStringList &OnboardingState::stepIds()
{
    static const QStringList ids = {
        QStringLiteral("add_member"), QStringLiteral("add_child"), QStringLiteral("save_file"),
        QStringLiteral("search"),     QStringLiteral("ai_chat"),
    };
    return ids;
}

OnboardingState OnboardingState::fromJson(const QByteArray &text)
{
    OnboardingState state;
    const auto parsed = parseJsonText(std::string_view(text.constData(), size_t(text.size())));
    const auto *object = parsed ? parsed->if_object() : nullptr;
    if (!object)
        return state;
    if (const auto *completed = object->if_contains("completed");
        completed && completed->is_array())
        for (const auto &step : completed->get_array())
            if (step.is_string())
                state.completed.append(toQString(step.get_string()));
    if (const auto *dismissed = object->if_contains("dismissed"); dismissed && dismissed->is_bool())
        state.dismissed = dismissed->get_bool();
    if (const auto *collapsed = object->if_contains("collapsed"); collapsed && collapsed->is_bool())
        state.collapsed = collapsed->get_bool();
    return state;
}

QByteArray OnboardingState::toJson() const
{
    boost::json::object object;
    object["completed"] = tavelo::toJson(completed);
    object["dismissed"] = dismissed;
    object["collapsed"] = collapsed;
    return QByteArray::fromStdString(json::compact(object));
}

bool OnboardingState::complete(const QString &stepId)
{
    if (completed.contains(stepId))
        return false;
    completed.append(stepId);
    return true;
}

int OnboardingState::doneCount() const
{
    int count = 0;
    for (const QString &id : stepIds())
        if (completed.contains(id))
            ++count;
    return count;
}

bool OnboardingState::detect(const MemberList &members, bool isDirty)
{
    bool changed = false;
    if (!members.empty())
        changed |= complete(QStringLiteral("add_member"));
    std::unordered_set<std::string_view> ids;
    ids.reserve(members.size());
    for (const auto &m : members)
        ids.insert(m.idView());
    for (const auto &m : members)
        if (m.hasParent() && ids.count(m.parentIdView())) {
            changed |= complete(QStringLiteral("add_child"));
            break;
        }
    if (!isDirty && !members.empty())
        changed |= complete(QStringLiteral("save_file"));
    return changed;
}

} // namespace tavelo
