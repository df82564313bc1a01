/*
 * Implements the org chart tools. OrgTools::call looks a tool up by name, takes the document's
 * edit lock for every tool not marked read-only, and runs the matching ToolCall handler, which
 * loads the file, reads or changes it, saves it when it edits, and returns text. Handlers check
 * their arguments with the helpers here and stop by throwing a Refusal, which call turns into an
 * error outcome, as it does any std::exception. Members are addressed by id or exact name through
 * Lookup, which indexes one member list, so the tree and the unassigned pool are searched
 * separately.
 */
#include "orgtools.h"
#include "toolcall.h"

#include "core/document/ids.h"
#include "core/document/memberindex.h"
#include "core/document/memberreading.h"
#include "core/document/treeops.h"
#include "core/json/jsonwriter.h"
#include "core/text/kana.h"
#include "core/views/memberforest.h"

#include <boost/json.hpp>

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace tavelo::mcp {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// A refusal raised anywhere inside one tool call and turned into an error outcome by call().
struct Refusal
{
    // The text returned to the assistant as the tool's error outcome.
    QString message;
};

// Marked noreturn, so callers can use it where a value would otherwise have to be returned.
[[noreturn]] void refuse(QString message)
{
    throw Refusal{std::move(message)};
}

QString q(std::string_view text)
{
    return toQString(text);
}

std::string u8(const QString &text)
{
    return text.toStdString();
}

// Line breaks inside a text become spaces, so one member stays one line of the outline; a \r\n
// pair gives two spaces.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Free-text fields: readFields trims them and treats a text that is empty after trimming as
// removal.
constexpr std::string_view kTextFields[]
    = {"reading", "title", "email", "phone", "department", "notes", "note"};
constexpr std::string_view kListFields[] = {"skills", "teamTags"};
// Fields a department may not be given; checkPersonOnly refuses them, and updateMember removes
// them when a person becomes a department.
constexpr std::string_view kPersonOnly[]
    = {"teamTags", "status", "employmentType", "joinedAt", "assistant"};
// The only values accepted for status and employmentType.
constexpr std::string_view kStatuses[] = {"active", "leave_of_absence", "leave", "planned"};
constexpr std::string_view kEmploymentTypes[]
    = {"full_time", "part_time", "contract", "dispatch", "advisor"};

template<size_t N>
bool oneOf(std::string_view v, const std::string_view (&set)[N])
{
    return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

// Refuses at the first key not in `keys`, naming every allowed key, so a misspelt argument is
// never silently ignored.
void allowOnly(const object &args, std::initializer_list<std::string_view> keys)
{
    for (const auto &f : args) {
        if (std::find(keys.begin(), keys.end(), std::string_view(f.key())) != keys.end())
            continue;
        QStringList allowed;
        for (auto k : keys)
            allowed << q(k);
        refuse(QStringLiteral("Unknown argument \"%1\". This tool accepts: %2.")
                   .arg(q(f.key()), allowed.join(QStringLiteral(", "))));
    }
}

// An empty text passes here; callers that need content check for it themselves.
QString requiredText(const object &args, std::string_view key)
{
    const auto *v = args.if_contains(key);
    if (!v || !v->is_string())
        refuse(QStringLiteral("\"%1\" is required and must be a text.").arg(q(key)));
    return q(v->get_string());
}

// Absent and null both mean the argument was not given; any other non-boolean is refused.
std::optional<bool> optionalBool(const object &args, std::string_view key)
{
    const auto *v = args.if_contains(key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_bool())
        refuse(QStringLiteral("\"%1\" must be true or false.").arg(q(key)));
    return v->get_bool();
}

// A JSON number arrives as int64, uint64 or double; each kind is checked against [min, max]
// without a conversion that could overflow. Example: 3.0 passes as 3, 3.5 is refused as not whole,
// and 1e30 is out of range.
std::optional<std::int64_t> optionalInt(const object &args, std::string_view key, std::int64_t min,
                                        std::int64_t max)
{
    const auto *v = args.if_contains(key);
    if (!v || v->is_null())
        return std::nullopt;
    auto outOfRange = [&] {
        refuse(QStringLiteral("\"%1\" must be between %2 and %3.").arg(q(key)).arg(min).arg(max));
    };
    std::int64_t n = 0;
    if (v->is_int64()) {
        n = v->get_int64();
    } else if (v->is_uint64()) {
        outOfRange(); // above the largest signed value, so above every maximum
    } else if (v->is_double()) {
        // Compared as a double first: converting a value outside the integer range is undefined.
        const double d = v->get_double();
        if (std::trunc(d) != d)
            refuse(QStringLiteral("\"%1\" must be a whole number.").arg(q(key)));
        // 2^63 as a double: a value at or above it, or below its negative, cannot be converted to
        // int64.
        constexpr double kTwoTo63 = 9223372036854775808.0;
        if (d < double(min) || d > double(max) || d >= kTwoTo63 || d < -kTwoTo63)
            outOfRange();
        n = std::int64_t(d);
    } else {
        refuse(QStringLiteral("\"%1\" must be a whole number.").arg(q(key)));
    }
    // The int64 path is range-checked only here.
    if (n < min || n > max)
        outOfRange();
    return n;
}

// Lookups over one list of members, built once per call on the editor's own index.
class Lookup
{
public:
    // Keeps a reference to `members`, so the Lookup must not outlive the list, and its index goes
    // stale once the list changes; addMember builds a fresh Lookup after inserting.
    explicit Lookup(const MemberList &members)
        : m_members(members)
    {
        m_index.rebuild(members);
    }

    // The member's position in the list, as the index reports it.
    int byId(std::string_view id) const { return m_index.positionOf(id); }
    const MemberIndex &index() const { return m_index; }

    // Names of the ancestors, top first, joined by " > "; ends even when links form a cycle.
    // Only the nearest kPathAncestors are named; a longer chain starts with "…", so a path
    // costs the same on a chart ten thousand levels deep.
    static constexpr int kPathAncestors = 8;
    QString path(int pos) const
    {
        // seen holds the start and up to kPathAncestors named ancestors, so a loop within them is
        // stopped by the repeat check; any longer chain is stopped by the count limit instead.
        QStringList names;
        int seen[kPathAncestors + 1] = {pos};
        int seenCount = 1;
        for (int parent = m_index.parentPositionOf(pos); parent >= 0;
             parent = m_index.parentPositionOf(parent)) {
            if (std::find(seen, seen + seenCount, parent) != seen + seenCount)
                break;
            // Example: with twelve ancestors, the eight nearest are named, top first, and the path
            // begins with "… > ".
            if (names.size() == kPathAncestors) {
                names.prepend(QStringLiteral("…"));
                break;
            }
            seen[seenCount++] = parent;
            names.prepend(oneLine(m_members[size_t(parent)].name()));
        }
        return names.join(QStringLiteral(" > "));
    }

    // A member by id, or else by exact name; -1 when `ref` names nothing.
    int find(const QString &ref, QString *ambiguity) const
    {
        // The id is tried first on the trimmed text, so a reference that equals some member's id
        // resolves to that member even when another member bears it as a name.
        const QString wanted = ref.trimmed();
        if (const int pos = byId(u8(wanted)); pos >= 0)
            return pos;
        // Names compare after trimming, either exactly or after NFC on both sides, so composed and
        // decomposed kana are equal; case and width still matter.
        const QString wantedNfc = wanted.normalized(QString::NormalizationForm_C);
        std::vector<int> hits;
        for (size_t i = 0; i < m_members.size(); ++i) {
            const QString name = m_members[i].name().trimmed();
            if (name == wanted || name.normalized(QString::NormalizationForm_C) == wantedNfc)
                hits.push_back(int(i));
        }
        if (hits.size() == 1)
            return hits.front();
        // With several matches the message lists each id with its path, and -1 comes back even
        // when no ambiguity text was asked for.
        if (hits.size() > 1 && ambiguity) {
            QStringList candidates;
            for (int h : hits) {
                const QString where = path(h);
                candidates << QStringLiteral("id %1 (%2)")
                                  .arg(m_members[size_t(h)].id(),
                                       where.isEmpty() ? QStringLiteral("top level") : where);
            }
            *ambiguity = QStringLiteral("%1 members are named \"%2\": %3. Pass the id instead.")
                             .arg(hits.size())
                             .arg(wanted, candidates.join(QStringLiteral("; ")));
        }
        return -1;
    }

private:
    const MemberList &m_members;
    MemberIndex m_index;
};

// Gives a position or refuses; it never returns -1.
int resolve(const Lookup &lookup, const value *ref, std::string_view argument)
{
    // A reference that is blank after trimming is refused here, before any lookup.
    if (!ref || !ref->is_string() || q(ref->get_string()).trimmed().isEmpty())
        refuse(QStringLiteral("\"%1\" must be a member's id or exact name.").arg(q(argument)));
    QString ambiguity;
    const int pos = lookup.find(q(ref->get_string()), &ambiguity);
    if (pos >= 0)
        return pos;
    // An ambiguous name is reported ahead of the not-found message.
    if (!ambiguity.isEmpty())
        refuse(ambiguity);
    refuse(QStringLiteral("No member has the id or exact name \"%1\" (argument \"%2\"). Use "
                          "org_search or org_get_tree to find the right id.")
               .arg(q(ref->get_string()), q(argument)));
}

// Reads the member fields given in the arguments. A field given as null or an empty text comes
// back without a value, meaning "remove" (or "leave out" for a new member).
MemberFields readFields(const object &args)
{
    // Pairs of field name and value, in the order of the field lists rather than of the arguments;
    // nullopt means remove.
    MemberFields out;
    auto remove = [&](std::string_view key) {
        out.emplace_back(std::string(key), std::nullopt);
    };
    // The value given for a field; a field given as null (or, when `emptyTextRemoves`, as "") is
    // recorded as removed here and yields nothing, like a field not given at all.
    auto given = [&](std::string_view key, bool emptyTextRemoves) -> const value * {
        const auto *v = args.if_contains(key);
        if (v
            && (v->is_null() || (emptyTextRemoves && v->is_string() && v->get_string().empty()))) {
            remove(key);
            return nullptr;
        }
        return v;
    };
    // For text fields "" is not caught by given(); the trim check below turns both "" and "   "
    // into removal.
    for (auto key : kTextFields) {
        const auto *v = given(key, false);
        if (!v)
            continue;
        if (!v->is_string())
            refuse(QStringLiteral("\"%1\" must be a text or null.").arg(q(key)));
        const QString text = q(v->get_string()).trimmed();
        if (text.isEmpty())
            remove(key);
        else
            out.emplace_back(std::string(key), toJson(text));
    }
    // Items are trimmed, blanks dropped and repeats kept once in their first order; a list left
    // empty removes the field. Example: [" a", "a", ""] becomes ["a"].
    for (auto key : kListFields) {
        const auto *v = given(key, false);
        if (!v)
            continue;
        if (!v->is_array())
            refuse(QStringLiteral("\"%1\" must be a list of texts or null.").arg(q(key)));
        QStringList items;
        QSet<QString> seen;
        for (const auto &item : v->get_array()) {
            if (!item.is_string())
                refuse(QStringLiteral("\"%1\" must be a list of texts.").arg(q(key)));
            const QString text = q(item.get_string()).trimmed();
            if (!text.isEmpty() && !seen.contains(text)) {
                seen.insert(text);
                items << text;
            }
        }
        if (items.isEmpty())
            remove(key);
        else
            out.emplace_back(std::string(key), toJson(items));
    }
    // Enum and date fields take "" as removal through given(); any other value outside the allowed
    // set, including a non-text, is refused with the set listed.
    auto enumField = [&](std::string_view key, auto &allowedSet) {
        const auto *v = given(key, true);
        if (!v)
            return;
        if (!v->is_string() || !oneOf(v->get_string(), allowedSet)) {
            QStringList allowed;
            for (auto a : allowedSet)
                allowed << q(a);
            refuse(QStringLiteral("\"%1\" must be one of %2, or null.")
                       .arg(q(key), allowed.join(QStringLiteral(", "))));
        }
        out.emplace_back(std::string(key), *v);
    };
    enumField("status", kStatuses);
    enumField("employmentType", kEmploymentTypes);
    if (const auto *v = given("joinedAt", true)) {
        const QString text = v->is_string() ? q(v->get_string()).trimmed() : QString();
        // "2024-02-30" fails as a date that does not exist, and the length check demands the
        // zero-padded form.
        if (text.size() != 10 || !QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid())
            refuse(QStringLiteral("\"joinedAt\" must be a date written YYYY-MM-DD, or null."));
        out.emplace_back("joinedAt", toJson(text));
    }
    // An assistant of its parent; false or null removes the mark.
    if (const auto assistant = optionalBool(args, "assistant")) {
        if (*assistant)
            out.emplace_back("assistant", value(true));
        else
            remove("assistant");
    } else if (args.contains("assistant")) {
        // Reached only when assistant was given as null.
        remove("assistant");
    }
    return out;
}

// Only a field being given a value counts, so removing a person-only field from a department is
// allowed.
bool setsField(const MemberFields &fields, std::string_view key)
{
    return std::any_of(fields.begin(), fields.end(),
                       [&](const auto &f) { return f.first == key && f.second.has_value(); });
}

// Refuses at the first person-only field being set, in the order of kPersonOnly.
void checkPersonOnly(const MemberFields &fields, bool isPerson)
{
    if (isPerson)
        return;
    for (auto key : kPersonOnly)
        if (setsField(fields, key))
            refuse(
                QStringLiteral("\"%1\" applies to persons only, not to departments.").arg(q(key)));
}

// "dottedLineIds": secondary managers named by id or exact name, kept as ids, each once; null
// or an empty list removes them. Nothing when the argument is not given.
std::optional<std::pair<std::string, std::optional<value>>>
readDottedLines(const object &args, const Lookup &lookup, const MemberList &members,
                std::string_view self)
{
    // The returned value is nullopt when the list ends empty, meaning remove the field.
    const auto *given = args.if_contains("dottedLineIds");
    if (!given)
        return std::nullopt;
    array ids;
    if (!given->is_null()) {
        if (!given->is_array())
            refuse(QStringLiteral("\"dottedLineIds\" must be a list of ids or exact names."));
        for (const auto &entry : given->get_array()) {
            // Every entry must name a tree member; updateMember passes the edited member's id as
            // `self`, and addMember passes none.
            const auto &manager = members[size_t(resolve(lookup, &entry, "dottedLineIds"))];
            if (manager.idView() == self)
                refuse(QStringLiteral("A member cannot be its own dotted-line manager."));
            const value id(boost::json::string(manager.idView()));
            // Each manager is stored once, whether named by id or by name.
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    }
    if (ids.empty())
        return std::pair{std::string(field::dottedLineIds), std::optional<value>()};
    return std::pair{std::string(field::dottedLineIds), std::optional<value>(std::move(ids))};
}

// Absent gives nullopt; addMember then defaults to "person", while updateMember leaves the type as
// it was.
std::optional<QString> readType(const object &args)
{
    const auto *v = args.if_contains("type");
    if (!v)
        return std::nullopt;
    if (!v->is_string() || (v->get_string() != "person" && v->get_string() != "department"))
        refuse(QStringLiteral("\"type\" must be \"person\" or \"department\"."));
    return q(v->get_string());
}

QString requiredName(const object &args)
{
    const QString name = requiredText(args, "name").trimmed();
    if (name.isEmpty())
        refuse(QStringLiteral("\"name\" must not be empty."));
    return name;
}

// Draws UUIDs until one names no member in either the tree or the pool, so ids stay unique across
// both lists.
QString uniqueId(const OrgFile &doc)
{
    for (;;) {
        const QString id = newUuid();
        const std::string key = u8(id);
        if (findMember(doc.data.members, key) < 0 && findMember(doc.data.poolMembers, key) < 0)
            return id;
    }
}

QString describe(const OrgMember &m)
{
    return QStringLiteral("%1 (%2, id %3)").arg(oneLine(m.name()), m.type(), m.id());
}

// The order that places a new member right after `m`. Integers stay integers (the largest
// signed one is followed by an unsigned one). After the largest number there is none, and a
// large double may not change when 1 is added; both are refused rather than tie with `m`.
value orderAfter(const OrgMember &m)
{
    // Example: order 4 gives 5; the largest int64 gives 2^63 as an unsigned value; the largest
    // uint64 is refused. Any other order goes through m.order() as a double, so 2.5 gives 3.5, and
    // 1e17 gives itself and is refused.
    const auto o = m.value("order");
    if (o && o->is_int64()) {
        if (o->get_int64() == std::numeric_limits<std::int64_t>::max())
            return value(std::uint64_t(o->get_int64()) + 1);
        return value(o->get_int64() + 1);
    }
    if (o && o->is_uint64()) {
        if (o->get_uint64() == std::numeric_limits<std::uint64_t>::max())
            refuse(QStringLiteral("Cannot add after %1: its order is the largest possible "
                                  "number. Add before it, or move it first.")
                       .arg(describe(m)));
        return value(o->get_uint64() + 1);
    }
    const double next = m.order() + 1;
    if (next == m.order())
        refuse(QStringLiteral("Cannot add after %1: its order is too large to have a next "
                              "value. Add before it, or move it first.")
                   .arg(describe(m)));
    return value(next);
}

QString pretty(const value &v)
{
    return q(json::pretty(v));
}

using Parent = std::optional<std::string>;

std::optional<std::string_view> view(const Parent &parent)
{
    // Adapts an owned parent id for the treeops calls; no parent means the top level.
    return parent ? std::optional<std::string_view>(*parent) : std::nullopt;
}

// Two spaces per level, up to a limit: deeper lines say their level instead, so the text of a
// chart thousands of levels deep grows with its members, not with members times depth.
constexpr int kMaxIndentLevels = 30;

QString indent(int depth)
{
    // Example: depth 3 gives six spaces; depth 40 gives sixty spaces and "(level 41) ", since
    // levels are shown counted from 1.
    if (depth <= kMaxIndentLevels)
        return QString(depth * 2, QLatin1Char(' '));
    return QString(kMaxIndentLevels * 2, QLatin1Char(' '))
           + QStringLiteral("(level %1) ").arg(depth + 1);
}

QString outlineLine(const OrgMember &m, int depth, const std::unordered_set<std::string> &heads)
{
    QString line = indent(depth);
    line += QStringLiteral("- %1 [%2] id=%3").arg(oneLine(m.name()), m.type(), m.id());
    if (!m.title().isEmpty())
        line += QStringLiteral(" title=%1").arg(oneLine(m.title()));
    // Status appears only for persons, and only when it is set and not "active".
    if (m.isPerson() && !m.status().isEmpty() && m.status() != QLatin1String("active"))
        line += QStringLiteral(" status=%1").arg(m.status());
    // `heads` holds every id named in any department's headIds.
    if (heads.count(std::string(m.idView())))
        line += QStringLiteral(" ★head");
    return line;
}

// What one call may return: a deep or huge chart must not stall the assistant.
constexpr qsizetype kMaxOutputChars = 400000;

// Cuts a long text at a line break within the limit and says what is missing.
QString capOutput(QString text)
{
    // Example: a text of 500000 characters whose last line break at or before 400000 sits at
    // 399990 keeps 399990 characters plus the notice.
    if (text.size() <= kMaxOutputChars)
        return text;
    qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), kMaxOutputChars);
    // With no line break in range, or only one at the very start, the cut falls at the limit
    // itself, even mid-line.
    if (cut <= 0)
        cut = kMaxOutputChars;
    const qsizetype hiddenLines = QStringView(text).mid(cut).count(QLatin1Char('\n')) + 1;
    text.truncate(cut);
    text += QStringLiteral("\n… The answer was cut here: %1 more lines are not shown. Ask for "
                           "less at a time (a root, a smaller maxDepth, named members).")
                .arg(hiddenLines);
    return text;
}

// ---- the tools ----

} // namespace

