#pragma once

#include "core/device/device_backend.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

struct Circle {
    int id = 0;
    QString name;
    QString code;
    int members = 0;
};

struct CircleMember {
    std::optional<QString> name; // none when blank
    int pages = 0;
    bool mine = false;
};

struct CircleBoard {
    QList<CircleMember> members;
};

struct CreatedCircle {
    QString code;
    int id = 0;
};

// Client of the memorisation circles: groups that compare how many pages
// each member has memorised, joined by a code. Backend failures and replies
// of the wrong shape throw ApiException.
class CircleService {
  public:
    // Defaults: the shared client, preference store and device identity.
    explicit CircleService(ApiClient *client = nullptr, PreferenceStore *prefs = nullptr,
                           DeviceIdentity *device = nullptr);

    QCoro::Task<QList<Circle>> mine();
    QCoro::Task<CircleBoard> leaderboard(int id);
    QCoro::Task<CreatedCircle> create(QString name);
    QCoro::Task<int> join(QString code);
    QCoro::Task<> updateProgress(int id, int pages);

  private:
    // Posts the device with key: value (trimmed) to path; answers the reply.
    QCoro::Task<QJsonObject> enter(QString path, const char *key, QString value);

    DeviceBackend m_backend;
};
