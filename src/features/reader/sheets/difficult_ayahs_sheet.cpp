#include "difficult_ayahs_sheet.h"

#include "app_scope.h"
#include "busy_indicator.h"
#include "kit_style.h"
#include "l10n.h"
#include "layout_clear.h"
#include "modal_overlay.h"
#include "recordings_common.h"
#include "shell_style.h"
#include "surah_table.h"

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
constexpr char16_t kBookmark = 0xf02e;
constexpr char16_t kBookmarkEmpty = 0xf097;
constexpr char16_t kTrash = 0xf1f8;
constexpr char16_t kRefresh = 0xf021;
constexpr char16_t kCheck = 0xf00c;
const QColor kError{0xB3, 0x26, 0x1E};

// A tile that reports a click anywhere but on its buttons.
class Tile : public QWidget {
  public:
    std::function<void()> onClick;
    using QWidget::QWidget;

  protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
            onClick();
    }
};
} // namespace

DifficultAyahsSheet::DifficultAyahsSheet(QWidget *context, bool dark, DifficultAyahsStore *store, Jump jump,
                                         std::function<qint64()> nowMs)
    : RecordingSheet(context, dark), m_store(store), m_jump(std::move(jump)), m_now(std::move(nowMs)) {
    setObjectName(QStringLiteral("difficultAyahsSheet"));
    if (!m_now)
        m_now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    const QColor fg = textColor();
    auto *title = addTitle(kBookmark, l10n::tr("آياتي الصعبة", "My Difficult Ayahs"));
    Q_UNUSED(title);
    QLabel *hint = addLabel(
        l10n::tr("اضغط الآية للانتقال إليها للمراجعة", "Tap an ayah to jump to it for review"), 13, 500);
    QColor soft = fg;
    soft.setAlphaF(0.7);
    hint->setStyleSheet(fontCss(this, 13, 500) + QStringLiteral("color:%1;").arg(ShellStyle::css(soft)));
    m_list = new QWidget;
    auto *column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    body()->addWidget(m_list);
    rebuild();
    // Read after the first frame, as the list is read on first use.
    QTimer::singleShot(0, this, [this] { _load(); });
}

QString DifficultAyahsSheet::_surahName(int surah) {
    if (surah < 1 || surah > 114)
        return l10n::tr(QStringLiteral("سورة %1").arg(surah), QStringLiteral("Surah %1").arg(surah));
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
    m_tiles.clear();
    const QColor fg = textColor();
    if (_loading) {
        column->addWidget(BusyIndicator::toned(Kit::Role::BrandGold, 28), 0, Qt::AlignHCenter);
        return;
    }
    if (_items.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("difficultEmpty"));
        auto *v = new QVBoxLayout(empty);
        v->setContentsMargins(12, 24, 12, 24);
        QColor soft = fg;
        soft.setAlphaF(0.55);
        v->addWidget(Fa::label(kBookmarkEmpty, soft, 40), 0, Qt::AlignHCenter);
        auto *text = new QLabel(l10n::tr(
            "لم تُضِف أي آية صعبة بعد. اختر آية في المصحف ثم وسِمها من أدوات القارئ.",
            "No difficult ayahs yet. Select an ayah in the mushaf, then mark it from Reader Tools."));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(fontCss(this, 14, 500) + QStringLiteral("color:%1;").arg(ShellStyle::css(soft)));
        v->addWidget(text);
        column->addWidget(empty);
        return;
    }
    for (const DifficultAyah &entry : _items) {
        QWidget *tile = _tile(entry);
        column->addWidget(tile);
        m_tiles << tile;
    }
}