ToolCall::ToolCall(const DocumentFile &file, const object &args)
    : m_file(file)
    , m_args(args)
{
}

// A failed load becomes a Refusal, so handlers only ever see a parsed document.
OrgFile ToolCall::load()
{
    auto doc = m_file.load();
    if (!doc)
        refuse(doc.error());
    return std::move(doc).value();
}

// The added sentence tells the assistant that the edit did not reach the file.
void ToolCall::save(const OrgFile &doc)
{
    const auto saved = m_file.save(doc);
    if (!saved)
        refuse(saved.error() + QStringLiteral(" Nothing was changed."));
}

QString ToolCall::getTree()
{
    allowOnly(m_args, {"root", "maxDepth"});
    // Absent means no depth limit; depth 0 is the top level or the given root.
    const auto maxDepth = optionalInt(m_args, "maxDepth", 1, 100000);
    const OrgFile doc = load();
    const auto &members = doc.data.members;
    const Lookup lookup(members);

    // Gathered from the whole tree before any root is applied, so a head is marked under any root.
    std::unordered_set<std::string> heads;
    for (const auto &m : members)
        for (const auto &h : m.headIds())
            heads.insert(u8(h));

    // A parent that names no member shows its child as a top-level member.
    const MemberForest forest(members, lookup.index().parentPositions());
    std::vector<int> roots(forest.roots().begin(), forest.roots().end());
    // A given root replaces the top level: depths count from that member, and the loop and pool
    // sections are left out.
    if (const auto *root = m_args.if_contains("root"))
        roots = {resolve(lookup, root, "root")};

    QStringList lines;
    lines << QStringLiteral("Organization: %1")
                 .arg(doc.data.organizationName.isEmpty() ? QStringLiteral("(no name)")
                                                          : oneLine(doc.data.organizationName));
    lines << QStringLiteral("Members in the tree: %1. Unassigned pool: %2. Layout: %3.")
                 .arg(members.size())
                 .arg(doc.data.poolMembers.size())
                 .arg(doc.data.direction());
    QStringList levels;
    // Only level names that are set are listed, numbered from 1.
    for (int i = 0; i < doc.data.levelNameCount(); ++i)
        if (const auto name = doc.data.levelName(i))
            levels << QStringLiteral("%1=%2").arg(i + 1).arg(oneLine(*name));
    if (!levels.isEmpty())
        lines << QStringLiteral("Level names: %1").arg(levels.join(QStringLiteral(", ")));
    lines << QStringLiteral("Tree (children in display order; ★head marks department heads):");
    if (members.empty())
        lines << QStringLiteral("(empty)");

    // One depth-first walk (explicit stack: deep charts must not exhaust the call stack) over
    // everything reachable. Members below the depth limit are walked but not listed; counting
    // each branch's size on the way back says how many lie below every cut, in linear time.
    struct Entry
    {
        int pos;
        int depth;
        int parentEntry;
    };
    std::vector<Entry> walk;
    std::vector<char> reached(members.size(), 0);
    std::vector<Entry> stack;
    // Roots and children are pushed in reverse, so the first one is popped first and the walk
    // keeps display order.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({*it, 0, -1});
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        // Checked at pop time, so a member pushed twice is listed once, at its first place in the
        // walk.
        if (reached[size_t(e.pos)])
            continue;
        reached[size_t(e.pos)] = 1;
        // parentEntry refers to a position in `walk`, not in `members`.
        const int self = int(walk.size());
        walk.push_back(e);
        const auto children = forest.children(e.pos);
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            if (!reached[size_t(*c)])
                stack.push_back({*c, e.depth + 1, self});
    }
    std::vector<int> branchSize(walk.size(), 1);
    // The walk is in preorder, so every entry comes after its parent; summing from the end adds
    // each child's whole branch before the parent's size is used. Example: A with children B (with
    // child C) and D gives C=1, B=2, D=1, A=4.
    for (size_t i = walk.size(); i-- > 0;)
        if (walk[i].parentEntry >= 0)
            branchSize[size_t(walk[i].parentEntry)] += branchSize[i];

    int notListed = 0;
    for (size_t i = 0; i < walk.size(); ++i) {
        const auto [pos, depth, parentEntry] = walk[i];
        if (maxDepth && depth > *maxDepth) {
            ++notListed;
            continue;
        }
        lines << outlineLine(members[size_t(pos)], depth, heads);
        // At exactly maxDepth, a member with a branch says how many lie below it; those members
        // are also in notListed.
        if (maxDepth && depth == *maxDepth && branchSize[i] > 1)
            lines
                << QStringLiteral("%1  … %2 more below").arg(indent(depth)).arg(branchSize[i] - 1);
    }
    // notListed grows only when maxDepth was given.
    if (notListed > 0)
        lines << QStringLiteral("(%1 members lie below level %2 and are not listed; ask again "
                                "with a larger maxDepth or a root to see them.)")
                     .arg(notListed)
                     .arg(*maxDepth + 1);
    // Without a root, every member the walk did not reach is listed apart as part of a parent
    // loop, at depth 0.
    if (!m_args.contains("root")) {
        QStringList cyclic;
        for (size_t i = 0; i < members.size(); ++i)
            if (!reached[i])
                cyclic << outlineLine(members[i], 0, heads);
        if (!cyclic.isEmpty()) {
            lines << QStringLiteral(
                "Members whose parent links form a loop (not reachable from the top level):");
            lines << cyclic;
        }
        lines << QStringLiteral("Unassigned pool:");
        if (doc.data.poolMembers.empty())
            lines << QStringLiteral("(empty)");
        for (const auto &m : doc.data.poolMembers)
            lines << outlineLine(m, 0, heads);
    }
    return lines.join(QLatin1Char('\n'));
}

