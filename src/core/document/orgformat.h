#pragma once

#include "core/result.h"
#include "documenttexts.h"
#include "orgdata.h"

#include <boost/json/value.hpp>

#include <QByteArray>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavelo {

struct OrgFile
{
    OrgData data;
    VersionList versions;
};

// The wrapped form, as every save writes it; `now` is the time stamp written into meta.
std::string formatOrgFile(const OrgData &data, const VersionList &versions, const QString &now);
std::string formatOrgFile(const OrgData &data, const VersionList &versions);

// Receives a text piece by piece, in order; false stops the writing or reading.
using TextSink = std::function<bool(std::string_view piece)>;
// Hands a text to the sink it is given piece by piece; false when it could not read it all or
// the sink refused a piece.
using TextSource = std::function<bool(const TextSink &sink)>;

// Reads the wrapped or the bare form. A leading UTF-8 byte-order mark is ignored.
Result<OrgFile> parseOrgFile(std::string_view text);
inline Result<OrgFile> parseOrgFile(const QByteArray &text)
{
    return parseOrgFile(std::string_view(text.constData(), size_t(text.size())));
}
// The same for a text read piece by piece (a file read in blocks): no buffer of the file's
// size is needed. A source that fails makes the whole read fail.
Result<OrgFile> parseOrgFile(const TextSource &read);

// The same text handed to `sink` in pieces of about a megabyte: a save of a large document
// then needs no buffer of the file's size. False when the sink refused a piece.
bool writeOrgFile(const OrgData &data, const VersionList &versions, const QString &now,
                  const TextSink &sink);
bool writeOrgFile(const OrgData &data, const VersionList &versions, const TextSink &sink);

bool isValidOrgData(const boost::json::value &value);
bool isValidOrgMember(const boost::json::value &value);

// The body as a JSON object, fields in file order (used for version snapshots).
boost::json::object orgDataToJson(const OrgData &data);
// Takes a body apart; call only with a value that passed isValidOrgData.
OrgData orgDataFromJson(boost::json::object body);

// A member list as a JSON array, the kept entries at their positions.
boost::json::array memberListToJson(const MemberList &list, const KeptEntries &kept);

// A version's body made of the document's body: the same records, no copy of them.
std::shared_ptr<const VersionSnapshot> snapshotOf(const OrgData &data);
// A version's body made of a JSON body; nullptr when it is not a valid one.
std::shared_ptr<const VersionSnapshot> snapshotFromJson(const boost::json::value &body);
// The document body a version's snapshot holds (its records shared).
OrgData orgDataFromSnapshot(const VersionSnapshot &snapshot);

// Parses JSON text with the limits the program uses for every file it reads.
Result<boost::json::value> parseJsonText(std::string_view text);

} // namespace tavelo
