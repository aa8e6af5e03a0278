#include "features/reader/sheets/difficult_ayahs_sheet.h"

#include "widgets/action_button.h"
#include "widgets/card.h"
#include "widgets/elided_label.h"
#include "widgets/kit_fonts.h"
#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/layout_clear.h"
#include "widgets/list_models.h"
#include "widgets/modal_overlay.h"
#include "widgets/row_view.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A tile that reports a click anywhere but on its buttons.
} // namespace

DifficultAyahsSheet::DifficultAyahsSheet(QWidget *context, bool dark, DifficultAyahsStore *store, Jump jump,
                                         std::function<qint64()> nowMs)
    : RecordingSheet(context, dark), m_store(store), m_jump(std::move(jump)), m_now(std::move(nowMs)) {
    setObjectName(QStringLiteral("difficultAyahsSheet"));
    followInterfaceDirection();
    if (!m_now)
        m_now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    addTitle(Fa::Bookmark, l10n::tr("آياتي الصعبة", "My Difficult Ayahs"));
    QLabel *hint =
        addLabel(l10n::tr("اضغط الآية للانتقال إليها للمراجعة", "Tap an ayah to jump to it for review"),
                 Kit::TextStyle::Small, Kit::Role::Muted);
    m_list = new QWidget;
    auto *column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    body()->addWidget(m_list);
    m_model = new ItemListModel<DifficultAyah>({}, this);
    m_rows = new RowView;
    m_rows->setObjectName(QStringLiteral("difficultList"));
    m_rows->setColumnMargins(QMargins(0, 4, 0, 0));
    m_rows->setSpacing(10);
    m_rows->setMaker([this](int row) { return _tile(m_model->at(row)); });
    m_rows->setModel(m_model);
    m_rows->hide();
    body()->addWidget(m_rows, 1);
    rebuild();
    // Read after the first frame, as the list is read on first use.
    QTimer::singleShot(0, this, [this] { _load(); });
}

QString DifficultAyahsSheet::_surahName(int surah) {
    if (surah < 1 || surah > 114)
        return l10n::tr(QStringLiteral("سورة %1"), QStringLiteral("Surah %1")).arg(l10n::number(surah));
    const SurahInfo &info = surahTable[surah - 1];
    return l10n::tr(info.arabicName.toString(), info.englishName.toString());
}

void DifficultAyahsSheet::_load() {
    if (isClosed())
        return;
    DifficultAyahsStore &store = m_store ? *m_store : DifficultAyahsStore::instance();
    _items = store.all();
    _loading = false;
    rebuild();
    setProperty("ready", true);
}

void DifficultAyahsSheet::_review(const DifficultAyah &entry, bool remembered) {
    DifficultAyahsStore &store = m_store ? *m_store : DifficultAyahsStore::instance();
    store.recordReview(entry.uq, remembered);
    _load();
    if (isClosed())
        return;
    const QString text =
        remembered ? l10n::tr("أحسنت! موعد المراجعة القادم بعد أيام.", "Great! Scheduled for a later review.")
                   : l10n::tr("لا بأس، ستعود غداً للمراجعة.", "No worries — it'll return tomorrow.");
    emit snack(text);
    showSnackBar(this, text, 2000);
}

void DifficultAyahsSheet::_remove(const DifficultAyah &entry) {
    DifficultAyahsStore &store = m_store ? *m_store : DifficultAyahsStore::instance();
    store.remove(entry.uq);
    _load();
}

void DifficultAyahsSheet::_jump(const DifficultAyah &entry) {
    Jump jump = m_jump;
    dismiss();
    if (jump)
        jump(entry);
}

void DifficultAyahsSheet::rebuild() {
    auto *column = static_cast<QVBoxLayout *>(m_list->layout());
    LayoutUtil::clear(column);
    // A review or a removal touches its tile only.
    m_model->setItems(_loading ? QList<DifficultAyah>() : _items);
    const bool listed = !_loading && !_items.isEmpty();
    m_list->setVisible(!listed);
    m_rows->setVisible(listed);
    if (listed) {
        // The list scrolls itself in a sheet of a fixed height.
        setFillHeight(0.85);
        return;
    }
    if (_loading) {
        column->addWidget(BusyIndicator::toned(Kit::Role::BrandGold, 28), 0, Qt::AlignHCenter);
        return;
    }
    if (_items.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("difficultEmpty"));
        auto *v = new QVBoxLayout(empty);
        v->setContentsMargins(12, 24, 12, 24);
        v->addWidget(new GlyphLabel(Fa::BookmarkOutline, Kit::Role::Muted, 40), 0, Qt::AlignHCenter);
        QLabel *text = Kit::textLabel(
            l10n::tr("لم تُضِف أي آية صعبة بعد. اختر آية في المصحف ثم وسِمها من أدوات القارئ.",
                     "No difficult ayahs yet. Select an ayah in the mushaf, then mark it from Reader Tools."),
            Kit::TextStyle::Body, Kit::Role::Muted);
        text->setAlignment(Qt::AlignCenter);
        v->addWidget(text);
        column->addWidget(empty);
        return;
    }
}

