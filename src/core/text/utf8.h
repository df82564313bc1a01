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
