#pragma once

#include <QString>

// Where the program's read-only data files are: the share/nuravo folder of the
// installation it runs from (found beside its bin folder, so a moved prefix
// works), or the source tree when it runs from its build tree.
namespace InstallLayout {
// For a program whose executable lies in exeDir; empty when neither applies.
QString dataDirFor(const QString &exeDir);
// For the running program.
QString dataDir();
// Whether the running program is an installed one (not the build tree's).
bool isInstalled();
} // namespace InstallLayout
