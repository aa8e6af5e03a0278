#include "app/command_line.h"

#include <QProcess>
#include <QProcessEnvironment>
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
