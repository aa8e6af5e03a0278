// nuravo_screens: opens a screen of the application by its id and saves a
// picture of it. See README ("Looking at screens").
#include "tools/screens/screen_catalogue.h"

#include "app/feature_tables.h"
#include "app/nuravo_app.h"
#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/khatma/khatma_plan.h"
#include "core/reading/reading_progress.h"
#include "core/settings/app_settings.h"
#include "features/desktop/desktop_shell.h"
#include "network_access.h"
#include "preference_store.h"
#include "surafolio_facade.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/backend/test_certificate.h"
#include "tests/support/loopback_only.h"
#include "tests/support/loopback_tafsir.h"
#include "tools/screens/language_check.h"
#include "tools/screens/mushaf_shown.h"
#include "widgets/app_scope.h"
#include "widgets/kit_helpers.h"
#include "widgets/root_navigator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
// A cap on waiting for a screen's data, generous for a loaded machine; a
// screen that loads returns as soon as it has.
constexpr int kReadyLimitMs = 120000;
// A cap on waiting for a picture that shows the screen once it is ready,
// within the walk's cap on a whole screen.
constexpr int kPictureLimitMs = 60000;

struct Account {
    const char *role; // as the catalogue names it
    const char *wire; // as the backend stores it
    const char *email;
};
const Account kAccounts[] = {{"user", "user", "user@nuravo.test"},
                             {"imam", "emam", "imam@nuravo.test"},
                             {"mini_admin", "mini_admin", "mini@nuravo.test"},
                             {"admin", "admin", "admin@nuravo.test"}};
constexpr auto kPassword = "screens-password-1";

QTextStream &err() {
    static QTextStream s(stderr);
    return s;
}

// The hosts outside this machine something asked for: refused, and the run fails.
QStringList &foreignHosts() {
    static QStringList hosts;
    return hosts;
}

bool loopbackOnly(const QUrl &url) {
    if (LoopbackOnly::allows(url))
        return true;
    if (!foreignHosts().contains(url.host()))
        foreignHosts() << url.host();
    return false;
}

std::optional<QSize> parseSize(const QString &text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w < 200 || h < 200 || w > 8000 || h > 8000)
        return std::nullopt;
    return QSize(w, h);
}

// A picture of one colour only is blank.
bool isBlank(const QImage &image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return true;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x += 2)
            if (line[x] != first)
                return false;
    }
    return true;
}

// Markup the probe adds to every free text the backend sends: a screen
// must show it as text, never render it.
const QString kMarkupProbe = QStringLiteral("<b>\u01C2</b>");

QJsonValue withProbe(const QJsonValue &v, bool freeText) {
    static const QSet<QString> kFreeText{"name",        "body",          "message",       "title",
                                         "description", "text",          "author_name",   "reason",
                                         "note",        "last_body",     "city",          "area",
                                         "masjid",      "address",       "reciter",       "category",
                                         "dedicatee",   "deceased_name", "reporter_name", "content_preview",
                                         "full_name",   "emam_name",     "sample_stack",  "location"};
    if (v.isString())
        return freeText && !v.toString().isEmpty() ? QJsonValue(v.toString() + kMarkupProbe) : v;
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue &e : v.toArray())
            out.append(withProbe(e, false));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), withProbe(it.value(), kFreeText.contains(it.key())));
        return out;
    }
    return v;
}

void addMarkupProbe(TestBackend &backend) {
    backend.replyFilter = [](BackendReply &reply) {
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        if (doc.isObject())
            reply.body =
                QJsonDocument(withProbe(doc.object(), false).toObject()).toJson(QJsonDocument::Compact);
    };
}

