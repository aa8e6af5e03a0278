#pragma once

#include <QString>
#include <optional>

class PreferenceStore;

// Gives every installation a stable UUID (v4, made once and kept under
// "device_id") and the platform label that backend requests carry.
class DeviceIdentity {
  public:
    explicit DeviceIdentity(PreferenceStore *store = nullptr) : m_store(store) {}
    static DeviceIdentity &instance();

    // Reads or makes the id, drops legacy keys and sets the label. Never
    // throws: failures go to the crash sink and a run-only id is used.
    void load();

    std::optional<QString> deviceId() const { return m_deviceId; }
    QString deviceLabel() const { return m_deviceLabel; }
    static QString platformLabel();

    // Empties the store ("Delete my data", a deleted account) but keeps the
    // installation's id: a new id would orphan what the backend still links
    // to this installation. False when the store refused.
    static bool clearKeepingId(PreferenceStore &store);

  private:
    PreferenceStore &store() const;
    PreferenceStore *m_store;
    std::optional<QString> m_deviceId;
    QString m_deviceLabel;
};
