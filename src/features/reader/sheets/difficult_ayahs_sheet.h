#pragma once

#include "core/memorization/difficult_ayahs_store.h"
#include "widgets/recording_sheet.h"

#include <functional>

class QLabel;
class RowView;
template <class T> class ItemListModel;

// The reader's review list of difficult ayahs: every entry in mushaf order
// with its due badge, review buttons and removal; a tap on an entry closes
// the sheet and jumps to the ayah.
class DifficultAyahsSheet : public RecordingSheet {
    Q_OBJECT
  public:
    // Moves the open mushaf to the entry; false when that failed.
    using Jump = std::function<bool(const DifficultAyah &)>;
    // The ayah's text as shown: the shipped plain spelling where the host has
    // it (entries stored by older builds hold a misspelled form); empty to
    // show the stored text.
    using ShownText = std::function<QString(const DifficultAyah &)>;

    DifficultAyahsSheet(QWidget *context, bool dark, DifficultAyahsStore *store, Jump jump,
                        std::function<qint64()> nowMs = {});

    void setShownText(ShownText shownText) { m_shownText = std::move(shownText); }

    const QList<DifficultAyah> &items() const { return _items; }
    bool isLoading() const { return _loading; }
    // The tiles of the entries in sight, in the list's order.
    QList<QWidget *> tiles() const;

    void _review(const DifficultAyah &entry, bool remembered);
    void _remove(const DifficultAyah &entry);
    void _jump(const DifficultAyah &entry);
    static QString _surahName(int surah);

  signals:
    void snack(const QString &text);

  private:
    void _load();
    void rebuild();
    QWidget *_tile(const DifficultAyah &entry);

    DifficultAyahsStore *m_store;
    Jump m_jump;
    ShownText m_shownText;
    std::function<qint64()> m_now;
    QList<DifficultAyah> _items;
    bool _loading = true;
    QWidget *m_list = nullptr; // the ring or the empty state
    // The entries' tiles, made for those in sight.
    ItemListModel<DifficultAyah> *m_model = nullptr;
    RowView *m_rows = nullptr;
};

// Opens the sheet over the context's window; completes when it closes.
// reopen: opens it afresh after a change of language or theme.
QCoro::Task<> showDifficultAyahsSheet(QWidget *context, bool isDark, DifficultAyahsSheet::Jump jump,
                                      DifficultAyahsStore *store = nullptr,
                                      DifficultAyahsSheet::ShownText shownText = {},
                                      std::function<void()> reopen = {});