// Every place the probe's markup would be rendered instead of shown.
QStringList renderedProbes() {
    QStringList found;
    const QString bare = kMarkupProbe.mid(3, 1);
    for (QWidget *w : QApplication::allWidgets()) {
        if (!w->isVisible())
            continue;
        const QString where = QStringLiteral("%1 \"%2\"")
                                  .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        if (auto *label = qobject_cast<QLabel *>(w); label && label->text().contains(kMarkupProbe)) {
            const Qt::TextFormat f = label->textFormat();
            if (f == Qt::RichText || f == Qt::MarkdownText ||
                (f == Qt::AutoText && Qt::mightBeRichText(label->text())))
                found << where + QStringLiteral(": ") + label->text().left(120);
        }
        if (auto *edit = qobject_cast<QTextEdit *>(w);
            edit && edit->toPlainText().contains(bare) && !edit->toPlainText().contains(kMarkupProbe))
            found << where + QStringLiteral(": ") + edit->toPlainText().left(120);
        if (w->toolTip().contains(kMarkupProbe))
            found << where + QStringLiteral(" (tooltip): ") + w->toolTip().left(120);
    }
    return found;
}

// The fixture data every screen may show.
void addFixtures(TestBackend &backend) {
    for (const Account &a : kAccounts)
        backend.addUser(QString::fromLatin1(a.role), QString::fromLatin1(a.email),
                        QString::fromLatin1(kPassword), QString::fromLatin1(a.wire));
    // Names and texts written here for the catalogue, not taken from any source.
    backend.dailyDua = TestBackend::DailyItem{
        41, QStringLiteral("اللهم اشفِ مرضانا ومرضى المسلمين، وارحم موتانا، واجمعنا على الخير."),
        QStringLiteral("أم يوسف"), 27};
    backend.dailyJanazah = TestBackend::DailyItem{12, QStringLiteral("عبد الرحمن بن سالم"), {}, 9};
    backend.dailyKhatma = TestBackend::DailyItem{7, QStringLiteral("مريم أحمد"), {}, 3};
}

// What a run checks beyond the screen opening and painting.
struct Checks {
    bool markup = false;   // the backend's free texts carry markup, which no screen may render
    bool language = false; // the interface texts are all in the interface's language
};

