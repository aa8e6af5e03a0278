#pragma once

#include <QLocale>
#include <QWidget>
#include <functional>

class QStackedLayout;

// Asks an Arabic-speaking user whether to use the Arabic interface and
// picks English by itself for everybody else.
class LanguageGateScreen : public QWidget {
    Q_OBJECT
public:
    explicit LanguageGateScreen(QWidget *parent = nullptr);

    // The system's locale; replaceable in tests.
    static std::function<QLocale()> systemLocale;

    bool isReady() const { return m_ready; }
    void choose(const QString &code);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void decide();

    bool m_ready = false;
    bool m_chosen = false;
    QStackedLayout *m_stack;
};
