#pragma once

#include "core/prayer/mosques_service.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

// Mosques within 5 km, nearest first, and links into an outside map.
class MosquesScreen : public QWidget {
    Q_OBJECT
  public:
    explicit MosquesScreen(QWidget *parent = nullptr);

    // How nearby() is asked; tests point it at the loopback interpreters.
    static MosquesService::Options &serviceOptions();
    // The maps site's origin.
    static QString mapsHost();

    QCoro::Task<> load();
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error.value_or(QString()); }
    const QList<Mosque> &mosques() const { return m_mosques; }
    QUrl mapsSearchUrl() const;
    static QUrl mosqueUrl(const Mosque &m);

  signals:
    void loaded();

  private:
    void rebuild();
    void open(const QUrl &url);

    bool m_loading = true;
    std::optional<QString> m_error;
    QList<Mosque> m_mosques;
    std::optional<std::pair<double, double>> m_position;
    QVBoxLayout *m_body;
};
