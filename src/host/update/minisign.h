#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace tavelo {

// A minisign public key: the algorithm tag "Ed", an 8-byte key id and a 32-byte Ed25519 key.
struct MinisignPublicKey
{
    QByteArray keyId;
    QByteArray key;

    // Accepts the key line alone ("RW..."), the key file with its comment line, or the Base64
    // text of that file (the form kept in the build settings).
    static Result<MinisignPublicKey> parse(const QString &text);
};

// A minisign signature file: the signature of the data ("Ed": of the bytes themselves, "ED":
// of their BLAKE2b-512 hash), the id of the key that made it, the trusted comment and the
// global signature that binds the comment to the signature.
struct MinisignSignature
{
    bool prehashed = false;
    QByteArray keyId;
    QByteArray signature;
    QByteArray trustedComment;
    QByteArray globalSignature;

    // Accepts the signature file's text or the Base64 text of it (the form a release feed
    // carries).
    static Result<MinisignSignature> parse(const QByteArray &text);
};

// Checks a file against a signature and a key: key ids must match, the data signature and the
// global signature over the trusted comment must both verify. Only prehashed ("ED") signatures
// are accepted for files, checked while reading; a pure one would need the whole file in memory.
Result<Ok> verifyMinisignFile(const QString &path, const MinisignSignature &signature,
                              const MinisignPublicKey &key);

} // namespace tavelo
