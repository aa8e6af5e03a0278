#include "features/shell/daily_cards.h"

#include "widgets/card.h"

#include "widgets/elided_label.h"
#include "widgets/kit_helpers.h"

#include "core/api/api_exception.h"
#include "core/community/daily_items.h"
#include "core/community/dua_service.h"
#include "core/community/janazah_service.h"
#include "core/khatma/khatma_service.h"
#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/key_press.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcCards, "nuravo.home.cards")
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
    const ColorScheme &s = Kit::theme(this).scheme;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new Card(this);
    m_card = card;
    m_card->setObjectName(QStringLiteral("dailyCardBody"));
    outer->addWidget(m_card);

    auto *ameen = new Chip(l10n::tr(QStringLiteral("آمين"), QStringLiteral("Ameen")), Fa::Hand, m_card);
    ameen->setObjectName(QStringLiteral("ameenPill"));
    ameen->setColor(Kit::color(Kit::Role::BrandGold, this));
    m_ameen = ameen;
    connect(m_ameen, &QPushButton::clicked, this, [this] { sendAmeen(); });
    m_countLabel = new QLabel(m_card);
    m_countLabel->setObjectName(QStringLiteral("ameenCount"));
    Kit::setTextStyle(m_countLabel, Kit::TextStyle::Overline);
    Kit::setTone(m_countLabel, Kit::Role::Muted);
    // Names and du'as as other users wrote them: shown as text, never as markup.
    m_textLabel = new ElidedLabel(QString(), m_card);
    m_textLabel->setObjectName(QStringLiteral("dailyText"));
    // The du'a at most three lines; the other kinds whole.
    m_textLabel->setMaxLines(m_kind == Dua ? 3 : 1000);

    if (m_kind == Dua) {
        card->setRadius(18);
        auto *col = new QVBoxLayout(m_card);
        col->setContentsMargins(16, 14, 16, 14);
        col->setSpacing(10);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(Fa::label(Fa::Hand, QColor::fromRgba(AppTheme::kBrandGold), 18, m_card));
        auto *title =
            new QLabel(l10n::tr(QStringLiteral("دعاء اليوم"), QStringLiteral("Dua of the Day")), m_card);
        Kit::setTextStyle(title, Kit::TextStyle::Subtitle);
        Kit::setTone(title, Kit::Role::OnSurface);
        head->addWidget(title, 1);
        col->addLayout(head);
        Kit::setTextStyle(m_textLabel, Kit::TextStyle::Title);
        Kit::setTone(m_textLabel, Kit::Role::OnSurface);
        col->addWidget(m_textLabel);
        m_authorLabel = new QLabel(m_card);
        m_authorLabel->setTextFormat(Qt::PlainText);
        m_authorLabel->setObjectName(QStringLiteral("duaAuthor"));
        m_authorLabel->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        Kit::setTextStyle(m_authorLabel, Kit::TextStyle::Small);
        Kit::setTone(m_authorLabel, Kit::Role::Muted);
        QFont italic = m_authorLabel->font();
        italic.setItalic(true);
        m_authorLabel->setFont(italic);
        col->addWidget(m_authorLabel);
        auto *pillRow = new QHBoxLayout;
        pillRow->setSpacing(8);
        pillRow->addWidget(m_ameen);
        pillRow->addWidget(m_countLabel);
        pillRow->addStretch();
        col->addLayout(pillRow);
        // A tap outside the pill opens the du'a wall.
        KeyPress::makeTappable(m_card, [this] { FeatureScreens::open(this, QStringLiteral("dua_wall")); });
        return;
    }

    const bool remembrance = m_kind == Remembrance;
    card->setTint(Kit::color(remembrance ? Kit::Role::Primary : Kit::Role::BrandGold, this));
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto *badge = new Avatar(QString(), remembrance ? Kit::Role::Primary : Kit::Role::BrandGold, 44, m_card);
    badge->setObjectName(QStringLiteral("dailyBadge"));
    badge->setGlyph(remembrance ? Fa::Moon : Fa::Book);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *caption =
        new QLabel(remembrance ? l10n::tr(QStringLiteral("ادعُ له"), QStringLiteral("Pray for"))
                               : l10n::tr(QStringLiteral("ادعُ له بالتوفيق"), QStringLiteral("Pray for them")),
                   m_card);
    Kit::setTextStyle(caption, Kit::TextStyle::BodyStrong);
    Kit::setTone(caption, Kit::Role::Muted);
    texts->addWidget(caption);
    Kit::setTextStyle(m_textLabel, Kit::TextStyle::Subtitle);
    Kit::setTone(m_textLabel, Kit::Role::OnSurface);
    texts->addWidget(m_textLabel);
    if (!remembrance) {
        auto *wish = new QLabel(l10n::tr(QStringLiteral("يا ربّ وفِّقه وارزقه"),
                                         QStringLiteral("May Allah grant him success and provision")),
                                m_card);
        wish->setWordWrap(true);
        Kit::setTextStyle(wish, Kit::TextStyle::BodyStrong);
        Kit::setTone(wish, Kit::Role::Primary);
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
    m_countLabel->setText(m_count > 0 ? l10n::number(m_count) : QString());
    m_countLabel->setVisible(m_count > 0);
    switch (m_kind) {
    case Dua: {
        m_textLabel->setFullText(m_text);
        const QString author = m_author.trimmed();
        m_authorLabel->setVisible(!author.isEmpty());
        m_authorLabel->setText(l10n::tr(QStringLiteral("أرسله: "), QStringLiteral("Shared by: ")) + author);
        break;
    }
    case Remembrance:
        m_textLabel->setFullText(m_text + l10n::tr(QStringLiteral("، رحمه الله"),
                                                   QStringLiteral(", may Allah have mercy on them")));
        break;
    case Khatma:
        m_textLabel->setFullText(m_text + l10n::tr(QStringLiteral(" أتمّ ختمة القرآن"),
                                                   QStringLiteral(" finished a Quran khatma")));
        break;
    }
}
