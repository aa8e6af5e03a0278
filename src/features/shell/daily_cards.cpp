#include "daily_cards.h"

#include "api_exception.h"
#include "app_scope.h"
#include "daily_items.h"
#include "dua_service.h"
#include "feature_screens.h"
#include "janazah_service.h"
#include "khatma_service.h"
#include "l10n.h"
#include "shell_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ShellStyle;

namespace {
Q_LOGGING_CATEGORY(lcCards, "nuravo.home.cards")

// A click on the card outside its pill.
class ClickFilter : public QObject {
  public:
    ClickFilter(QObject *parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
            m_fn();
        return false;
    }

  private:
    std::function<void()> m_fn;
};
} // namespace

DailyCard::DailyCard(Kind kind, QWidget *parent, PreferenceStore *prefs)
    : QWidget(parent), m_kind(kind), m_prefs(prefs) {
    setObjectName(kind == Dua           ? QStringLiteral("duaOfDayCard")
                  : kind == Remembrance ? QStringLiteral("remembranceCard")
                                        : QStringLiteral("khatmaPrayerCard"));
    build();
    hide(); // no room until there is an item
    // The stored copy and the network load run side by side.
    loadCache();
    loadNetwork();
}

DailyItems DailyCard::items() const {
    return DailyItems(m_kind == Dua           ? DailyItems::Kind::Dua
                      : m_kind == Remembrance ? DailyItems::Kind::Remembrance
                                              : DailyItems::Kind::Khatma,
                      m_prefs);
}

QString DailyCard::ameenKey(qint64 id) const {
    return items().ameenKey(id);
}

void DailyCard::loadCache() {
    if (m_id)
        return;
    if (const std::optional<DailyItems::Item> item = items().cached())
        show(item->id, item->text, item->author.value_or(QString()), item->ameen);
}

QCoro::Task<> DailyCard::loadNetwork() {
    QPointer<DailyCard> self(this);
    const Kind kind = m_kind;
    try {
        if (kind == Dua) {
            DuaService service;
            auto request = service.fetchDaily();
            const std::optional<::Dua> dua = co_await std::move(request);
            if (dua && self) {
                const qint64 count =
                    self->items().remember({dua->id, dua->body, dua->authorName, dua->ameenCount});
                self->show(dua->id, dua->body, dua->authorName.value_or(QString()), count);
            }
        } else {
            std::optional<std::pair<qint64, QString>> item;
            qint64 serverCount = 0;
            if (kind == Remembrance) {
                JanazahService service;
                auto request = service.fetchDaily();
                const auto daily = co_await std::move(request);
                if (daily) {
                    item = std::make_pair(daily->id, daily->name);
                    serverCount = daily->ameenCount;
                }
            } else {
                KhatmaService service;
                auto request = service.fetchDaily();
                const auto daily = co_await std::move(request);
                if (daily) {
                    item = std::make_pair(qint64(daily->id), daily->name);
                    serverCount = daily->ameenCount;
                }
            }
            if (item && self) {
                const qint64 count = self->items().remember({item->first, item->second, {}, serverCount});
                self->show(item->first, item->second, {}, count);
            }
        }
    } catch (const ApiException &e) {
        qCDebug(lcCards).noquote() << "[home] daily item load failed:" << e.message;
    } catch (const std::exception &e) {
        qCDebug(lcCards) << "[home] daily item load failed:" << e.what();
    }
    if (self) {
        self->m_networkDone = true;
        emit self->networkFinished();
    }
}

QCoro::Task<> DailyCard::sendAmeen() {
    if (!m_id || m_sending)
        co_return;
    QPointer<DailyCard> self(this);
    const qint64 id = *m_id;
    const Kind kind = m_kind;
    m_sending = true;
    m_count += 1;
    items().setAmeenCount(id, m_count);
    refresh();
    try {
        qint64 server = 0;
        if (kind == Dua) {
            DuaService service;
            auto request = service.ameen(id);
            server = (co_await std::move(request)).ameenCount;
        } else if (kind == Remembrance) {
            JanazahService service;
            auto request = service.ameen(id);
            server = (co_await std::move(request)).ameenCount;
        } else {
            KhatmaService service;
            auto request = service.ameen(int(id));
            server = (co_await std::move(request)).ameenCount;
        }
        if (!self)
            co_return;
        self->m_count = std::max(self->m_count, server);
        self->items().setAmeenCount(id, self->m_count);
    } catch (const ApiException &e) {
        qCDebug(lcCards).noquote() << "[home] ameen failed:" << e.message;
    } catch (const std::exception &e) {
        qCDebug(lcCards) << "[home] ameen failed:" << e.what();
    }
    if (!self)
        co_return;
    self->m_sending = false;
    self->refresh();
    emit self->ameenFinished();
}

