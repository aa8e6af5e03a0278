#include "app_settings.h"
#include "nuravo_app.h"
#include "nuravo_application.h"
#include "startup.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTextStream>
#include <QTimer>

namespace {
// Developer aid for the launch benchmark: prints the time from process
// start to the window's first paint and quits.
class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(const QElapsedTimer &clock) : m_clock(clock) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_done && watched->isWidgetType()) {
            m_done = true;
            QTextStream(stdout) << "first-paint-ms " << m_clock.nsecsElapsed() / 1e6 << Qt::endl;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    bool m_done = false;
};

QCoro::Task<> runStartup(StartupRunner &runner, QList<StartupRow> rows) { co_await runner.run(std::move(rows)); }
} // namespace

int main(int argc, char **argv) {
    QElapsedTimer clock;
    clock.start();
    NuravoApplication app(argc, argv);
    NuravoApplication::setOrganizationName(QStringLiteral("Nuravo"));
    NuravoApplication::setApplicationName(QStringLiteral("Nuravo"));
    NuravoApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    FirstPaintProbe probe(clock);
    if (qEnvironmentVariableIsSet("NURAVO_EXIT_AFTER_FIRST_PAINT"))
        app.installEventFilter(&probe);

    StartupResult result;
    std::unique_ptr<NuravoApp> window;
    StartupRunner runner;
    const StartupServices services = defaultStartupServices(&app, result, window);
    // The guarded zone: whatever escapes the sequence goes to the crash sink.
    StartupRunner::detach(runStartup(runner, startupPlan(services, result)));
    const int code = app.exec();
    window.reset();
    return code;
}