QString ToolCall::getMembers()
{
    allowOnly(m_args, {"members", "includePool"});
    const bool includePool = optionalBool(m_args, "includePool").value_or(false);
    const OrgFile doc = load();
    const auto &members = doc.data.members;
    const Lookup lookup(members);

    std::vector<int> chosen;
    // One text or a list of references; null or absent selects every tree member in list order.
    // Pool members cannot be named here.
    if (const auto *refs = m_args.if_contains("members"); refs && !refs->is_null()) {
        if (refs->is_string()) {
            chosen.push_back(resolve(lookup, refs, "members"));
        } else if (refs->is_array()) {
            for (const auto &ref : refs->get_array())
                chosen.push_back(resolve(lookup, &ref, "members"));
        } else {
            refuse(QStringLiteral("\"members\" must be a list of ids or exact names."));
        }
    } else {
        for (size_t i = 0; i < members.size(); ++i)
            chosen.push_back(int(i));
    }
    array out;
    size_t budget = kMaxOutputChars / 2; // compact size; the pretty text is about twice that
    for (int pos : chosen) {
        object entry;
        entry["path"] = toJson(lookup.path(pos));
        entry["record"] = members[size_t(pos)].json();
        // Entries are taken in order until one does not fit; it and all later ones are left out,
        // even smaller ones that would fit, and the note counts them.
        const size_t size = boost::json::serialize(entry).size();
        if (size > budget)
            break;
        budget -= size;
        out.push_back(std::move(entry));
    }
    const size_t listed = out.size();
    object result;
    result["members"] = std::move(out);
    if (listed < chosen.size())
        result["note"] = toJson(
            QStringLiteral("Only the first %1 of %2 members fit into one answer; ask for the "
                           "others by id or name with \"members\".")
                .arg(listed)
                .arg(chosen.size()));
    // Pool records are not counted against the budget; capOutput is the only limit on them.
    if (includePool) {
        array pool;
        for (const auto &m : doc.data.poolMembers)
            pool.push_back(m.json());
        result["pool"] = std::move(pool);
    }
    return pretty(result);
}

