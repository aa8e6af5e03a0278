#pragma once

#include <QStringList>

// The application's files hold personal data (settings, the session,
// recordings, journals): they are for the user who runs it only. The
// process umask stays as the user set it, for the programs it starts (a
// browser through xdg-open) and the files the user exports.
namespace PrivateFiles {
// Closes the given folders (made when missing) to other users (0700 on
// Unix), with whatever older files they hold, and makes every whole-file
// write inside them its owner's only (0600, and 0700 for the folders it
// makes there).
void restrictToOwner(const QStringList &folders);
// The application's own folders: data, configuration and cache.
QStringList applicationFolders();
} // namespace PrivateFiles
