#pragma once

#include "core/devotions/ibadah_journal.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class PreferenceStore;

// The day strip: 14 cells, oldest first in reading order.
class IbadahStrip : public QWidget {
    Q_OBJECT
  public:
    explicit IbadahStrip(QWidget *parent = nullptr);
    void setFractions(const QList<double> &f);
    QList<double> fractions() const { return m_f; }

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    QList<double> m_f;
};

// The daily checklist of the five prayers, the Quran portion and the adhkar.
class IbadahJournalScreen : public QWidget {
    Q_OBJECT
  public:
    explicit IbadahJournalScreen(PreferenceStore *prefs = nullptr, QWidget *parent = nullptr);
    const IbadahSummary &summary() const { return m_summary; }
    QList<QCheckBox *> boxes() const { return m_boxes; }
    QLabel *streakLabel() const { return m_streak; }
    QLabel *doneLabel() const { return m_done; }
    QWidget *hintCard() const { return m_hint; }
    QLabel *hintLabel() const { return m_hintText; }
    IbadahStrip *strip() const { return m_strip; }
    void reload();

  private:
    void toggle(const QString &id);
    PreferenceStore &m_prefs;
    IbadahSummary m_summary;
    QLabel *m_streak;
    QLabel *m_done;
    IbadahStrip *m_strip;
    QWidget *m_hint;
    QLabel *m_hintText;
    QList<QCheckBox *> m_boxes;
};