QWidget *DifficultAyahsSheet::_tile(const DifficultAyah &entry) {
    const bool dark = isDarkSheet();
    const QColor fg = textColor();
    auto *tile = new Tile;
    tile->setObjectName(QStringLiteral("difficultTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(QStringLiteral("#difficultTile{background:%1;border-radius:14px;}")
                            .arg(ShellStyle::css(QColor(0x5B, 0x2E, 0x9D, dark ? 70 : 22))));
    QPointer<DifficultAyahsSheet> self(this);
    tile->onClick = [self, entry] {
        if (self)
            self->_jump(entry);
    };
    auto *v = new QVBoxLayout(tile);
    v->setContentsMargins(14, 10, 14, 10);
    v->setSpacing(6);

    auto *top = new QHBoxLayout;
    auto *label =
        new QLabel(l10n::tr(QStringLiteral("%1 · آية %2").arg(_surahName(entry.surah)).arg(entry.ayah),
                            QStringLiteral("%1 · Ayah %2").arg(_surahName(entry.surah)).arg(entry.ayah)));
    label->setObjectName(QStringLiteral("difficultLabel"));
    label->setStyleSheet(fontCss(this, 12.5, 600) + QStringLiteral("color:%1;").arg(fg.name()));
    top->addWidget(label, 1);
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("difficultRemove"));
    remove->setIcon(Fa::icon(kTrash, kError, 16));
    remove->setToolTip(l10n::tr("إزالة", "Remove"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    QObject::connect(remove, &QToolButton::clicked, this, [self, entry] {
        if (self)
            self->_remove(entry);
    });
    top->addWidget(remove);
    v->addLayout(top);

    const QString plain = m_shownText ? m_shownText(entry).trimmed() : QString();
    const QString text = plain.isEmpty() ? entry.text.trimmed() : plain;
    if (!text.isEmpty()) {
        auto *ayah = new QLabel;
        ayah->setObjectName(QStringLiteral("difficultText"));
        ayah->setWordWrap(true);
        ayah->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        QFont font = ayah->font();
        font.setPixelSize(19);
        ayah->setFont(font);
        ayah->setStyleSheet(QStringLiteral("color:%1;").arg(fg.name()));
        // At most three lines, the last one ending in an ellipsis.
        const QFontMetrics fm(font);
        const int width = std::max(200, std::min(parentWidget() ? parentWidget()->width() : 420, 720) - 90);
        const auto lines = [&](const QString &t) {
            return fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, t).height() /
                   fm.lineSpacing();
        };
        QString shown = text;
        if (lines(shown) > 3) {
            QStringList words = text.split(u' ', Qt::SkipEmptyParts);
            while (words.size() > 1 && lines(words.join(u' ') + QStringLiteral(" …")) > 3)
                words.removeLast();
            shown = words.join(u' ') + QStringLiteral(" …");
        }
        ayah->setText(shown);
        v->addWidget(ayah);
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    if (entry.isDue(m_now())) {
        auto *badge = new QLabel(l10n::tr("للمراجعة", "Due"));
        badge->setObjectName(QStringLiteral("difficultDue"));
        badge->setStyleSheet(
            fontCss(this, 11.5, 700) +
            QStringLiteral("color:#3C1E66;background:#CDAD80;border-radius:9px;padding:2px 10px;"));
        row->addWidget(badge);
    }
    row->addStretch();
    auto *forgot = new QPushButton(l10n::tr("نسيت", "Forgot"));
    forgot->setObjectName(QStringLiteral("difficultForgot"));
    forgot->setIcon(Fa::icon(kRefresh, kError, 13));
    forgot->setCursor(Qt::PointingHandCursor);
    forgot->setStyleSheet(
        QStringLiteral("QPushButton{%1color:%2;border:none;background:transparent;padding:4px 8px;}")
            .arg(fontCss(this, 13, 600), kError.name()));
    auto *gotIt = new QPushButton(l10n::tr("تذكّرت", "Got it"));
    gotIt->setObjectName(QStringLiteral("difficultGotIt"));
    gotIt->setIcon(Fa::icon(kCheck, dark ? QColor(Qt::white) : QColor(0x3C, 0x1E, 0x66), 13));
    gotIt->setCursor(Qt::PointingHandCursor);
    gotIt->setStyleSheet(
        QStringLiteral(
            "QPushButton{%1color:%2;border:none;border-radius:12px;background:%3;padding:5px 12px;}")
            .arg(fontCss(this, 13, 600), dark ? QStringLiteral("white") : QStringLiteral("#3C1E66"),
                 ShellStyle::css(QColor(0x5B, 0x2E, 0x9D, dark ? 140 : 45))));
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
                                      DifficultAyahsStore *store, DifficultAyahsSheet::ShownText shownText) {
    auto *sheet = new DifficultAyahsSheet(context, isDark, store, std::move(jump));
    sheet->setShownText(std::move(shownText));
    co_await sheet->exec();
}
