#include "app/command_line.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CommandLine, ReadsOurOptionsAndLeavesTheToolkitsAlone) {
    using A = CommandLine::Action;
    struct Case {
        QStringList args;
        A action;
        bool autostart;
        const char *output; // a part of it
    };
    const Case cases[] = {
        {{"nuravo"}, A::Run, false, ""},
        {{"nuravo", "--autostart"}, A::Run, true, ""},
        {{"nuravo", "--help"}, A::Help, false, "--autostart"},
        {{"nuravo", "-h"}, A::Help, false, "Usage: nuravo"},
        // Help names the toolkit's options it lets through; none is promised elsewhere.
        {{"nuravo", "--help"}, A::Help, false, "-platform <name[:options]>"},
        {{"nuravo", "--help"}, A::Help, false, "-style <name>"},
        {{"nuravo", "--help-all"}, A::Error, false, "unknown option '--help-all'"},
        {{"/opt/nuravo/nuravo", "--version"}, A::Version, false, "Nuravo 1.2.3"},
        {{"nuravo", "-platform", "offscreen", "--autostart"}, A::Run, true, ""},
        {{"nuravo", "--style=fusion"}, A::Run, false, ""},
        {{"nuravo", "--bogus"}, A::Error, false, "unknown option '--bogus'"},
    };
    for (const Case &c : cases) {
        const CommandLine cmd = parseCommandLine(c.args, "1.2.3");
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(cmd.action, c.action) << what;
        EXPECT_EQ(cmd.autostart, c.autostart) << what;
        EXPECT_TRUE(cmd.output.contains(QString::fromUtf8(c.output)))
            << what << ": " << cmd.output.toStdString();
        EXPECT_EQ(cmd.exitCode, c.action == A::Error ? 1 : 0) << what;
    }
}

// The real program, with no display at all: help and version answer and
// exit without opening a window.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(NURAVO_EXECUTABLE), {option});
        ASSERT_TRUE(program.waitForFinished(60000)) << option.toStdString();
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << option.toStdString();
        EXPECT_EQ(program.exitCode(), 0)
            << option.toStdString() << program.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(option == "--help" ? "--autostart" : "Nuravo ")) << out.toStdString();
    }
}

// The launch figures' probe ends the real program once it has its figure,
// whatever the windows do on a close (hide to the tray, or tell first what
// closing does): the benchmarks wait for that end.
TEST(LaunchProbe, EndsTheProgramOnceItHasItsFigure) {
    for (const QString &until : {QStringLiteral("1"), QStringLiteral("splash")}) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
        env.insert(QStringLiteral("NURAVO_EXIT_AFTER_FIRST_PAINT"), until);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=false"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(NURAVO_EXECUTABLE), {});
        const bool ended = program.waitForFinished(120000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        EXPECT_TRUE(ended) << until.toStdString() << ": " << out.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << until.toStdString();
        EXPECT_TRUE(out.contains(until == "splash" ? "splash-longest-stall-ms" : "first-paint-ms"))
            << until.toStdString() << ": " << out.toStdString();
    }
}
