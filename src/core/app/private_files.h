#pragma once

#include <QStringList>

// The application's files hold personal data (settings, the session,
// recordings, journals): they are for the user who runs it only.
namespace PrivateFiles {
// Every file and folder this process creates from now on is its owner's
// only (0600 and 0700 on Unix), and the given folders (made when missing)
// are closed to other users, with whatever older files they hold.
void restrictToOwner(const QStringList &folders);
// The application's own folders: data, configuration and cache.
QStringList applicationFolders();
} // namespace PrivateFiles
