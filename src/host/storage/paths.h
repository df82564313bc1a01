#pragma once

#include <QString>

namespace tavelo::paths {

// The user's home folder, absolute, without a trailing separator.
QString homeFolder();
// "<home>/.tavelo/chats", where the assistant keeps its conversations.
QString chatFolder();
// Creates the chat folder with its missing parents and makes it and its files the user's alone
// (0700 and 0600); false on failure.
bool ensureChatFolder();

} // namespace tavelo::paths
