#pragma once

#include "core/device/device_backend.h"

#include <QCoroTask>
#include <QList>
#include <QString>

struct GroupKhatma {
    int id = 0;
    QString dedicatee;
    int total = 30;
    int done = 0;
    int claimed = 0;
    bool completed = false;
};

struct GroupKhatmaPart {
    int juz = 0;
    bool claimed = false;
    bool done = false;
    bool mine = false;
};

struct GroupKhatmaDetail {
    QString dedicatee;
    bool completed = false;
    QList<GroupKhatmaPart> parts;
};

// Client of the collective khatmas: one reading of the whole Quran shared
// out by juz. Backend failures and replies of the wrong shape throw
// ApiException.
class GroupKhatmaService {
  public:
    // Defaults: the shared client, preference store and device identity.
    explicit GroupKhatmaService(ApiClient *client = nullptr, PreferenceStore *prefs = nullptr,
                                DeviceIdentity *device = nullptr);

    QCoro::Task<QList<GroupKhatma>> list();
    QCoro::Task<GroupKhatmaDetail> detail(int id);
    QCoro::Task<int> create(QString dedicatee);
    QCoro::Task<> claim(int id, int juz, bool shareName);
    // True when this juz finished the whole khatma.
    QCoro::Task<bool> markDone(int id, int juz);

  private:
    DeviceBackend m_backend;
};
