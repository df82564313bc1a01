#pragma once

// A valid document of about 1.17 MB whose second member's name, 40,000 times "名", straddles
// the 1 MiB mark with the mark inside a character: a reader that hands the parser 1 MiB pieces
// cuts that character in two.

#include <QByteArray>

namespace tavelo::test {

inline QByteArray longJapaneseName()
{
    QByteArray name;
    for (int i = 0; i < 40000; ++i)
        name += "名";
    return name;
}

inline QByteArray straddlingDocument()
{
    constexpr int kMark = 1024 * 1024;
    const QByteArray head = R"({"version":1,"organizationName":"大きい会社","members":[)"
                            R"({"id":"a","parentId":null,"order":0,"type":"department",)"
                            R"("name":"本社","note":")";
    const QByteArray beforeName
        = R"("},{"id":"b","parentId":"a","order":0,"type":"person","name":")";
    // The name starts 60,002 bytes before the mark: the mark falls after the second byte of
    // the 20,001st character (the cut that the parser of Boost.JSON 1.81 cannot resume).
    const qsizetype filler = kMark - 60002 - head.size() - beforeName.size();
    QByteArray text = head + QByteArray(filler, 'x') + beforeName;
    text += longJapaneseName();
    text += R"("},{"id":"c","parentId":"a","order":1,"type":"person","name":"後","note":")";
    text += QByteArray(50000, 'y');
    text += R"("}],"poolMembers":[]})";
    text += '\n';
    return text;
}

} // namespace tavelo::test
