#include "minisign.h"

#include "core/i18n/catalog.h"

#include <QFile>
#include <QList>

#include <sodium.h>

namespace tavelo {

namespace {

constexpr qsizetype kKeyIdBytes = 8;
constexpr qsizetype kReadChunk = 1 << 16;
const QByteArray kUntrusted = QByteArrayLiteral("untrusted comment:");
const QByteArray kTrusted = QByteArrayLiteral("trusted comment: ");

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict Base64: anything outside the alphabet or a wrong length is refused rather than skipped.
std::optional<QByteArray> decodeBase64(const QByteArray &text)
{
    auto decoded
        = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            out.append(line);
    }
    return out;
}

// The signature and key texts may arrive wrapped in one more layer of Base64.
QByteArray unwrap(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith(kUntrusted))
        return trimmed;
    if (auto inner = decodeBase64(trimmed); inner && inner->startsWith(kUntrusted))
        return *inner;
    return trimmed;
}

bool verifyDetached(const QByteArray &signature, const QByteArray &message, const QByteArray &key)
{
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(message.constData()),
               quint64(message.size()), reinterpret_cast<const unsigned char *>(key.constData()))
           == 0;
}

Result<Ok> checkKey(const MinisignSignature &signature, const MinisignPublicKey &key)
{
    if (!sodiumReady())
        return Result<Ok>::failure(text("updateError.signatureLibrary"));
    if (signature.keyId != key.keyId)
        return Result<Ok>::failure(
            text("updateError.otherKey",
                 {{QStringLiteral("found"), QString::fromLatin1(signature.keyId.toHex())},
                  {QStringLiteral("expected"), QString::fromLatin1(key.keyId.toHex())}}));
    return Ok{};
}

// The data signature has verified; the global one binds the trusted comment to it.
Result<Ok> checkComment(const MinisignSignature &signature, const MinisignPublicKey &key)
{
    if (!verifyDetached(signature.globalSignature, signature.signature + signature.trustedComment,
                        key.key))
        return Result<Ok>::failure(text("updateError.commentAltered"));
    return Ok{};
}

Result<Ok> invalidData()
{
    return Result<Ok>::failure(text("updateError.altered"));
}

} // namespace

Result<MinisignPublicKey> MinisignPublicKey::parse(const QString &text)
{
    using R = Result<MinisignPublicKey>;
    const QList<QByteArray> all = lines(unwrap(text.toUtf8()));
    // The key line is the last one; a comment line may stand before it.
    if (all.isEmpty() || all.size() > 2 || (all.size() == 2 && !all[0].startsWith(kUntrusted)))
        return R::failure(tavelo::text("updateError.keyInvalid"));
    const auto raw = decodeBase64(all.last());
    if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES)
        return R::failure(tavelo::text("updateError.keyInvalid"));
    if (raw->left(2) != "Ed")
        return R::failure(tavelo::text("updateError.keyAlgorithm"));
    return MinisignPublicKey{raw->mid(2, kKeyIdBytes), raw->mid(2 + kKeyIdBytes)};
}

Result<MinisignSignature> MinisignSignature::parse(const QByteArray &text)
{
    using R = Result<MinisignSignature>;
    const QList<QByteArray> all = lines(unwrap(text));
    if (all.size() != 4 || !all[0].startsWith(kUntrusted) || !all[2].startsWith(kTrusted))
        return R::failure(tavelo::text("updateError.signatureMalformed"));
    const auto raw = decodeBase64(all[1]);
    const auto global = decodeBase64(all[3]);
    if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global
        || global->size() != crypto_sign_BYTES)
        return R::failure(tavelo::text("updateError.signatureMalformed"));
    MinisignSignature s;
    const QByteArray algorithm = raw->left(2);
    if (algorithm == "ED")
        s.prehashed = true;
    else if (algorithm != "Ed")
        return R::failure(tavelo::text("updateError.signatureAlgorithm"));
    s.keyId = raw->mid(2, kKeyIdBytes);
    s.signature = raw->mid(2 + kKeyIdBytes);
    s.trustedComment = all[2].mid(kTrusted.size());
    s.globalSignature = *global;
    return s;
}

Result<Ok> verifyMinisignFile(const QString &path, const MinisignSignature &signature,
                              const MinisignPublicKey &key)
{
    if (auto checked = checkKey(signature, key); !checked)
        return checked;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<Ok>::failure(text("updateError.downloadUnreadable",
                                        {{QStringLiteral("reason"), file.errorString()}}));
    // A pure signature covers the bytes themselves, so checking it would need the whole
    // package in memory at once; packages are signed prehashed (minisign's default).
    if (!signature.prehashed)
        return Result<Ok>::failure(text("updateError.notPrehashed"));

    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    QByteArray chunk;
    while (!(chunk = file.read(kReadChunk)).isEmpty())
        crypto_generichash_update(&state,
                                  reinterpret_cast<const unsigned char *>(chunk.constData()),
                                  quint64(chunk.size()));
    if (file.error() != QFileDevice::NoError)
        return Result<Ok>::failure(text("updateError.downloadUnreadable",
                                        {{QStringLiteral("reason"), file.errorString()}}));
    QByteArray digest(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(digest.data()),
                             digest.size());
    if (!verifyDetached(signature.signature, digest, key.key))
        return invalidData();
    return checkComment(signature, key);
}

} // namespace tavelo