QList<QWidget *> DifficultAyahsSheet::tiles() const {
    return m_rows->rowWidgets();
}

QWidget *DifficultAyahsSheet::_tile(const DifficultAyah &entry) {
    auto *tile = new Card;
    tile->setObjectName(QStringLiteral("difficultTile"));
    tile->setTint(Kit::color(Kit::Role::Primary, panel()));
    tile->setRadius(14);
    tile->setTappable(true);
    QPointer<DifficultAyahsSheet> self(this);
    connect(tile, &Card::clicked, this, [self, entry] {
        if (self)
            self->_jump(entry);
    });
    auto *v = new QVBoxLayout(tile);
    v->setContentsMargins(14, 10, 14, 10);
    v->setSpacing(6);

    auto *top = new QHBoxLayout;
    auto *label = new QLabel(
        l10n::tr(QStringLiteral("%1 · آية %2").arg(_surahName(entry.surah), l10n::number(entry.ayah)),
                 QStringLiteral("%1 · Ayah %2").arg(_surahName(entry.surah), l10n::number(entry.ayah))));
    label->setObjectName(QStringLiteral("difficultLabel"));
    Kit::setTextStyle(label, Kit::TextStyle::BodyStrong);
    Kit::setTone(label, Kit::Role::OnSurface);
    top->addWidget(label, 1);
    auto *remove = new IconButton(Fa::Trash, Kit::Role::Error, nullptr, 16);
    remove->setObjectName(QStringLiteral("difficultRemove"));
    remove->setToolTip(l10n::tr("إزالة", "Remove"));
    QObject::connect(remove, &QPushButton::clicked, this, [self, entry] {
        if (self)
            self->_remove(entry);
    });
    top->addWidget(remove);
    v->addLayout(top);

    const QString plain = m_shownText ? m_shownText(entry).trimmed() : QString();
    const QString text = plain.isEmpty() ? entry.text.trimmed() : plain;
    if (!text.isEmpty()) {
        auto *ayah = new ElidedLabel;
        ayah->setObjectName(QStringLiteral("difficultText"));
        ayah->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        ayah->setFont(KitFonts::quran(19, QFont::Normal, this));
        Kit::setTone(ayah, Kit::Role::OnSurface);
        ayah->setMaxLines(3);
        ayah->setFullText(text);
        v->addWidget(ayah);
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    if (entry.isDue(m_now())) {
        auto *badge = new QLabel(l10n::tr("للمراجعة", "Due"));
        badge->setObjectName(QStringLiteral("difficultDue"));
        Kit::setBadge(badge, Kit::Role::BrandGold, true);
        row->addWidget(badge);
    }
    row->addStretch();
    auto *forgot = new ActionButton(l10n::tr("نسيت", "Forgot"), Fa::Refresh, ActionButton::Variant::Text);
    forgot->setObjectName(QStringLiteral("difficultForgot"));
    forgot->setCompact(true);
    forgot->setTone(Kit::Role::Error);
    auto *gotIt = new ActionButton(l10n::tr("تذكّرت", "Got it"), Fa::Check, ActionButton::Variant::Tonal);
    gotIt->setObjectName(QStringLiteral("difficultGotIt"));
    gotIt->setCompact(true);
    QObject::connect(forgot, &QPushButton::clicked, this, [self, entry] {
        if (self)
            self->_review(entry, false);
    });
    QObject::connect(gotIt, &QPushButton::clicked, this, [self, entry] {
        if (self)
            self->_review(entry, true);
    });
    row->addWidget(forgot);
    row->addWidget(gotIt);
    v->addLayout(row);
    return tile;
}

QCoro::Task<> showDifficultAyahsSheet(QWidget *context, bool isDark, DifficultAyahsSheet::Jump jump,
                                      DifficultAyahsStore *store, DifficultAyahsSheet::ShownText shownText,
                                      std::function<void()> reopen) {
    auto *sheet = new DifficultAyahsSheet(context, isDark, store, std::move(jump));
    sheet->setShownText(std::move(shownText));
    if (reopen)
        sheet->setReopen(std::move(reopen));
    co_await sheet->exec();
}
