#pragma once

#include "core/document/orgmember.h"

#include <boost/json/object.hpp>

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavelo::memberform {

// What the member form collects, as typed (not yet trimmed).
struct Values
{
    bool department = false;
    QString name;
    QString reading;
    QString title;
    QString email;
    QString note;
    QStringList skills;
    QStringList teamTags;
    QString status = QStringLiteral("active");
    QString employmentType;
    QString joinedAt;
    bool assistant = false; // persons: an assistant of the parent
    // Department heads, already in the order they are saved (see orderedHeads).
    QStringList headIds;
};

// Appends each comma-separated piece of `text` (trimmed, empty pieces dropped) that is not in
// `list` yet, in order. Comparison is exact and case-sensitive.
QStringList commitTags(QStringList list, const QString &text);

// An address of the usual form: local part, "@", a domain of dot-separated labels.
bool isValidEmail(const QString &email);

// The heads a department is saved with: the ticked ones among those stored before, in their
// stored order, then the newly ticked ones in the order they were ticked.
QStringList orderedHeads(const QStringList &stored, const QStringList &tickedInOrder,
                         const QSet<QString> &ticked);

// The changes an edit makes: every field the form shows for the member's type, empty ones as
// removals. Fields the form does not show are not named, so they stay as they are.
MemberFields editFields(const Values &values);

// The fields of a new member under `parentId` at `order`; empty values are left out.
boost::json::object newMemberFields(const Values &values, const std::optional<QString> &parentId,
                                    double order);

} // namespace tavelo::memberform
