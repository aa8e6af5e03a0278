#pragma once

#include "core/audio/saved_reciter_service.h"
#include "widgets/recording_sheet.h"

#include <QPointer>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

// The reciters whose audio can be saved, in their fixed order, with the
// folders and hosts of the recitation tables.
namespace SavedReciters {
QList<SavedReciter> table();
// The rows offered: every row for one ayah, only those with a whole-surah
// source for a whole surah.
QList<int> available(const QList<SavedReciter> &table, bool wholeSurah);
} // namespace SavedReciters

// Downloads one ayah or a whole surah by a chosen reciter into the user's
// saved recitations.
class SaveRecitationSheet : public RecordingSheet {
    Q_OBJECT
  public:
    struct Deps {
        SavedReciterService *service = nullptr; // a default service when unset
        QList<SavedReciter> reciters;           // the table when empty
    };

    SaveRecitationSheet(QWidget *context, int surah, std::optional<int> ayah);
    SaveRecitationSheet(QWidget *context, int surah, std::optional<int> ayah, Deps deps);

    bool wholeSurah() const { return _wholeSurah; }
    bool busy() const { return m_busy; }
    int reciterIndex() const { return m_reciterIndex; }
    QList<int> offered() const;
    QString targetLine() const;
    QString _surahName() const;

    void setWholeSurah(bool whole);
    void setReciterIndex(int row);
    QCoro::Task<> _save();

  signals:
    // A message for the screen below (also after the sheet closed).
    void finished(const QString &message);

  private:
    void refresh();

    int m_surah;
    std::optional<int> m_ayah;
    Deps m_deps;
    std::unique_ptr<SavedReciterService> m_ownService;
    QList<SavedReciter> m_table;
    int m_reciterIndex = 0;
    bool m_busy = false;
    bool _wholeSurah;
    QPointer<QWidget> m_context;
    QPushButton *m_thisAyah = nullptr;
    QPushButton *m_whole = nullptr;
    class QLabel *m_target = nullptr;
    QComboBox *m_picker = nullptr;
    class SheetButton *m_saveButton = nullptr;
    bool m_refreshing = false;
};

QCoro::Task<> showSaveRecitationSheet(QWidget *context, int surah, std::optional<int> ayah = std::nullopt);