int runScreen(const QString &id, const QString &lang, bool dark, QSize size, const QString &out,
              Checks checks, bool stay) {
    const ScreenEntry *entry = ScreenCatalogue::find(id);
    if (!entry) {
        err() << "unknown screen id: " << id << " (see --list)" << Qt::endl;
        return 2;
    }
    TestBackend backend;
    if (!backend.start()) {
        err() << "the loopback backend did not start" << Qt::endl;
        return 1;
    }
    backend.installDailyRoutes();
    addFixtures(backend);
    if (checks.markup)
        addMarkupProbe(backend);
    TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
    // The tafsir's content host is the loopback backend's unless an entry serves editions of its own.
    useLoopbackContentHost(backend);

    PreferenceStore &prefs = PreferenceStore::instance();
    prefs.setString(QStringLiteral("api_base_url"), backend.baseUrl());
    ApiClient::instance().setBaseUrl(backend.baseUrl());
    AppSettings settings(&prefs);
    settings.load();
    prefs.setBool(QStringLiteral("app_language_chosen"), true);
    prefs.setBool(QStringLiteral("onboarding_done"), true);
    settings.load();
    settings.setAppLocale(lang);
    settings.setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);

    MemoryTokenStore tokens;
    AuthService auth(ApiClient::instance(), tokens, &prefs);
    ScreenEnv env;
    env.backend = &backend;
    env.auth = &auth;
    env.prefs = &prefs;
    env.lang = lang;
    env.dark = dark;
    env.size = size;
    if (!entry->role.isEmpty()) {
        const Account *account = nullptr;
        for (const Account &a : kAccounts)
            if (entry->role == QLatin1String(a.role))
                account = &a;
        if (!account) {
            err() << id << ": unknown role " << entry->role << Qt::endl;
            return 1;
        }
        try {
            QCoro::waitFor(auth.login(QString::fromLatin1(account->email), QString::fromLatin1(kPassword)));
        } catch (const std::exception &e) {
            err() << id << ": sign-in as " << entry->role << " failed: " << e.what() << Qt::endl;
            return 1;
        }
    }
    // The stores start-up loads before the first screen.
    ReadingProgress::instance().load();
    KhatmaPlan::instance().load();
    if (entry->prepare)
        entry->prepare(env);
    try {
        QCoro::waitFor(Surafolio::init());
    } catch (const std::exception &e) {
        err() << "mushaf data not loaded: " << e.what() << Qt::endl;
    }

    NuravoApp window(&settings, &auth, nullptr);
    // As start-up titles the desktop window.
    window.setWindowTitle(desktopTitle());
    env.window = &window;
    window.resize(size);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        err() << id << ": the window was not shown" << Qt::endl;
        return 1;
    }
    QWidget *screen = entry->open ? entry->open(env) : nullptr;
    if (!screen) {
        err() << id << ": the screen did not open" << Qt::endl;
        return 1;
    }
    QPointer<QWidget> guard(screen);
    const bool ready =
        QTest::qWaitFor([&] { return guard && (!entry->ready || entry->ready(env, guard)); }, kReadyLimitMs);
    if (!ready || !guard) {
        err() << id << ": the screen's data did not load within " << kReadyLimitMs / 1000 << " s" << Qt::endl;
        return 1;
    }
    // The picture kept is one that shows what the screen shows, settled. A
    // mushaf on the screen is looked at in the picture itself, where its
    // words must be (its pages and its reading area, apart from what lies
    // over them). It is taken again a little later until two pictures in a
    // row are the same and the backend was asked nothing between them (a late
    // reply, a layout still moving), or at the latest 400 ms after the screen
    // was ready (a screen that animates).
    QImage image, previous;
    QElapsedTimer sinceReady, sinceSample;
    sinceReady.start();
    qsizetype asked = -1;
    QString waiting;
    if (!QTest::qWaitFor(
            [&] {
                if (sinceSample.isValid() && sinceSample.elapsed() < 100)
                    return false;
                sinceSample.start();
                window.repaint();
                if (waiting = MushafShown::notDrawn(&window); !waiting.isEmpty())
                    return false;
                image = window.grab().toImage();
                waiting = isBlank(image) ? QStringLiteral("the picture is blank")
                                         : MushafShown::blankIn(&window, image);
                if (!waiting.isEmpty()) {
                    previous = QImage();
                    return false;
                }
                const qsizetype askedNow = backend.requests().size();
                const bool settled = (askedNow == asked && image == previous) || sinceReady.elapsed() >= 400;
                previous = image;
                asked = askedNow;
                if (!settled)
                    waiting = QStringLiteral("the screen is still changing");
                return settled;
            },
            kPictureLimitMs)) {
        err() << id << ": no picture showed the screen within " << kPictureLimitMs / 1000 << " s (" << waiting
              << ")" << Qt::endl;
        return 1;
    }
    if (!QFileInfo(out).absoluteDir().exists())
        QDir().mkpath(QFileInfo(out).absolutePath());
    if (!image.save(out)) {
        err() << id << ": cannot write " << out << Qt::endl;
        return 1;
    }
    if (checks.markup) {
        const QStringList rendered = renderedProbes();
        for (const QString &r : rendered)
            err() << id << ": server text rendered as markup in " << r << Qt::endl;
        if (!rendered.isEmpty())
            return 1;
    }
    if (!foreignHosts().isEmpty()) {
        err() << id
              << ": asked hosts outside this machine (refused): " << foreignHosts().join(QLatin1String(", "))
              << Qt::endl;
        return 1;
    }
    if (checks.language) {
        const QStringList other = LanguageCheck::otherLanguageTexts(&window, lang == QLatin1String("en"));
        for (const QString &t : other)
            err() << id << ": " << (lang == QLatin1String("en") ? "Arabic" : "Latin")
                  << " interface text in the other language's interface: " << t << Qt::endl;
        if (!other.isEmpty())
            return 1;
    }
    // Walked on by hand from here, until the window closes.
    if (stay)
        return QApplication::exec();
    return 0;
}

