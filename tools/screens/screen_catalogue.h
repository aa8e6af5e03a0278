#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class AuthService;
class NuravoApp;
class PreferenceStore;
class QWidget;
class TestBackend;

// What a screen's entry gets: the real root window (shown at the asked
// size), the loopback backend with its fixture data, the signed-in session.
struct ScreenEnv {
    NuravoApp *window = nullptr;
    TestBackend *backend = nullptr;
    AuthService *auth = nullptr;
    PreferenceStore *prefs = nullptr;
    QString lang; // "ar" or "en"
    bool dark = false;
    QSize size;
};

// One screen of the catalogue. The runner signs in with `role` ("" for
// signed out, else "user", "imam", "mini_admin" or "admin"), runs `prepare`
// before the window exists (stored settings, backend fixtures), then `open`,
// which reaches the screen as a user would and returns it; the picture is
// taken once `ready` answers true (its data loaded) and the window painted.
struct ScreenEntry {
    QString id;
    QString role;
    std::function<void(ScreenEnv &)> prepare;
    std::function<QWidget *(ScreenEnv &)> open;
    std::function<bool(ScreenEnv &, QWidget *)> ready;
};

namespace ScreenCatalogue {
void add(ScreenEntry entry);
const QList<ScreenEntry> &entries();
const ScreenEntry *find(const QString &id);
// Opens a registered screen by its key, as the catalogue menu does; answers
// the screen itself, inside the host that builds it again on a language change.
QWidget *openKey(ScreenEnv &env, const QString &key);
} // namespace ScreenCatalogue

// Registers entries from a file's static initialisation:
//   static ScreenRegistrar reg({{"my_screen", "user", {}, open, ready}});
struct ScreenRegistrar {
    explicit ScreenRegistrar(QList<ScreenEntry> list) {
        for (ScreenEntry &e : list)
            ScreenCatalogue::add(std::move(e));
    }
};
