// The tools: names, descriptions and input schemas, written for the model that calls them, and
// the function that runs each.
#include "orgtools.h"
#include "toolcall.h"

#include <boost/json/parse.hpp>

namespace tavelo::mcp {

namespace {

// Appended to the description of every tool that takes a member argument (all but org_rename and
// org_search), so each description stands on its own for the model; it promises that a name shared
// by several members is refused with the candidates' ids, which the handlers have to keep true.
constexpr char kAddressing[]
    = "Address a member by its id (preferred; ids come from org_get_tree or org_search) or by its "
      "exact full name as stored (names are usually Japanese, e.g. \"田中 太郎\" or \"営業部\"; "
      "spacing must match). A name shared by several members is refused with the candidates' ids.";

// Field glossary appended after kAddressing for org_get_members, org_add_member and
// org_update_member. The value lists for status and employmentType here repeat the enum arrays in
// kFieldProperties, so a change to one of them needs the same change in the other.
constexpr char kFields[]
    = "Member fields: name; reading (how the name is read, in kana, よみがな, e.g. \"さとう "
      "たろう\"); "
      "type \"person\" or \"department\"; title (job title, 役職); email; "
      "phone; department (affiliation as free text, 所属 — not a link to a department node); "
      "notes (remarks from an imported roster); note (evaluation or memo, 評価・メモ); skills "
      "(list of texts); teamTags (cross-department groups, 所属グループ, persons only); status "
      "(persons only: \"active\" 在籍中, \"leave_of_absence\" 休職中, \"leave\" 退職, \"planned\" "
      "採用予定); employmentType (persons only: \"full_time\" 正社員, \"part_time\" パートタイム, "
      "\"contract\" 業務委託, \"dispatch\" 派遣, \"advisor\" 顧問・アドバイザー); joinedAt "
      "(persons only, date YYYY-MM-DD); assistant (persons only: true marks an assistant of the "
      "parent, drawn beside the parent's connector rather than among its reports); dottedLineIds "
      "(secondary managers, 兼務先, as a list of ids).";

// JSON Schema fragments shared by the tools.
constexpr char kFieldProperties[] = R"(
  "reading": {"type": ["string", "null"], "description": "How the name is read, in kana (よみがな), e.g. さとう たろう."},
  "title": {"type": ["string", "null"], "description": "Job title (役職)."},
  "email": {"type": ["string", "null"], "description": "E-mail address."},
  "phone": {"type": ["string", "null"], "description": "Telephone number."},
  "department": {"type": ["string", "null"], "description": "Affiliation as free text (所属)."},
  "notes": {"type": ["string", "null"], "description": "Remarks (備考)."},
  "note": {"type": ["string", "null"], "description": "Evaluation or memo (評価・メモ)."},
  "skills": {"type": ["array", "null"], "items": {"type": "string"}, "description": "Skills, each once."},
  "teamTags": {"type": ["array", "null"], "items": {"type": "string"}, "description": "Cross-department groups (所属グループ). Persons only."},
  "status": {"type": ["string", "null"], "enum": ["active", "leave_of_absence", "leave", "planned", null], "description": "Employment state. Persons only."},
  "employmentType": {"type": ["string", "null"], "enum": ["full_time", "part_time", "contract", "dispatch", "advisor", null], "description": "Kind of employment. Persons only."},
  "joinedAt": {"type": ["string", "null"], "pattern": "^[0-9]{4}-[0-9]{2}-[0-9]{2}$", "description": "Date the person joined, YYYY-MM-DD. Persons only."},
  "dottedLineIds": {"type": ["array", "null"], "items": {"type": "string"}, "description": "Secondary (dotted-line, 兼務先) managers, each an id or exact name; stored as ids and drawn as dashed lines. null or [] removes them."},
  "assistant": {"type": ["boolean", "null"], "description": "true: an assistant of the parent (アシスタント), drawn beside the parent's connector. false or null removes the mark. Persons only."}
)";

// Parses a schema literal while the table is built; boost::json::parse throws on malformed JSON
// and as_object throws when the top level is not an object, so a typo in any schema below makes
// the call of toolDefinitions that builds the table throw instead of yielding a tool with a broken
// schema.
boost::json::object schema(const std::string &text)
{
    return boost::json::parse(text).as_object();
}

// Turns the literal into a std::string so that the following `+ kAddressing`, `+ " "` and `+
// kFields` concatenate text; adding two character arrays directly would not compile.
std::string str(const char *text)
{
    return std::string(text);
}

std::vector<ToolInfo> build()
{
    // Each entry below is aggregate-initialised in ToolInfo's member order: name, title,
    // description, inputSchema, then readOnly, destructive, idempotent and the handler, so the
    // three bools in each entry must keep that order.
    std::vector<ToolInfo> tools;

    // Read-only and idempotent, since it only reads the document. Like every schema here it sets
    // "additionalProperties": false, so an argument name not listed lies outside the declared
    // input; both properties are optional, and maxDepth is declared as an integer from 1 to
    // 100000.
    tools.push_back(
        {"org_get_tree", "Show the organisation tree",
         str("Shows the whole organisation chart as an indented outline: the organisation name, "
             "every member with its type, id, title and non-active status, children in display "
             "order, department heads marked, and the unassigned pool (members not placed in the "
             "tree). Call this first to see the current state before proposing or making "
             "changes, and again after large edits. Optional: root (id or exact name) to show "
             "only that branch, maxDepth to limit the depth. ")
             + kAddressing,
         schema(R"({"type": "object", "properties": {
            "root": {"type": "string", "description": "Show only this member's branch (id or exact name)."},
            "maxDepth": {"type": "integer", "minimum": 1, "maximum": 100000, "description": "Levels to show below the starting level; the members below are counted, not listed."}
          }, "additionalProperties": false})"),
         true, false, true, &ToolCall::getTree});

    // Read-only and idempotent. Both properties are optional, so an empty argument object is a
    // valid call and asks for every member of the tree; the description adds kFields because the
    // answer carries every stored field.
    tools.push_back(
        {"org_get_members", "Read member records",
         str("Returns the complete stored records of members as JSON, with every field and the "
             "path of ancestors. Give members (a list of ids or exact names) to read only those; "
             "leave it out to read every member of the tree. includePool also returns the "
             "unassigned pool. A path names at most the eight nearest ancestors; an answer too "
             "large for one reply lists the first members and says how many were left out. ")
             + kAddressing + " " + kFields,
         schema(R"({"type": "object", "properties": {
            "members": {"type": "array", "items": {"type": "string"}, "description": "Ids or exact names of the members to read."},
            "includePool": {"type": "boolean", "description": "Also return the unassigned pool."}
          }, "additionalProperties": false})"),
         true, false, true, &ToolCall::getMembers});

    // Neither read-only nor idempotent: repeating the same call adds a second member with a new
    // id. Its schema text is joined before parsing: the opening properties end with a comma,
    // kFieldProperties supplies the shared field properties without a trailing comma, and the
    // closing text adds "required" and closes the object, so the fragment's edges must stay that
    // way for schema() to parse the result.
    tools.push_back(
        {"org_add_member", "Add a person or department",
         str("Adds one new member to the tree and saves the file. By default it becomes the last "
             "child of parent (leave parent out or null for a top-level member). To place it "
             "among its siblings give before or after (an existing sibling): it is inserted "
             "just before or after that member under the same parent, and later siblings shift "
             "down. A new person gets status \"active\" unless another status is given. Text "
             "fields are stored trimmed; empty texts are left out. Refused: an empty name, an "
             "unknown or ambiguous parent/before/after, person-only fields on a department, "
             "invalid values. Returns the new member with its id. To add several members, call "
             "it once per member, parents first. ")
             + kAddressing + " " + kFields,
         schema(std::string(R"({"type": "object", "properties": {
            "name": {"type": "string", "description": "Full name of the person or name of the department."},
            "type": {"type": "string", "enum": ["person", "department"], "description": "Kind of member; default person."},
            "parent": {"type": ["string", "null"], "description": "Parent member (id or exact name); null or absent for the top level."},
            "before": {"type": "string", "description": "Insert just before this sibling (id or exact name)."},
            "after": {"type": "string", "description": "Insert just after this sibling (id or exact name)."},)")
                + kFieldProperties + R"(}, "required": ["name"], "additionalProperties": false})"),
         false, false, false, &ToolCall::addMember});

    // Idempotent, since setting the same fields twice leaves the same record. It splices
    // kFieldProperties in the same way as org_add_member and adds member, name, type and headIds;
    // only member is required, so a call may change any subset of fields.
    tools.push_back(
        {"org_update_member", "Change fields of a member",
         str("Changes the named fields of one member (of the tree or the unassigned pool) and "
             "saves the file; fields not given stay as they are, including fields this tool does "
             "not know. Give null or an empty text to remove an optional field. headIds sets a "
             "department's heads (組織長): a list of persons that are direct children of that "
             "department (ids or exact names); an empty list removes the heads. It cannot move a "
             "member (use org_move_member) or change its id. Refused: an empty name, "
             "person-only fields on a department, heads that are not direct child persons, "
             "invalid values. ")
             + kAddressing + " " + kFields,
         schema(std::string(R"({"type": "object", "properties": {
            "member": {"type": "string", "description": "The member to change (id or exact name)."},
            "name": {"type": "string", "description": "New name."},
            "type": {"type": "string", "enum": ["person", "department"], "description": "New kind of member."},
            "headIds": {"type": ["array", "null"], "items": {"type": "string"}, "description": "Department heads: direct child persons (ids or exact names)."},)")
                + kFieldProperties
                + R"(}, "required": ["member"], "additionalProperties": false})"),
         false, false, true, &ToolCall::updateMember});

    // The only entry marked destructive. Not idempotent: the first call already removes the member
    // and its branch that a repeated call would address.
    tools.push_back(
        {"org_delete_member", "Delete a member and its branch",
         str("Deletes one member and everything below it (its whole branch) and saves the file; "
             "the deleted ids are also removed from every department's heads. A member of the "
             "unassigned pool is removed from the pool. This cannot be undone from here: confirm "
             "with the user before deleting a department or several members, and tell them "
             "how many members the branch holds (org_get_tree with root shows it). Returns the "
             "names of everything deleted. ")
             + kAddressing,
         schema(R"({"type": "object", "properties": {
            "member": {"type": "string", "description": "The member to delete with its branch (id or exact name)."}
          }, "required": ["member"], "additionalProperties": false})"),
         false, true, false, &ToolCall::deleteMember});

    // Not idempotent: repeating a direction move shifts the member one more place each time. The
    // schema cannot express that newParent and direction exclude each other, so that rule appears
    // only in the description.
    tools.push_back(
        {"org_move_member", "Move a member",
         str("Moves a member and saves the file. Either give newParent (id or exact name, or "
             "null for the top level): the member moves there with its whole branch; or give "
             "direction \"up\" or \"down\": the member swaps places with the neighbouring "
             "sibling above or below it. Refused: moving a member under itself or under one of "
             "its own descendants (that would make a cycle), an unknown or ambiguous member, "
             "moving up the first or down the last sibling, giving both newParent and direction. "
             "Department heads are not changed by a move. ")
             + kAddressing,
         schema(R"({"type": "object", "properties": {
            "member": {"type": "string", "description": "The member to move (id or exact name)."},
            "newParent": {"type": ["string", "null"], "description": "New parent (id or exact name); null for the top level."},
            "direction": {"type": "string", "enum": ["up", "down"], "description": "Swap with the sibling above (up) or below (down)."}
          }, "required": ["member"], "additionalProperties": false})"),
         false, false, false, &ToolCall::moveMember});

    // Idempotent; its description takes neither kAddressing nor kFields because it addresses no
    // member, and its schema has the single required property name.
    tools.push_back(
        {"org_rename", "Rename the organisation",
         str("Sets the organisation's name (組織名, shown in the toolbar) and saves the file. "
             "Refused: an empty name. It does not rename members: use org_update_member for "
             "that."),
         schema(R"({"type": "object", "properties": {
            "name": {"type": "string", "description": "The organisation's new name."}
          }, "required": ["name"], "additionalProperties": false})"),
         false, false, true, &ToolCall::rename});

    // Read-only and idempotent; query is the only required argument, limit is declared as an
    // integer from 1 to 500, and the 32-word bound appears only in the property's description
    // text.
    tools.push_back(
        {"org_search", "Search members",
         str("Finds members whose name, reading, title, email, phone, department, notes, note, "
             "skills or teamTags contain every word of the query (case-insensitive; full-width and "
             "half-width characters match each other). A word in kana or romaji also finds the "
             "members whose reading sounds like it: \"さとう\", \"サトウ\", \"sato\", \"satou\" "
             "and "
             "\"satoh\" all find a reading さとう. Returns id, name, type, title, the path "
             "of ancestors and which fields matched. Use it to find the id of a member whose "
             "exact name you do not know, or to answer questions such as who has a skill. "
             "includePool also searches the unassigned pool."),
         schema(R"({"type": "object", "properties": {
            "query": {"type": "string", "description": "Words to look for, separated by spaces (at most 32 different words)."},
            "includePool": {"type": "boolean", "description": "Also search the unassigned pool."},
            "limit": {"type": "integer", "minimum": 1, "maximum": 500, "description": "Most results to return; default 50."}
          }, "required": ["query"], "additionalProperties": false})"),
         true, false, true, &ToolCall::search});

    // Eight entries, one for each member function of ToolCall that runs a tool.
    return tools;
}

} // namespace

// The function-local static is built on the first call, with initialisation made thread-safe by
// the language, and the returned reference stays valid for the rest of the program. If build
// throws, the static stays uninitialised and the next call tries again.
const std::vector<ToolInfo> &toolDefinitions()
{
    static const std::vector<ToolInfo> tools = build();
    return tools;
}

} // namespace tavelo::mcp