QString ToolCall::addMember()
{
    allowOnly(m_args, {"name", "type", "parent", "before", "after", "reading", "title", "email",
                       "phone", "department", "notes", "note", "skills", "teamTags", "status",
                       "employmentType", "joinedAt", "assistant", "dottedLineIds"});
    const QString name = requiredName(m_args);
    const QString type = readType(m_args).value_or(QStringLiteral("person"));
    MemberFields fields = readFields(m_args);
    // Checked against the requested type before the file is even loaded.
    checkPersonOnly(fields, type == QLatin1String("person"));

    OrgFile doc = load();
    auto &members = doc.data.members;
    const Lookup lookup(members);

    Parent parent;
    std::optional<int> parentPos;
    // A null parent means the same as none: the top level.
    if (const auto *p = m_args.if_contains("parent"); p && !p->is_null()) {
        parentPos = resolve(lookup, p, "parent");
        parent = std::string(members[size_t(*parentPos)].idView());
    }
    value order;
    const auto *before = m_args.if_contains("before");
    const auto *after = m_args.if_contains("after");
    if (before && after)
        refuse(QStringLiteral("Give either \"before\" or \"after\", not both."));
    if (before || after) {
        // A sibling decides the parent: the new member joins the sibling's parent, and an
        // explicitly given parent must be that same one.
        const int sibling = resolve(lookup, before ? before : after, before ? "before" : "after");
        const auto &s = members[size_t(sibling)];
        const Parent siblingParent
            = s.hasParent() ? Parent(std::string(s.parentIdView())) : std::nullopt;
        // contains() also sees a null parent, so a null parent beside a sibling that has a parent
        // is refused as a mismatch.
        if (m_args.contains("parent") && siblingParent != parent)
            refuse(QStringLiteral("%1 is not a child of the given parent; leave \"parent\" out "
                                  "to insert next to it.")
                       .arg(describe(s)));
        parent = siblingParent;
        // before copies the sibling's stored order value; after takes the next value from
        // orderAfter.
        order = before ? s.value("order")->json() : orderAfter(s);
    } else {
        // Without a sibling the order is the current number of children, which places the member
        // last when their orders run from 0 to n-1.
        order = value(std::int64_t(countChildren(members, view(parent))));
    }

    object record;
    record["parentId"] = parent ? value(boost::json::string(*parent)) : value(nullptr);
    record["order"] = order;
    record["type"] = toJson(type);
    record["name"] = toJson(name);
    for (auto &f : fields)
        if (f.second)
            record[f.first] = *f.second;
    // A new person without a status given is made active.
    if (type == QLatin1String("person") && !record.contains("status"))
        record["status"] = "active";

    // Dotted lines are resolved in the tree list; addMember passes no id of its own.
    if (auto dotted = readDottedLines(m_args, lookup, members, {}); dotted && dotted->second)
        record[dotted->first] = *dotted->second;
    const QString id = uniqueId(doc);
    treeops::insertMember(members, std::move(record), id, nowTimestamp());
    save(doc);

    // Takes the last list entry as the member just inserted.
    const auto &added = members.back();
    QString where = QStringLiteral("at the top level");
    if (parent) {
        // A fresh Lookup, because the insertion changed the list the first one indexed.
        const int p = Lookup(members).byId(*parent);
        where = p >= 0 ? QStringLiteral("under %1").arg(describe(members[size_t(p)]))
                       : QStringLiteral("under parent id %1").arg(q(*parent));
    }
    return QStringLiteral("Added %1 %2.\n%3").arg(describe(added), where, pretty(added.json()));
}

