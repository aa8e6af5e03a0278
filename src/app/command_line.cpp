#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
// The toolkit's own options, which it also takes with two dashes.
bool toolkitOption(const QString &name) {
    static const QStringList names = {QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                      QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                      QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                      QStringLiteral("qwindowtitle"),    QStringLiteral("reverse"),
                                      QStringLiteral("session"),         QStringLiteral("style"),
                                      QStringLiteral("stylesheet"),      QStringLiteral("widgetcount"),
                                      QStringLiteral("display"),         QStringLiteral("geometry"),
                                      QStringLiteral("qmljsdebugger"),   QStringLiteral("nograb"),
                                      QStringLiteral("dograb"),          QStringLiteral("sync")};
    return names.contains(name);
}
} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Nuravo — Quran companion / رفيق القرآن"));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption autostart(
        QStringLiteral("autostart"), QStringLiteral("Started at login (the window opens as on any start)."));
    parser.addOption(autostart);

    CommandLine result;
    const bool parsed = parser.parse(arguments);
    const QString program =
        arguments.isEmpty() ? QStringLiteral("nuravo") : QFileInfo(arguments.constFirst()).fileName();
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Action::Help;
        // Named after how it was started, with or without an application object.
        result.output = parser.helpText();
        result.output.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                              QStringLiteral("Usage: ") + program);
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.action = CommandLine::Action::Version;
        result.output = QStringLiteral("Nuravo %1\n").arg(version);
        return result;
    }
    if (!parsed) {
        for (const QString &name : parser.unknownOptionNames()) {
            const QString doubleDash = QStringLiteral("--") + name;
            const bool ours =
                std::any_of(arguments.cbegin() + qMin<qsizetype>(1, arguments.size()), arguments.cend(),
                            [&](const QString &a) {
                                return a == doubleDash || a.startsWith(doubleDash + QLatin1Char('='));
                            });
            if (ours && !toolkitOption(name)) {
                result.action = CommandLine::Action::Error;
                result.exitCode = 1;
                result.output =
                    QStringLiteral("%1: unknown option '%2'\nTry '%1 --help'.\n").arg(program, doubleDash);
                return result;
            }
        }
    }
    result.autostart = parser.isSet(autostart);
    return result;
}
