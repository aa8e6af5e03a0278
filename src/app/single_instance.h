#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// One running copy per user and data folder, so two processes never write
// one store. The first start holds a lock file and listens on a local
// socket in the user's private runtime folder; a later start asks it to
// show its window and ends. A lock left by a copy that crashed is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // An empty key: one made from the user and the application's data folder.
    // An empty folder: the user's runtime folder.
    explicit SingleInstance(QString key = {}, QString folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process runs the application; false when another copy
    // does (it has been asked to show itself).
    bool claim();

    QString serverName() const;
    static QString defaultKey();

  signals:
    // A later start asked this copy to show its window.
    void activationRequested();

  private:
    bool handOver();
    void onConnection();

    QString m_key;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
