#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
// The toolkit's own options, which it reads itself: written with one dash
// (two are taken too). Listed by --help as the toolkit documents them.
struct ToolkitOption {
    const char *name;
    const char *value; // empty for a switch
    const char *what;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", "name[:options]", "the window system plug-in (xcb, wayland, offscreen...)"},
    {"platformpluginpath", "path", "where window system plug-ins are looked for"},
    {"platformtheme", "name", "the platform theme"},
    {"plugin", "name", "an additional input plug-in"},
    {"qwindowgeometry", "geometry", "the first window's size and place (WxH+X+Y)"},
    {"qwindowicon", "file", "the default window icon"},
    {"qwindowtitle", "title", "the first window's title"},
    {"reverse", "", "lays the interface out from right to left"},
    {"session", "id", "restores a session of the session manager"},
    {"style", "name", "the widget style"},
    {"stylesheet", "file", "a style sheet"},
    {"widgetcount", "", "prints how many widgets are left at exit"},
    {"display", "name", "the X display (xcb)"},
    {"geometry", "geometry", "the first window's geometry (xcb)"},
    {"nograb", "", "never grabs the mouse or keyboard (xcb, for debugging)"},
    {"dograb", "", "grabs even when run in a debugger (xcb)"},
    {"sync", "", "runs the X connection synchronously (xcb, for debugging)"},
    {"qmljsdebugger", "port:N[,block]", "the QML debugger"},
};

bool toolkitOption(const QString &name) {
    return std::any_of(std::begin(kToolkitOptions), std::end(kToolkitOptions),
                       [&](const ToolkitOption &o) { return name == QLatin1String(o.name); });
}

QString toolkitHelp() {
    QStringList lines;
    qsizetype width = 0;
    for (const ToolkitOption &o : kToolkitOptions) {
        QString left = QStringLiteral("  -") + QLatin1String(o.name);
        if (*o.value)
            left += QStringLiteral(" <%1>").arg(QLatin1String(o.value));
        lines << left;
        width = std::max(width, left.size());
    }
    QString out = QStringLiteral("\nOptions of the Qt toolkit, read by it (one dash):\n");
    for (qsizetype i = 0; i < lines.size(); ++i)
        out += lines[i].leftJustified(width + 2) + QLatin1String(kToolkitOptions[i].what) + QLatin1Char('\n');
    return out;
}
} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Nuravo — Quran companion / رفيق القرآن"));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its --help-all would promise the toolkit's options,
    // which only an application object can print; --help lists them instead.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption autostart(
        QStringLiteral("autostart"), QStringLiteral("Started at login (the window opens as on any start)."));
    parser.addOption(autostart);

    CommandLine result;
    const bool parsed = parser.parse(arguments);
    const QString program =
        arguments.isEmpty() ? QStringLiteral("nuravo") : QFileInfo(arguments.constFirst()).fileName();
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        // Named after how it was started, with or without an application object.
        result.output = parser.helpText();
        result.output.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                              QStringLiteral("Usage: ") + program);
        result.output += toolkitHelp();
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
