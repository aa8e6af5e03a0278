#pragma once

#include <QObject>

// The tajweed colouring switch. The application owns it and provides it to
// the package; the package reads it from the first paint on, follows its
// changes and never stores it itself.
class TajweedSetting : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual bool tajweedEnabled() const = 0;

    // The setting the package follows (none: tajweed off); a running
    // QuranCtrl follows the new one at once.
    static void install(TajweedSetting *setting);
    static TajweedSetting *installed();

  signals:
    void tajweedChanged();
};
