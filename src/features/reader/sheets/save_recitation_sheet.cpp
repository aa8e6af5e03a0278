#include "features/reader/sheets/save_recitation_sheet.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "audio/readers_constants.h"
#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/modal_overlay.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace SavedReciters {

QList<SavedReciter> table() {
    // Each reciter pairs its per-ayah row with its whole-surah row (-1: ayahs
    // only) in the recitation tables, so both follow the hosts file and the
    // audio source overrides.
    struct Pick {
        int ayahRow, surahRow;
    };
    static constexpr Pick kPicks[] = {{1, 0}, {6, 6}, {2, 4},  {0, 7},  {7, -1},
                                      {5, 8}, {3, 5}, {9, 18}, {10, 17}};
    QList<SavedReciter> rows;
    for (const Pick &pick : kPicks) {
        const ReaderInfo &ayah = ReadersConstants::ayahReader(pick.ayahRow);
        SavedReciter r{
            ayah.name,  ayah.readerNamePath, {}, {}, ayah.url, ReadersConstants::isRunningNumberRow(ayah),
            ayah.nameEn};
        if (pick.surahRow >= 0) {
            const ReaderInfo &surah = ReadersConstants::surahReader(pick.surahRow);
            r.surahBaseUrl = surah.url;
            r.surahPath = surah.readerNamePath;
        }
        rows << r;
    }
    return rows;
}

QList<int> available(const QList<SavedReciter> &table, bool wholeSurah) {
    QList<int> rows;
    for (int i = 0; i < table.size(); ++i)
        if (!wholeSurah || (!table[i].surahBaseUrl.isEmpty() && !table[i].surahPath.isEmpty()))
            rows << i;
    return rows;
}

} // namespace SavedReciters

SaveRecitationSheet::SaveRecitationSheet(QWidget *context, int surah, std::optional<int> ayah)
    : SaveRecitationSheet(context, surah, ayah, Deps{}) {}

SaveRecitationSheet::SaveRecitationSheet(QWidget *context, int surah, std::optional<int> ayah, Deps deps)
    : RecordingSheet(context), m_surah(surah), m_ayah(ayah), m_deps(std::move(deps)), _wholeSurah(!ayah),
      m_context(context) {
    setObjectName(QStringLiteral("saveRecitationSheet"));
    followInterfaceDirection();
    m_table = m_deps.reciters.isEmpty() ? SavedReciters::table() : m_deps.reciters;
    if (!m_deps.service) {
        m_ownService = std::make_unique<SavedReciterService>();
        m_deps.service = m_ownService.get();
    }
    const QColor fg = textColor();
    addTitle(Fa::Bookmark, l10n::tr("حفظ التلاوة", "Save recitation"));

    if (m_ayah) {
        auto *segments = new QHBoxLayout;
        segments->setSpacing(0);
        segments->setSpacing(8);
        m_thisAyah = new Chip(l10n::tr("هذه الآية", "This ayah"), 0);
        m_thisAyah->setObjectName(QStringLiteral("saveThisAyah"));
        m_whole = new Chip(l10n::tr("السورة كاملة", "Whole surah"), 0);
        m_whole->setObjectName(QStringLiteral("saveWholeSurah"));
        for (QPushButton *b : {m_thisAyah, m_whole}) {
            b->setCheckable(true);
            b->setMinimumHeight(38);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            segments->addWidget(b, 1);
        }
        connect(m_thisAyah, &QPushButton::clicked, this, [this] { setWholeSurah(false); });
        connect(m_whole, &QPushButton::clicked, this, [this] { setWholeSurah(true); });
        body()->addLayout(segments);
    }

    m_target = addLabel(QString(), Kit::TextStyle::Subtitle);
    m_target->setObjectName(QStringLiteral("saveTarget"));
    addLabel(l10n::tr("القارئ", "Reciter"), Kit::TextStyle::BodyStrong);
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("saveReciter"));
    m_picker->setMinimumHeight(38);
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_refreshing || i < 0)
            return;
        const QList<int> rows = offered();
        if (i < rows.size())
            m_reciterIndex = rows[i];
    });
    body()->addWidget(m_picker);

    m_saveButton = new SheetButton(l10n::tr("حفظ", "Save"), Fa::Download);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    body()->addWidget(m_saveButton);
    QLabel *note = addLabel(l10n::tr("يُحفظ في «المحفوظات» مع كل المزايا: مشاركة، فيديو، تحكّم بالسرعة.",
                                     "Saved under “Saved” with all features: share, video, speed control."),
                            Kit::TextStyle::Small, Kit::Role::Muted);
    refresh();
    setProperty("ready", true);
}