QString ToolCall::updateMember()
{
    allowOnly(m_args, {"member", "name", "type", "headIds", "reading", "title", "email", "phone",
                       "department", "notes", "note", "skills", "teamTags", "status",
                       "employmentType", "joinedAt", "assistant", "dottedLineIds"});
    MemberFields fields;
    // A name, when given, must be a non-empty text; it can be changed but never removed.
    if (m_args.contains("name"))
        fields.emplace_back("name", toJson(requiredName(m_args)));
    const auto newType = readType(m_args);
    if (newType)
        fields.emplace_back("type", toJson(*newType));
    for (auto &f : readFields(m_args))
        fields.push_back(std::move(f));

    OrgFile doc = load();
    auto &members = doc.data.members;
    const Lookup lookup(members);
    const Lookup poolLookup(doc.data.poolMembers);

    // The tree first; a member of the pool can be edited too.
    MemberList *list = &members;
    const auto *ref = m_args.if_contains("member");
    QString ambiguity;
    if (!ref || !ref->is_string())
        refuse(QStringLiteral("\"member\" must be a member's id or exact name."));
    // The tree is searched first; the pool only when the tree has no match and no ambiguity, so an
    // ambiguous tree name never resolves to a pool member.
    int pos = lookup.find(q(ref->get_string()), &ambiguity);
    if (pos < 0 && ambiguity.isEmpty()) {
        pos = poolLookup.find(q(ref->get_string()), &ambiguity);
        list = &doc.data.poolMembers;
    }
    if (pos < 0)
        resolve(lookup, ref, "member"); // refuses with the right message
    // Copied, because treeops::update changes the list it came from.
    const OrgMember target = (*list)[size_t(pos)];
    // The requested type, not the stored one, governs which fields may be given.
    const bool isPerson = newType ? *newType == QLatin1String("person") : target.isPerson();
    checkPersonOnly(fields, isPerson);

    // Each head must be a tree person whose parent is this department; null or a list that ends
    // empty removes the field.
    if (const auto *heads = m_args.if_contains("headIds")) {
        if (isPerson)
            refuse(QStringLiteral("\"headIds\" applies to departments only."));
        if (list != &members)
            refuse(QStringLiteral("Members of the unassigned pool cannot have heads."));
        array ids;
        if (!heads->is_null()) {
            if (!heads->is_array())
                refuse(QStringLiteral("\"headIds\" must be a list of ids or exact names."));
            for (const auto &h : heads->get_array()) {
                const auto &head = members[size_t(resolve(lookup, &h, "headIds"))];
                if (!head.isPerson() || !head.hasParent() || head.parentIdView() != target.idView())
                    refuse(QStringLiteral("%1 cannot be a head of %2: heads must be persons "
                                          "directly under that department.")
                               .arg(describe(head), describe(target)));
                const value id(boost::json::string(head.idView()));
                if (std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
            }
        }
        if (ids.empty())
            fields.emplace_back("headIds", std::nullopt);
        else
            fields.emplace_back("headIds", value(std::move(ids)));
    }
    if (auto dotted = readDottedLines(m_args, lookup, members, target.idView()))
        fields.push_back(std::move(*dotted));
    // Refused before anything is written, so an empty call leaves the file as it was.
    if (fields.empty())
        refuse(QStringLiteral("Nothing to change: give at least one field."));

    // A change of type leaves a member that could have been made that way: a department
    // keeps none of a person's fields and heads no department; a person has no heads.
    const bool typeChanges = isPerson != target.isPerson();
    // Person to department: every person-only field the member holds is removed. Department to
    // person: its headIds go too, since giving headIds for a person was already refused.
    if (typeChanges && !isPerson) {
        for (auto key : kPersonOnly)
            if (target.has(key))
                fields.emplace_back(std::string(key), std::nullopt);
    } else if (typeChanges && target.has(field::headIds) && !m_args.contains("headIds")) {
        fields.emplace_back(std::string(field::headIds), std::nullopt);
    }
    const QString now = nowTimestamp();
    // When a tree person with a parent becomes a department, the parent's head list must drop it;
    // the parent's position is found before update changes the list.
    const int parentPos = typeChanges && !isPerson && list == &members && target.hasParent()
                              ? lookup.byId(target.parentIdView())
                              : -1;
    treeops::update(*list, target.idView(), fields, now);
    // The parent keeps its other heads in their order; a list left empty removes the field.
    if (parentPos >= 0 && members[size_t(parentPos)].hasHeadEntries()) {
        const OrgMember parent = members[size_t(parentPos)];
        const QString self = q(target.idView());
        array kept;
        for (const auto &head : parent.headIds())
            if (head != self)
                kept.push_back(toJson(head));
        MemberFields heads;
        heads.emplace_back(std::string(field::headIds),
                           kept.empty() ? std::nullopt : std::optional<value>(std::move(kept)));
        treeops::update(members, parent.idView(), heads, now);
    }
    save(doc);
    // The member is read back at the position it had before the update.
    const auto &updated = (*list)[size_t(pos)];
    return QStringLiteral("Updated %1%2.\n%3")
        .arg(describe(updated),
             list == &members ? QString() : QStringLiteral(" in the unassigned pool"),
             pretty(updated.json()));
}

QString ToolCall::deleteMember()
{
    allowOnly(m_args, {"member"});
    OrgFile doc = load();
    auto &members = doc.data.members;
    const Lookup lookup(members);
    const auto *ref = m_args.if_contains("member");
    if (!ref || !ref->is_string())
        refuse(QStringLiteral("\"member\" must be a member's id or exact name."));
    QString ambiguity;
    const int pos = lookup.find(q(ref->get_string()), &ambiguity);
    // The pool is searched only when the tree has no match and no ambiguity; a pool member is
    // removed alone, with no branch.
    if (pos < 0 && ambiguity.isEmpty()) {
        const Lookup poolLookup(doc.data.poolMembers);
        const int poolPos = poolLookup.find(q(ref->get_string()), &ambiguity);
        if (poolPos >= 0) {
            const OrgMember gone = doc.data.poolMembers[size_t(poolPos)];
            doc.data.poolMembers.erase(doc.data.poolMembers.begin() + poolPos);
            save(doc);
            return QStringLiteral("Removed %1 from the unassigned pool.").arg(describe(gone));
        }
    }
    if (pos < 0)
        resolve(lookup, ref, "member");

    const OrgMember target = members[size_t(pos)];
    QStringList names;
    // Names are gathered before removal, since the branch is gone afterwards; ids the index cannot
    // place are skipped.
    for (const auto &id : collectDescendantIds(members, target.idView())) {
        const int d = lookup.byId(u8(id));
        if (d >= 0)
            names << oneLine(members[size_t(d)].name());
    }
    // Removes the member together with everything below it.
    treeops::removeBranch(members, target.idView());
    save(doc);
    if (names.isEmpty())
        return QStringLiteral("Deleted %1.").arg(describe(target));
    return QStringLiteral("Deleted %1 and the %2 members below it: %3.")
        .arg(describe(target))
        .arg(names.size())
        .arg(names.join(QStringLiteral(", ")));
}

QString ToolCall::moveMember()
{
    allowOnly(m_args, {"member", "newParent", "direction"});
    const bool hasParent = m_args.contains("newParent");
    const auto *direction = m_args.if_contains("direction");
    // Exactly one of the two: a new parent, or one step among the current siblings.
    if (hasParent == bool(direction))
        refuse(QStringLiteral("Give exactly one of \"newParent\" and \"direction\"."));
    OrgFile doc = load();
    auto &members = doc.data.members;
    const Lookup lookup(members);
    // Only tree members can be moved; a pool member fails to resolve here.
    const int pos = resolve(lookup, m_args.if_contains("member"), "member");
    const OrgMember target = members[size_t(pos)];
    const QString now = nowTimestamp();

    if (direction) {
        if (!direction->is_string()
            || (direction->get_string() != "up" && direction->get_string() != "down"))
            refuse(QStringLiteral("\"direction\" must be \"up\" or \"down\"."));
        const bool up = direction->get_string() == "up";
        // A member already first or last gets false and is refused, so nothing is saved.
        if (!treeops::reorder(members, target.idView(),
                              up ? treeops::Direction::Up : treeops::Direction::Down, now))
            refuse(
                QStringLiteral("%1 has no sibling %2 it; nothing was changed.")
                    .arg(describe(target), up ? QStringLiteral("above") : QStringLiteral("below")));
        save(doc);
        return QStringLiteral("Moved %1 %2 one place among its siblings.")
            .arg(describe(target), up ? QStringLiteral("up") : QStringLiteral("down"));
    }

    Parent parent;
    QString where = QStringLiteral("to the top level");
    // A null newParent moves the member to the top level.
    if (const auto *p = m_args.if_contains("newParent"); p && !p->is_null()) {
        const int parentPos = resolve(lookup, p, "newParent");
        const auto &newParent = members[size_t(parentPos)];
        if (parentPos == pos)
            refuse(QStringLiteral("A member cannot be moved under itself."));
        // Moving a member under one inside its own branch would form a parent loop.
        if (isDescendantOf(members, target.idView(), newParent.idView()))
            refuse(QStringLiteral("%1 is inside the branch of %2; a member cannot be moved under "
                                  "its own descendant. Nothing was changed.")
                       .arg(describe(newParent), describe(target)));
        parent = std::string(newParent.idView());
        where = QStringLiteral("under %1").arg(describe(newParent));
    }
    // reparent may still refuse the move; nothing is saved then.
    if (!treeops::reparent(members, target.idView(), view(parent), now))
        refuse(QStringLiteral("%1 cannot be moved there.").arg(describe(target)));
    save(doc);
    // Counted after the move, so the number covers the branch that went with the member.
    const int below = int(collectDescendantIds(members, target.idView()).size());
    return QStringLiteral("Moved %1 %2%3.")
        .arg(describe(target), where,
             below ? QStringLiteral(" together with the %1 members below it").arg(below)
                   : QString());
}

QString ToolCall::rename()
{
    allowOnly(m_args, {"name"});
    // Trimmed and required to be non-empty; the previous name is reported even when it was empty.
    const QString name = requiredName(m_args);
    OrgFile doc = load();
    const QString before = doc.data.organizationName;
    doc.data.organizationName = name;
    save(doc);
    return QStringLiteral("Renamed the organization from \"%1\" to \"%2\".").arg(before, name);
}

// More words than anyone types; each word costs a pass over every member.
namespace {

// Counted after repeats are removed.
constexpr qsizetype kMaxQueryWords = 32;

QString fold(const QString &text)
{
    // NFKC then case folding: full-width letters and digits match their plain forms, so "ＡＢＣ"
    // matches "abc".
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

} // namespace

QString ToolCall::search()
{
    allowOnly(m_args, {"query", "includePool", "limit"});
    // The query gets the same folding as the searched fields before it is split into words.
    const QString query = fold(requiredText(m_args, "query"));
    QStringList terms = query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (terms.isEmpty())
        refuse(QStringLiteral("\"query\" must contain at least one word."));
    // Repeats are dropped before the word limit, so typing a word twice does not count against it.
    terms.removeDuplicates();
    if (terms.size() > kMaxQueryWords)
        refuse(QStringLiteral("\"query\" has %1 different words; search for at most %2 at a "
                              "time.")
                   .arg(terms.size())
                   .arg(kMaxQueryWords));
    const bool includePool = optionalBool(m_args, "includePool").value_or(false);
    // At most 500 results are shown, 50 when no limit is given; the count still covers every
    // match.
    const auto limit = optionalInt(m_args, "limit", 1, 500).value_or(50);
    const OrgFile doc = load();
    const Lookup lookup(doc.data.members);

    // Index 1 is "reading", which kReading names for sound matches.
    static constexpr std::string_view kSearched[]
        = {"name",       "reading", "title", "email",  "phone",
           "department", "notes",   "note",  "skills", "teamTags"};
    // Words typed by sound (kana or romaji) also match readings by how they sound.
    struct Sound
    {
        QString key;
        QString folded;
    };
    // One entry per term: its sound key and folded key, or nullopt when the term cannot spell a
    // sound or either key is empty.
    std::vector<std::optional<Sound>> termSounds;
    for (const auto &term : terms) {
        const QString key = maySpellASound(term) ? soundKey(term) : QString();
        const QString folded = foldedSoundKey(key);
        termSounds.push_back(key.isEmpty() || folded.isEmpty()
                                 ? std::nullopt
                                 : std::optional<Sound>(Sound{key, folded}));
    }
    constexpr size_t kReading = 1;
    array results;
    int total = 0;
    auto scan = [&](const MemberList &list, bool inPool) {
        for (size_t i = 0; i < list.size(); ++i) {
            const auto &m = list[i];
            // A member matches only when every term is found, each in any one field.
            bool all = true;
            std::vector<bool> fieldHit(std::size(kSearched), false);
            // Each field is normalised once, on first use, however many words the query has.
            std::array<std::optional<QString>, std::size(kSearched)> folded;
            // Folds a field on first use and caches the result, even when it is empty.
            auto fieldText = [&](size_t f) -> const QString & {
                if (!folded[f]) {
                    const auto key = kSearched[f];
                    // List items are joined by line breaks, and since terms never hold whitespace,
                    // no term can match across two items.
                    const QString text = (key == "skills" || key == "teamTags")
                                             ? m.list(key).join(QLatin1Char('\n'))
                                             : m.text(key);
                    folded[f] = text.isEmpty() ? QString() : fold(text);
                }
                return *folded[f];
            };
            std::optional<Sound> readingSound;
            for (size_t t = 0; t < size_t(terms.size()); ++t) {
                const QString &term = terms[qsizetype(t)];
                bool found = false;
                // The member's reading sound is computed once, and only when some term has a
                // sound.
                if (termSounds[t] && !memberReading(m).isEmpty()) {
                    if (!readingSound) {
                        const QString key = soundKey(memberReading(m));
                        readingSound = Sound{key, foldedSoundKey(key)};
                    }
                    // A sound match counts when either the plain or the folded sound key contains
                    // the term's.
                    if (readingSound->key.contains(termSounds[t]->key)
                        || readingSound->folded.contains(termSounds[t]->folded)) {
                        found = true;
                        fieldHit[kReading] = true;
                    }
                }
                // Every field is checked even after a hit, so matchedFields lists all fields in
                // which a term appears.
                for (size_t f = 0; f < std::size(kSearched); ++f) {
                    const QString &text = fieldText(f);
                    if (!text.isEmpty() && text.contains(term)) {
                        found = true;
                        fieldHit[f] = true;
                    }
                }
                // The first term not found ends this member; fields not yet needed are never
                // folded.
                if (!found) {
                    all = false;
                    break;
                }
            }
            if (!all)
                continue;
            // total counts every match, while results stop growing at the limit.
            ++total;
            if (qint64(results.size()) >= limit)
                continue;
            array fieldsMatched;
            for (size_t f = 0; f < std::size(kSearched); ++f)
                if (fieldHit[f])
                    fieldsMatched.emplace_back(boost::json::string(kSearched[f]));
            object r;
            r["id"] = boost::json::string(m.idView());
            r["name"] = toJson(m.name());
            r["type"] = toJson(m.type());
            if (!m.title().isEmpty())
                r["title"] = toJson(m.title());
            // Pool members have no path in the tree, so they carry inPool instead.
            if (inPool)
                r["inPool"] = true;
            else
                r["path"] = toJson(lookup.path(int(i)));
            r["matchedFields"] = std::move(fieldsMatched);
            results.push_back(std::move(r));
        }
    };
    scan(doc.data.members, false);
    if (includePool)
        scan(doc.data.poolMembers, true);
    object out;
    out["count"] = total;
    // shown appears only when matches were left out.
    if (total > qint64(results.size()))
        out["shown"] = results.size();
    out["results"] = std::move(results);
    return pretty(out);
}

namespace {

const ToolInfo *findTool(std::string_view name)
{
    // A linear search over the fixed tool definitions.
    for (const ToolInfo &t : toolDefinitions())
        if (t.name == name)
            return &t;
    return nullptr;
}

} // namespace

bool OrgTools::has(std::string_view name) const
{
    return findTool(name) != nullptr;
}

ToolOutcome OrgTools::call(std::string_view name, const object &arguments) const
{
    const ToolInfo *tool = findTool(name);
    // An unknown name becomes an error outcome here rather than a thrown Refusal.
    if (!tool)
        return {true, QStringLiteral("Unknown tool: %1").arg(q(name))};
    ToolCall call(m_file, arguments);
    try {
        // Edits read, change and write the file under the lock every writer takes.
        FileLock lock;
        // Read-only tools run without the lock.
        if (!tool->readOnly) {
            auto locked = m_file.lockForEdit();
            if (!locked) {
                // Usually the file is missing or unreadable; loading says so best.
                const auto doc = m_file.load();
                // When the file loads, the lock error is reported; otherwise the load error
                // replaces it.
                return {true, doc ? QStringLiteral("Cannot lock the document file %1: %2")
                                        .arg(m_file.path(), locked.error())
                                  : doc.error()};
            }
            // The lock lives until the try block ends, covering the handler's load and save.
            lock = std::move(locked).value();
        }
        // The handler runs through its member pointer, and its text is cut to the output limit.
        return {false, capOutput((call.*tool->handler)())};
    } catch (const Refusal &refusal) {
        return {true, refusal.message};
    } catch (const std::exception &e) {
        // Any other standard exception becomes an error outcome instead of leaving the server.
        return {true, QStringLiteral("Internal error: %1").arg(QString::fromUtf8(e.what()))};
    }
}

} // namespace tavelo::mcp