// Every screen, each in a process of its own, several at a time.
int runAll(const QString &dir, const QStringList &langs, const QStringList &themes, const QList<QSize> &sizes,
           Checks checks, const QStringList &only) {
    for (const QString &id : only)
        if (!ScreenCatalogue::find(id)) {
            err() << "unknown screen id: " << id << " (see --list)" << Qt::endl;
            return 2;
        }
    QDir().mkpath(dir);
    struct Job {
        QString id, lang, theme, size, file;
    };
    QList<Job> jobs;
    for (const ScreenEntry &e : ScreenCatalogue::entries())
        for (const QString &lang : only.isEmpty() || only.contains(e.id) ? langs : QStringList())
            for (const QString &themeName : themes)
                for (const QSize &size : sizes) {
                    const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
                    jobs.append(
                        {e.id, lang, themeName, sizeText,
                         QDir(dir).filePath(
                             QStringLiteral("%1_%2_%3_%4.png").arg(e.id, lang, themeName, sizeText))});
                }
    struct Running {
        Job job;
        std::unique_ptr<QProcess> child;
        QElapsedTimer clock;
    };
    const int width = std::max(2, QThread::idealThreadCount());
    std::vector<Running> running;
    int failures = 0, saved = 0;
    qsizetype next = 0;
    const auto finish = [&](Running &r, bool finished) {
        if (!finished) {
            r.child->kill();
            r.child->waitForFinished(5000);
        }
        const bool ok = finished && r.child->exitStatus() == QProcess::NormalExit && r.child->exitCode() == 0;
        QTextStream(stdout) << (ok ? "ok   " : "FAIL ") << r.job.id << ' ' << r.job.lang << ' ' << r.job.theme
                            << ' ' << r.job.size << ' ' << r.clock.elapsed() << " ms" << Qt::endl;
        ok ? ++saved : ++failures;
    };
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && int(running.size()) < width) {
            const Job &job = jobs.at(next++);
            Running r{job, std::make_unique<QProcess>(), {}};
            r.child->setProcessChannelMode(QProcess::ForwardedChannels);
            r.clock.start();
            QStringList args{QStringLiteral("--screen"), job.id,    QStringLiteral("--lang"), job.lang,
                             QStringLiteral("--theme"),  job.theme, QStringLiteral("--size"), job.size,
                             QStringLiteral("--out"),    job.file};
            if (checks.markup)
                args << QStringLiteral("--probe-markup");
            if (checks.language)
                args << QStringLiteral("--check-language");
            r.child->start(QCoreApplication::applicationFilePath(), args);
            running.push_back(std::move(r));
        }
        for (auto it = running.begin(); it != running.end();) {
            const bool done = it->child->waitForFinished(20);
            if (done || it->clock.elapsed() > 90000) {
                finish(*it, done);
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
    QTextStream(stdout) << saved << " saved, " << failures << " failed, in " << dir << Qt::endl;
    return failures ? 1 : 0;
}
} // namespace