QList<int> SaveRecitationSheet::offered() const {
    return SavedReciters::available(m_table, _wholeSurah);
}

QString SaveRecitationSheet::_surahName() const {
    if (m_surah < 1 || m_surah > 114)
        return QStringLiteral("سورة ") + l10n::number(m_surah);
    return surahTable[m_surah - 1].arabicName.toString();
}

QString SaveRecitationSheet::targetLine() const {
    // The saved file keeps the Arabic name; the line names the surah in the interface language.
    const bool known = m_surah >= 1 && m_surah <= 114;
    const QString en = known ? surahTable[m_surah - 1].englishName.toString() : l10n::number(m_surah);
    if (_wholeSurah || !m_ayah)
        return l10n::tr(QStringLiteral("سورة ") + _surahName(), QStringLiteral("Surah ") + en);
    return l10n::tr(_surahName() + QStringLiteral(" • آية ") + l10n::number(*m_ayah),
                    en + QStringLiteral(" • Ayah ") + l10n::number(*m_ayah));
}

void SaveRecitationSheet::setWholeSurah(bool whole) {
    if (!m_ayah || m_busy)
        return;
    _wholeSurah = whole;
    refresh();
}

void SaveRecitationSheet::setReciterIndex(int row) {
    m_reciterIndex = row;
    refresh();
}

void SaveRecitationSheet::refresh() {
    m_refreshing = true;
    const QList<int> rows = offered();
    if (!rows.contains(m_reciterIndex) && !rows.isEmpty())
        m_reciterIndex = rows.first();
    m_picker->clear();
    for (int r : rows)
        m_picker->addItem(m_table[r].nameEn.isEmpty() ? m_table[r].name
                                                      : l10n::tr(m_table[r].name, m_table[r].nameEn));
    m_picker->setCurrentIndex(int(rows.indexOf(m_reciterIndex)));
    m_picker->setEnabled(!m_busy);
    if (m_thisAyah) {
        m_thisAyah->setChecked(!_wholeSurah);
        m_whole->setChecked(_wholeSurah);
        m_thisAyah->setEnabled(!m_busy);
        m_whole->setEnabled(!m_busy);
    }
    m_target->setText(targetLine());
    m_saveButton->setContent(m_busy ? l10n::tr("جارٍ التحميل…", "Downloading…") : l10n::tr("حفظ", "Save"),
                             Fa::Download);
    m_saveButton->setBusy(m_busy);
    m_saveButton->setEnabled(!m_busy);
    m_refreshing = false;
}

QCoro::Task<> SaveRecitationSheet::_save() {
    if (m_busy || m_reciterIndex < 0 || m_reciterIndex >= m_table.size())
        co_return;
    m_busy = true;
    refresh();
    // The screen below shows the outcome, also once the sheet has gone.
    QPointer<QWidget> host = m_context;
    const QString success =
        l10n::tr("تم الحفظ في «المحفوظات» داخل تسجيلاتي.", "Saved to “Saved” in My Recordings.");
    const QString failure = l10n::tr("تعذّر التحميل. تأكّد من اتصال الإنترنت وحاول مجددًا.",
                                     "Download failed. Check your internet and try again.");
    QPointer<SaveRecitationSheet> self(this);
    const SavedReciter reciter = m_table[m_reciterIndex];
    SavedReciterService *service = m_deps.service;
    std::optional<Recording> saved;
    if (_wholeSurah)
        saved = co_await service->saveSurah(reciter, m_surah, _surahName());
    else
        saved = co_await service->saveAyah(reciter, m_surah, *m_ayah, _surahName());
    if (!self || isClosed())
        co_return;
    m_busy = false;
    const QString message = saved ? success : failure;
    emit finished(message);
    dismiss();
    if (host)
        showSnackBar(host, message);
}

QCoro::Task<> showSaveRecitationSheet(QWidget *context, int surah, std::optional<int> ayah) {
    auto *sheet = new SaveRecitationSheet(context, surah, ayah);
    co_await sheet->exec();
}
