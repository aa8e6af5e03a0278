#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for, read before any application object (and
// so any window system) exists.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    bool autostart = false; // started at login; the window opens as on any start
    QString output;         // printed for Help and Version (stdout) and Error (stderr)
    int exitCode = 0;
};

// Options with a single dash (-platform, -style...) are the toolkit's own
// and are left to it; an unknown option with two dashes is an error.
CommandLine parseCommandLine(const QStringList &arguments, const QString &version);