int main(int argc, char **argv) {
    // A fresh application-data folder for every run.
    QTemporaryDir home;
    const QByteArray h = home.path().toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_DATA_HOME", h + "/data");
    qputenv("XDG_CONFIG_HOME", h + "/config");
    qputenv("XDG_CACHE_HOME", h + "/cache");
    qputenv("XDG_RUNTIME_DIR", h + "/run");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Its backend and content hosts are the loopback server's: nothing else is asked.
    NetworkAccess::setGate(loopbackOnly);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Nuravo"));
    QApplication::setApplicationName(QStringLiteral("Nuravo"));
    // As the application does at start-up.
    FeatureTables::installAll();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Opens a screen of Nuravo by its id and saves a picture of it."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("list"), QStringLiteral("Print every screen id, one a line.")});
    parser.addOption({QStringLiteral("screen"), QStringLiteral("The screen to open."), QStringLiteral("id")});
    parser.addOption(
        {QStringLiteral("lang"), QStringLiteral("ar or en (default ar)."), QStringLiteral("lang")});
    parser.addOption(
        {QStringLiteral("theme"), QStringLiteral("light or dark (default light)."), QStringLiteral("theme")});
    parser.addOption(
        {QStringLiteral("size"), QStringLiteral("WxH (default 1440x900)."), QStringLiteral("size")});
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("The PNG file to write."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("all"),
                      QStringLiteral("Save every screen in both languages, both themes, 1440x900 and 420x860 "
                                     "(--lang, --theme, --size narrow it down)."),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("only"),
                      QStringLiteral("With --all: only these screens (ids separated by commas)."),
                      QStringLiteral("ids")});
    parser.addOption({QStringLiteral("probe-markup"),
                      QStringLiteral("Add markup to every free text the backend sends and fail when a screen "
                                     "renders it instead of showing it.")});
    parser.addOption(
        {QStringLiteral("check-language"),
         QStringLiteral("Fail when an interface text (not content such as the Quran, names or the "
                        "backend's texts) is in the other language, or mixes digit systems.")});
    parser.addOption({QStringLiteral("stay"),
                      QStringLiteral("After the picture, keep the window open for walking on from the screen "
                                     "(closing it ends the program).")});
    parser.process(app);
    const Checks checks{parser.isSet(QStringLiteral("probe-markup")),
                        parser.isSet(QStringLiteral("check-language"))};

    if (parser.isSet(QStringLiteral("list"))) {
        QTextStream outStream(stdout);
        for (const ScreenEntry &e : ScreenCatalogue::entries())
            outStream << e.id << '\n';
        return 0;
    }
    const QString lang = parser.value(QStringLiteral("lang"));
    const QString themeName = parser.value(QStringLiteral("theme"));
    if (!lang.isEmpty() && lang != QLatin1String("ar") && lang != QLatin1String("en")) {
        err() << "--lang must be ar or en" << Qt::endl;
        return 2;
    }
    if (!themeName.isEmpty() && themeName != QLatin1String("light") && themeName != QLatin1String("dark")) {
        err() << "--theme must be light or dark" << Qt::endl;
        return 2;
    }
    std::optional<QSize> size = QSize(1440, 900);
    if (parser.isSet(QStringLiteral("size")) && !(size = parseSize(parser.value(QStringLiteral("size"))))) {
        err() << "--size must be WxH" << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("all"))) {
        const QStringList langs =
            lang.isEmpty() ? QStringList{QStringLiteral("ar"), QStringLiteral("en")} : QStringList{lang};
        const QStringList themes = themeName.isEmpty()
                                       ? QStringList{QStringLiteral("light"), QStringLiteral("dark")}
                                       : QStringList{themeName};
        const QList<QSize> sizes = parser.isSet(QStringLiteral("size"))
                                       ? QList<QSize>{*size}
                                       : QList<QSize>{QSize(1440, 900), QSize(420, 860)};
        const QStringList only =
            parser.value(QStringLiteral("only")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        return runAll(parser.value(QStringLiteral("all")), langs, themes, sizes, checks, only);
    }
    if (!parser.isSet(QStringLiteral("screen")) || !parser.isSet(QStringLiteral("out"))) {
        parser.showHelp(2);
    }
    return runScreen(parser.value(QStringLiteral("screen")), lang.isEmpty() ? QStringLiteral("ar") : lang,
                     themeName == QLatin1String("dark"), *size, parser.value(QStringLiteral("out")), checks,
                     parser.isSet(QStringLiteral("stay")));
}
