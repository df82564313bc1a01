#pragma once

#include <QByteArrayView>

namespace tavelo {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool isValidUtf8(QByteArrayView bytes);

} // namespace tavelo

namespace tavelo {

// The longest prefix of `bytes` that is at most `maxBytes` long and does not end inside a
// multi-byte character: a character that straddles the limit is left out whole.
QByteArrayView utf8Prefix(QByteArrayView bytes, qsizetype maxBytes);

} // namespace tavelo

namespace tavelo {

// How many bytes at the end of `bytes` begin a multi-byte character whose remaining bytes have
// not arrived yet (0 to 3). A text read in pieces holds these back for the next piece, so that
// no piece ends inside a character. Bytes that can never become a character count as 0: the
// reader that gets them refuses them anyway.
qsizetype utf8IncompleteTail(QByteArrayView bytes);

} // namespace tavelo
