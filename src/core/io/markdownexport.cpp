/*
 * Writes an organization chart as a Markdown document: a title and export date, a summary table of
 * counts, depth, level names and skills, an optional section of changes since the published
 * version, and an indented outline of the members. writeMarkdownExport drives it and hands each
 * piece, with LF appended, to a sink, so the text can be streamed; buildMarkdownExport collects
 * the same output into one string. A MemberIndex rebuilt over the list resolves ids to positions.
 * outlineParents and MemberForest give the tree that both the depth count and the outline walk.
 * markdownFileName derives a file name from the organization name on its own.
 */
#include "markdownexport.h"

#include "core/document/memberindex.h"
#include "core/document/versions.h"
#include "core/json/jsonwriter.h"
#include "core/views/memberforest.h"

#include <boost/json.hpp>

#include <algorithm>
#include <set>

namespace tavelo {

namespace {

// Ends every piece the Writer sends and joins the lines of the changes section.
const QString kLf = QStringLiteral("\n");

// A field value as the export writes it: texts as they are, numbers as JavaScript prints
// them; `missing` for an absent or null value.
QString valueText(const std::optional<FieldValue> &v, const QString &missing)
{
    // Absent and JSON null read the same, so a field that was removed and one set to null both
    // print `missing`.
    if (!v || v->is_null())
        return missing;
    if (v->is_string())
        return toQString(v->get_string());
    // Non-string values are rendered to UTF-8 first; anything neither number nor bool (arrays,
    // objects) is written as compact JSON.
    std::string out;
    if (v->is_number())
        json::appendNumber(out, v->json());
    else if (v->is_bool())
        out = v->get_bool() ? "true" : "false";
    else
        out = json::compact(v->json());
    return QString::fromStdString(out);
}

// "name（title）" with full-width parentheses, or the bare name when the title is empty.
QString label(const OrgMember &m)
{
    const QString title = m.title();
    return title.isEmpty() ? m.name()
                           : m.name() + QStringLiteral("（") + title + QStringLiteral("）");
}

// A parent id that is present but empty also counts as the top level.
bool isTopLevel(const OrgMember &m)
{
    return !m.hasParent() || m.parentIdView().empty();
}

// Parent positions where an empty parentId also means the top level.
std::vector<int> outlineParents(const MemberList &members, const MemberIndex &index)
{
    // Starts from the index's resolved parent positions, then forces kRoot for top-level members,
    // so a root can later be told apart from a member whose parent id names nobody.
    std::vector<int> parents = index.parentPositions();
    for (size_t i = 0; i < members.size(); ++i)
        if (isTopLevel(members[i]))
            parents[i] = MemberIndex::kRoot;
    return parents;
}

template<typename Lines>
void appendMember(Lines &lines, const OrgMember &m, int depth, const MemberList &members,
                  const MemberIndex &index)
{
    // Two spaces per depth, so depth 2 gives four spaces before "- ".
    const QString indent(2 * depth, QLatin1Char(' '));
    QString item = indent + QStringLiteral("- ")
                   + (m.isDepartment() ? QStringLiteral("🏢") : QStringLiteral("👤"))
                   + QStringLiteral(" **") + m.name() + QStringLiteral("**");
    if (const QString title = m.title(); !title.isEmpty())
        item += QStringLiteral(" — ") + title;
    lines << item;
    // Detail lines sit one level deeper than the bullet, so they nest under it in Markdown.
    const QString detail(2 * (depth + 1), QLatin1Char(' '));
    // Skips empty values, so a member with no email, phone and so on gets no detail lines for
    // them.
    auto add = [&](const char *prefix, const QString &value) {
        if (!value.isEmpty())
            lines << detail + QString::fromUtf8(prefix) + value;
    };
    add("部署: ", m.department());
    add("メール: ", m.email());
    add("電話: ", m.phone());
    add("スキル: ", m.skills().join(QStringLiteral(", ")));
    add("メモ: ", m.notes());
    add("備考: ", m.note());
    if (m.isAssistant())
        lines << detail + QStringLiteral("アシスタント");
    // Secondary managers by name; ids that name no member are left out.
    QStringList dotted;
    // The id is converted to UTF-8 because the index looks positions up by byte string.
    for (const QString &id : m.dottedLineIds())
        if (const int pos = index.positionOf(id.toUtf8().toStdString()); pos >= 0)
            dotted << members[size_t(pos)].name();
    add("兼務先（点線）: ", dotted.join(QStringLiteral(", ")));
}

} // namespace

std::optional<MarkdownChanges> changesSincePublished(const VersionList &versions,
                                                     const MemberList &current)
{
    // No published version means no comparison, and the export then has no changes section.
    const OrgVersion *published = publishedVersion(versions);
    if (!published)
        return std::nullopt;
    return MarkdownChanges{compareMemberLists(versionMembers(*published), current),
                           published->name()};
}

QString buildMarkdownChangesSection(const MemberDiff &diff, const QString &versionName,
                                    const MemberList &current)
{
    // The version name is appended only when it is non-empty.
    QString heading = QStringLiteral("## 前バージョンからの変更");
    if (!versionName.isEmpty())
        heading += QStringLiteral(" (比較: ") + versionName + QLatin1Char(')');
    const auto &s = diff.summary;
    // With an all-zero summary, only the heading and "変更なし" are written, even if the lists hold
    // entries.
    if (s.isEmpty())
        return heading + QStringLiteral("\n\n変更なし\n");

    // Names are resolved against the current members, so a parent that no longer exists cannot be
    // named.
    MemberIndex index;
    index.rebuild(current);
    // nullopt for a missing id or one that names no current member; callers fall back differently.
    auto nameOf = [&](const std::optional<QString> &id) -> std::optional<QString> {
        if (!id)
            return std::nullopt;
        const QByteArray utf8 = id->toUtf8();
        const int pos = index.positionOf(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (pos < 0)
            return std::nullopt;
        return current[size_t(pos)].name();
    };
    // An absent or empty parent reads as the root; an id that names nobody is shown as the raw id.
    auto parentName = [&](const std::optional<QString> &id) {
        if (!id || id->isEmpty())
            return QStringLiteral("ルート");
        return nameOf(id).value_or(*id);
    };

    QStringList lines;
    // The tally line comes from the summary, not from the sizes of the lists below it.
    lines << heading << QString()
          << QStringLiteral("> 追加: %1件 / 削除: %2件 / 変更: %3件 / 移動: %4件")
                 .arg(s.added)
                 .arg(s.removed)
                 .arg(s.changed)
                 .arg(s.moved)
          << QString();
    // Each subsection appears only when its list is non-empty and ends with an empty line, so the
    // joined text ends in LF.
    if (!diff.added.empty()) {
        lines << QStringLiteral("### 追加") << QString();
        for (const auto &m : diff.added) {
            QString line = QStringLiteral("- ➕ **") + label(m) + QStringLiteral("**");
            // An added member gets a "配下" note only when its parent id resolves to a current
            // member.
            if (m.hasParent() && !m.parentIdView().empty())
                if (auto parent = nameOf(toQString(m.parentIdView())))
                    line += QStringLiteral(" （") + *parent + QStringLiteral(" 配下）");
            lines << line;
        }
        lines << QString();
    }
    if (!diff.removed.empty()) {
        lines << QStringLiteral("### 削除") << QString();
        for (const auto &m : diff.removed)
            lines << QStringLiteral("- ➖ **") + label(m) + QStringLiteral("**");
        lines << QString();
    }
    if (!diff.changed.empty()) {
        lines << QStringLiteral("### 変更") << QString();
        // Shown between the backticks for a value missing on either side.
        const QString missing = QStringLiteral("—");
        for (const auto &c : diff.changed) {
            // A changed member is listed under its new name, then one indented line per changed
            // field showing before → after.
            lines << QStringLiteral("- ✏️ **") + c.after.name() + QStringLiteral("**");
            for (auto f : c.changedFields)
                lines << QStringLiteral("  - ") + toQString(f) + QStringLiteral(": `")
                             + valueText(c.before.value(f), missing) + QStringLiteral("` → `")
                             + valueText(c.after.value(f), missing) + QLatin1Char('`');
        }
        lines << QString();
    }
    if (!diff.moved.empty()) {
        lines << QStringLiteral("### 移動") << QString();
        for (const auto &m : diff.moved)
            lines << QStringLiteral("- 🔀 **") + m.member.name() + QStringLiteral("**: ")
                         + parentName(m.fromParentId) + QStringLiteral(" → ")
                         + parentName(m.toParentId);
        lines << QString();
    }
    return lines.join(kLf);
}

// Fails when the reached tree is deeper than kMaxMarkdownLevels or when the sink refuses a piece;
// otherwise returns Ok.
Result<Ok> writeMarkdownExport(const MarkdownSink &sink, const QString &organizationName,
                               const MemberList &members, const boost::json::value &levelNames,
                               const std::optional<MarkdownChanges> &changes, const QDate &today)
{
    MemberIndex index;
    index.rebuild(members);
    const std::vector<int> parents = outlineParents(members, index);
    const MemberForest forest(members, parents);

    // A member that is neither a person nor a department is counted in neither total.
    int persons = 0;
    int departments = 0;
    std::set<QString> skills; // QString orders by UTF-16 code unit
    for (const auto &m : members) {
        if (m.isPerson()) {
            ++persons;
            for (const auto &skill : m.skills())
                skills.insert(skill);
        } else if (m.isDepartment()) {
            ++departments;
        }
    }
    // Depth: members on the longest chain from the top level down (reached members only).
    std::vector<int> level(members.size(), 0);
    int depth = 0;
    // Only reached members are visited; each reads its parent's level as already set. Example:
    // top-level A gets 1, child B 2, grandchild C 3, so depth is 3.
    for (int i = 0; i < forest.reachedCount(); ++i) {
        const int v = forest.order()[size_t(i)];
        const int p = forest.parentOf(v);
        // A parent at level 0 passes 0 down, so a subtree under a root whose parent resolved to
        // nothing adds no depth.
        if (p >= 0)
            level[size_t(v)] = level[size_t(p)] ? level[size_t(p)] + 1 : 0;
        else
            level[size_t(v)] = parents[size_t(v)] == MemberIndex::kRoot ? 1 : 0;
        depth = std::max(depth, level[size_t(v)]);
    }
    // Checked before anything is sent, so a chart that is too deep writes nothing at all.
    if (depth > kMaxMarkdownLevels)
        return Result<Ok>::failure(
            QStringLiteral("the chart is %1 levels deep; the Markdown outline indents every level "
                           "and is written for at most %2 levels")
                .arg(depth)
                .arg(kMaxMarkdownLevels));

    // Lines go out one at a time: the outline of a large chart is never held whole.
    struct Writer
    {
        const MarkdownSink &sink;
        // After the first refused piece, `ok` stays false and later pieces are not sent.
        bool ok = true;
        Writer &operator<<(const QString &line)
        {
            ok = ok && sink(line + kLf);
            return *this;
        }
    } lines{sink};

    lines << QStringLiteral("# ") + organizationName << QString()
          << QStringLiteral("> エクスポート日時: ") + today.toString(QStringLiteral("yyyy/MM/dd"))
          << QString() << QStringLiteral("## 組織概要") << QString()
          << QStringLiteral("| 項目 | 値 |") << QStringLiteral("| --- | --- |")
          << QStringLiteral("| 組織名 | ") + organizationName + QStringLiteral(" |")
          << QStringLiteral("| 総メンバー数 | %1名 |").arg(persons)
          << QStringLiteral("| 部門・チーム数 | %1 |").arg(departments)
          << QStringLiteral("| 最大階層数 | %1 |").arg(depth);
    // The level-names row appears only for a non-empty array; a null entry prints as an empty
    // name.
    if (levelNames.is_array() && !levelNames.get_array().empty()) {
        QStringList names;
        for (const auto &entry : levelNames.get_array())
            names << valueText(FieldValue(entry), QString());
        lines << QStringLiteral("| 階層名 | ") + names.join(QStringLiteral(" → "))
                     + QStringLiteral(" |");
    }
    // The set has already sorted and de-duplicated the skills.
    if (!skills.empty()) {
        QStringList list(skills.begin(), skills.end());
        lines << QStringLiteral("| 保有スキル | ") + list.join(QStringLiteral(", "))
                     + QStringLiteral(" |");
    }
    lines << QString();
    // The section text is sent as one piece; it already ends with an empty line before the
    // Writer's LF.
    if (changes) {
        lines << buildMarkdownChangesSection(changes->diff, changes->versionName, members);
        lines << QString();
    }
    lines << QStringLiteral("## 組織構造") << QString();

    // The outline, depth-first; members whose parent resolves to nothing are not reached.
    std::vector<std::pair<int, int>> stack; // (position, depth)
    // Roots are pushed in reverse so the first root is popped first; a root whose parent position
    // is not kRoot is skipped along with its subtree.
    const auto &roots = forest.roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (parents[size_t(*it)] == MemberIndex::kRoot)
            stack.emplace_back(*it, 0);
    bool anyLine = false;
    // Stops at the first failed write instead of walking the rest of the tree.
    while (!stack.empty() && lines.ok) {
        const auto [v, d] = stack.back();
        stack.pop_back();
        anyLine = true;
        appendMember(lines, members[size_t(v)], d, members, index);
        // Children are also pushed in reverse, so siblings come out in forest order, each right
        // after its parent's details.
        const auto kids = forest.children(v);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.emplace_back(*it, d + 1);
    }
    // The outline's lines are joined with LF and followed by one empty line; an empty
    // outline is that empty line alone.
    if (!anyLine)
        lines << QString();
    if (!lines.ok)
        return Result<Ok>::failure(QStringLiteral("the export could not be written"));
    return Ok{};
}

// Any failure, such as a chart that is too deep, yields an empty string rather than partial text.
QString buildMarkdownExport(const QString &organizationName, const MemberList &members,
                            const boost::json::value &levelNames,
                            const std::optional<MarkdownChanges> &changes, const QDate &today)
{
    QString text;
    const auto written = writeMarkdownExport(
        [&](const QString &piece) {
            text += piece;
            return true;
        },
        organizationName, members, levelNames, changes, today);
    return written ? text : QString();
}

QString markdownFileName(const QString &organizationName)
{
    QString name = organizationName.trimmed();
    for (auto &c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    // A leading dot becomes '_', so ".team" gives "_team.md" instead of a hidden file.
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    // Most file systems allow 255 bytes; leave room for ".md".
    while (name.toUtf8().size() > 200 || (!name.isEmpty() && name.back().isHighSurrogate()))
        name.chop(1);
    // A name that was empty or all white space falls back to "org-chart.md".
    if (name.isEmpty())
        name = QStringLiteral("org-chart");
    return name + QStringLiteral(".md");
}

} // namespace tavelo