void DailyCard::show(qint64 id, const QString &text, const QString &author, qint64 count) {
    m_id = id;
    m_text = text;
    m_author = author;
    m_count = count;
    refresh();
    setVisible(!m_text.isEmpty());
    emit itemChanged();
}

void DailyCard::build() {
    const ColorScheme &s = theme(this).scheme;
    const bool ar = l10n::isArabic();
    setLayoutDirection(ar ? Qt::RightToLeft : Qt::LeftToRight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("dailyCardBody"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(m_card);

    m_ameen = new QPushButton(m_card);
    m_ameen->setObjectName(QStringLiteral("ameenPill"));
    m_ameen->setCursor(Qt::PointingHandCursor);
    m_ameen->setText(l10n::tr(QStringLiteral("آمين"), QStringLiteral("Ameen")));
    m_ameen->setIcon(Fa::icon(Fa::Hand, QColor::fromRgba(kGold), 16));
    m_ameen->setStyleSheet(
        QStringLiteral("QPushButton#ameenPill{background:%1;color:%2;border:none;border-radius:16px;"
                       "padding:7px 14px;%3}QPushButton#ameenPill:disabled{color:%4;}")
            .arg(css(argb(kGold, 0.14)), QColor::fromRgba(kGold).darker(s.dark ? 100 : 135).name(),
                 fontCss(this, 14, 800), css(argb(kGold, 0.55))));
    connect(m_ameen, &QPushButton::clicked, this, [this] { sendAmeen(); });
    m_countLabel = new QLabel(m_card);
    m_countLabel->setObjectName(QStringLiteral("ameenCount"));
    m_countLabel->setStyleSheet(fontCss(this, 12, 700) +
                                QStringLiteral("color:%1;").arg(s.onSurfaceVariant.name()));
    // Names and du'as as other users wrote them: shown as text, never as markup.
    m_textLabel = new QLabel(m_card);
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setObjectName(QStringLiteral("dailyText"));
    m_textLabel->setWordWrap(true);

    if (m_kind == Dua) {
        m_card->setStyleSheet(
            QStringLiteral("#dailyCardBody{background:%1;border-radius:18px;border:1px solid %2;}")
                .arg(s.surfaceContainer.name(), s.outlineVariant.name()));
        auto *col = new QVBoxLayout(m_card);
        col->setContentsMargins(16, 14, 16, 14);
        col->setSpacing(10);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(Fa::label(Fa::Hand, QColor::fromRgba(kGold), 18, m_card));
        auto *title =
            new QLabel(l10n::tr(QStringLiteral("دعاء اليوم"), QStringLiteral("Dua of the Day")), m_card);
        title->setStyleSheet(fontCss(this, 15, 800) + QStringLiteral("color:%1;").arg(s.onSurface.name()));
        head->addWidget(title, 1);
        col->addLayout(head);
        m_textLabel->setStyleSheet(fontCss(this, 18, 600) +
                                   QStringLiteral("color:%1;").arg(s.onSurface.name()) +
                                   lineHeightCss(this, 18, 1.8));
        col->addWidget(m_textLabel);
        m_authorLabel = new QLabel(m_card);
        m_authorLabel->setTextFormat(Qt::PlainText);
        m_authorLabel->setObjectName(QStringLiteral("duaAuthor"));
        m_authorLabel->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        m_authorLabel->setStyleSheet(
            fontCss(this, 13, 400) +
            QStringLiteral("font-style:italic;color:%1;").arg(s.onSurfaceVariant.name()));
        col->addWidget(m_authorLabel);
        auto *pillRow = new QHBoxLayout;
        pillRow->setSpacing(8);
        pillRow->addWidget(m_ameen);
        pillRow->addWidget(m_countLabel);
        pillRow->addStretch();
        col->addLayout(pillRow);
        // A tap outside the pill opens the du'a wall.
        m_card->setCursor(Qt::PointingHandCursor);
        m_card->installEventFilter(
            new ClickFilter(this, [this] { FeatureScreens::open(this, QStringLiteral("dua_wall")); }));
        return;
    }

    const bool remembrance = m_kind == Remembrance;
    const QColor tint = remembrance ? argb(kPurple) : argb(kGold);
    m_card->setStyleSheet(
        QStringLiteral("#dailyCardBody{background:%1;border-radius:16px;border:1px solid %2;}")
            .arg(css(argb(tint.rgba(), remembrance ? 0.06 : 0.07)),
                 css(argb(tint.rgba(), remembrance ? 0.20 : 0.30))));
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto *badge = new QLabel(m_card);
    badge->setObjectName(QStringLiteral("dailyBadge"));
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(
        Fa::pixmap(remembrance ? Fa::Moon : Fa::Book, remembrance ? argb(kPurple) : argb(kGold), 20));
    badge->setStyleSheet(
        QStringLiteral("#dailyBadge{background:%1;border-radius:22px;}").arg(css(argb(tint.rgba(), 0.14))));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *caption =
        new QLabel(remembrance ? l10n::tr(QStringLiteral("ادعُ له"), QStringLiteral("Pray for"))
                               : l10n::tr(QStringLiteral("ادعُ له بالتوفيق"), QStringLiteral("Pray for them")),
                   m_card);
    caption->setStyleSheet(fontCss(this, 12.5, 600) +
                           QStringLiteral("color:%1;").arg(s.onSurfaceVariant.name()));
    texts->addWidget(caption);
    m_textLabel->setStyleSheet(fontCss(this, 15, 700) + QStringLiteral("color:%1;").arg(s.onSurface.name()));
    texts->addWidget(m_textLabel);
    if (!remembrance) {
        auto *wish = new QLabel(l10n::tr(QStringLiteral("يا ربّ وفِّقه وارزقه"),
                                         QStringLiteral("May Allah grant him success and provision")),
                                m_card);
        wish->setWordWrap(true);
        wish->setStyleSheet(fontCss(this, 13, 600) +
                            QStringLiteral("color:%1;")
                                .arg(s.dark ? QColor::fromRgba(kPurple).lighter(190).name()
                                            : QColor::fromRgba(kPurple).name()));
        texts->addWidget(wish);
    }
    row->addLayout(texts, 1);
    if (remembrance) {
        auto *pillCol = new QVBoxLayout;
        pillCol->setSpacing(4);
        pillCol->addWidget(m_ameen, 0, Qt::AlignHCenter);
        m_countLabel->setAlignment(Qt::AlignHCenter);
        pillCol->addWidget(m_countLabel, 0, Qt::AlignHCenter);
        row->addLayout(pillCol);
    } else {
        row->addWidget(m_ameen, 0, Qt::AlignVCenter);
        row->addWidget(m_countLabel, 0, Qt::AlignVCenter);
    }
}

void DailyCard::refresh() {
    m_ameen->setEnabled(!m_sending);
    m_countLabel->setText(m_count > 0 ? QString::number(m_count) : QString());
    m_countLabel->setVisible(m_count > 0);
    switch (m_kind) {
    case Dua: {
        // At most three lines, cut with an ellipsis.
        const QFontMetrics fm(scaledFont(this, 18, 600));
        const int width = qMax(200, m_textLabel->width() > 0 ? m_textLabel->width() : 360);
        QString shown = m_text;
        if (fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height() >
            fm.lineSpacing() * 3 * 1.8) {
            while (shown.size() > 1 &&
                   fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown + QStringLiteral("…"))
                           .height() > fm.lineSpacing() * 3 * 1.8)
                shown.chop(qMax(1, int(shown.size() / 20)));
            shown += QStringLiteral("…");
        }
        m_textLabel->setText(shown);
        const QString author = m_author.trimmed();
        m_authorLabel->setVisible(!author.isEmpty());
        m_authorLabel->setText(l10n::tr(QStringLiteral("أرسله: "), QStringLiteral("Shared by: ")) + author);
        break;
    }
    case Remembrance:
        m_textLabel->setText(m_text + l10n::tr(QStringLiteral("، رحمه الله"),
                                               QStringLiteral(", may Allah have mercy on them")));
        break;
    case Khatma:
        m_textLabel->setText(m_text + l10n::tr(QStringLiteral(" أتمّ ختمة القرآن"),
                                               QStringLiteral(" finished a Quran khatma")));
        break;
    }
}
