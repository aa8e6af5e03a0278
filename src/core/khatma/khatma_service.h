#pragma once

#include "core/device/device_backend.h"
#include "core/reading/khatma_completion.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ApiClient;
class DeviceIdentity;
class PreferenceStore;

struct KhatmaEntry {
    std::optional<QString> name;
    std::optional<QString> country;
    int khatmaNo = 1;
};

struct KhatmaWall {
    QList<KhatmaEntry> entries;
    int total = 0;
};

struct KhatmaDaily {
    int id = 0;
    QString name;
    int ameenCount = 0;
};

// Client of the backend's khatma completions: record one, read the wall,
// read the day's completer and say "ameen". Made per use around a client;
// backend failures and replies of the wrong shape throw ApiException.
class KhatmaService : public KhatmaCompletionSender {
  public:
    // Defaults: the shared client, preference store and device identity.
    explicit KhatmaService(ApiClient *client = nullptr, PreferenceStore *prefs = nullptr,
                           DeviceIdentity *device = nullptr);

    QCoro::Task<bool> recordCompletion(int khatmaNo, std::optional<QString> name,
                                       std::optional<QString> country) override;
    QCoro::Task<KhatmaWall> fetchWall();
    QCoro::Task<std::optional<KhatmaDaily>> fetchDaily();
    QCoro::Task<KhatmaDaily> ameen(int id);
    void dispose();

  private:
    DeviceBackend m_backend;
};

// Checks the day's completer once at start-up and shows one notification
// when it differs from the one last seen; silent on the first run.
class KhatmaNotifier {
  public:
    // Answers the error when the desktop did not show it, empty when it did.
    using Show = std::function<QCoro::Task<QString>(int id, const QString &title, const QString &body)>;

    KhatmaNotifier(Show show, ApiClient *client = nullptr, PreferenceStore *prefs = nullptr,
                   DeviceIdentity *device = nullptr);
    QCoro::Task<> checkOnOpen();

  private:
    Show m_show;
    KhatmaService m_service;
    PreferenceStore *m_prefs;
};
