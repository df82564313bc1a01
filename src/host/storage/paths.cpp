#include "paths.h"
#include "host/files/filecommands.h"

#include <QDir>

namespace tavelo::paths {

QString homeFolder()
{
    QString home = QDir::homePath();
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    return home;
}

QString chatFolder()
{
    return homeFolder() + QStringLiteral("/.tavelo/chats");
}

bool ensureChatFolder()
{
    // The conversations are about the user's organisation: the user's alone, also those
    // written before the folder was kept private.
    return FileCommands::makePrivateFolder(chatFolder());
}

} // namespace tavelo::paths
