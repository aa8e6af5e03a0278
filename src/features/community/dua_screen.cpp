#include "features/community/dua_screen.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"
#include "widgets/list_screen.h"

#include "core/api/api_exception.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/auth/login_gate.h"
#include "core/community/dua_ameens.h"
#include "core/l10n/l10n.h"
#include "core/location/gulf_places.h"
#include "core/settings/app_settings.h"
#include "core/theme/app_theme.h"
#include "features/account/sign_in_required_dialog.h"
#include "widgets/app_scope.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"
#include "widgets/shared_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

template <class T> QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::exception_ptr *failure) {
    try {
        T value = co_await std::move(task);
        co_return value;
    } catch (...) {
        *failure = std::current_exception();
        co_return std::nullopt;
    }
}

QString loadFailedText() {
    return l10n::tr(QStringLiteral("تعذّر تحميل الأدعية."), QStringLiteral("Could not load the du'as."));
}

AppSettings *settingsOf(const QWidget *w) {
    AppScope *scope = AppScope::of(w);
    return scope ? scope->settings() : nullptr;
}
} // namespace

DuaScreen::DuaScreen(AuthService &auth, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_service(&auth.api()), m_khatma(&auth.api()),
      m_list(
          this, [this](const Dua &d) { return duaCard(d, false); },
          // No server address is said as such; anything else as a failed load.
          [](std::exception_ptr failure) {
              return ApiException::serverAddressMissingIn(failure) ? l10n::noServerAddressText()
                                                                   : loadFailedText();
          }) {
    setObjectName(QStringLiteral("duaWall"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    m_art = new FlowingArt(1.0, this);
    ListBody::Look look;
    look.offline = true;
    look.emptyText = l10n::tr(QStringLiteral("لا توجد أدعية بعد. كن أول من يكتب دعاءً."),
                              QStringLiteral("No du'as yet. Be the first to write one."));
    ListBody *body = m_list.makeBody(look, [this] { StartupRunner::detach(_load()); });
    body->setFocusPolicy(Qt::NoFocus); // the screen keeps its place in the Tab order
    body->reloadOnF5Within(this);
    (new QVBoxLayout(this))->addWidget(body);
    layout()->setContentsMargins(0, 0, 0, 0);
    m_list.above = [this] { return aboveDuas(); };
    m_list.below = [this] { return belowDuas(); };
    m_list.received = [this](const QList<Dua> &) {
        m_featured = m_fetchedFeatured;
        m_wall = m_fetchedWall;
    };
    m_fab = Kit::button(this, l10n::tr(QStringLiteral("اكتب دعاءً"), QStringLiteral("Write a du'a")));
    m_fab->setObjectName(QStringLiteral("writeDua"));
    m_fab->setIcon(Fa::icon(Fa::Pencil, Kit::theme(this).scheme.onPrimary, 18));
    m_fab->setMinimumHeight(52);
    connect(m_fab, &QPushButton::clicked, this, [this] { StartupRunner::detach(_openWriteSheet()); });
    Kit::keepAtEnd(this, m_fab);
    m_art->lower();
    _loadAmeened();
    StartupRunner::detach(_load());
}

void DuaScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    m_art->setGeometry(rect());
    m_art->lower();
}

void DuaScreen::_loadAmeened() {
    for (qint64 id : DuaAmeens().ids())
        if (!m_ameened.contains(id))
            m_ameened.append(id);
}

QCoro::Task<> DuaScreen::_load() {
    return m_list.load(_fetch());
}

QCoro::Task<QList<Dua>> DuaScreen::_fetch() {
    QPointer<DuaScreen> self(this);
    std::exception_ptr failed;
    // Both requests run together; neither throws out of settle().
    auto featuredTask = settle(m_service.fetchFeatured(), &failed);
    auto approvedTask = settle(m_service.fetchApproved(), &failed);
    std::optional<std::optional<Dua>> featured = co_await std::move(featuredTask);
    std::optional<QList<Dua>> approved = co_await std::move(approvedTask);
    if (failed)
        std::rethrow_exception(failed);
    if (!self)
        co_return QList<Dua>();
    // The wall is left out silently when it cannot be had.
    std::exception_ptr wallFailed;
    auto wallTask = settle(m_khatma.fetchWall(), &wallFailed);
    std::optional<KhatmaWall> wall = co_await std::move(wallTask);
    if (!self)
        co_return QList<Dua>();
    m_fetchedFeatured = *featured;
    m_fetchedWall = wall;
    co_return *approved;
}

void DuaScreen::showAmeen(qint64 id) {
    // The du'a of the day stands above the list; a du'a of the list is its
    // card alone.
    if (m_featured && m_featured->id == id)
        m_list.show();
    else
        m_list.remakeWhere([id](const Dua &d) { return d.id == id; });
}

QCoro::Task<> DuaScreen::_ameen(Dua dua) {
    if (m_ameened.contains(dua.id))
        co_return;
    QPointer<DuaScreen> self(this);
    m_ameened.append(dua.id);
    showAmeen(dua.id);
    try {
        auto request = m_service.ameen(dua.id);
        const Dua updated = co_await std::move(request);
        if (!self)
            co_return;
        // Added to what is stored now, so a sync pull is not undone.
        DuaAmeens().add(dua.id);
        if (m_featured && m_featured->id == updated.id)
            m_featured = updated;
        m_list.edit([&updated](QList<Dua> &duas) {
            for (Dua &d : duas)
                if (d.id == updated.id)
                    d = updated;
        });
        co_return;
    } catch (...) {
    }
    if (!self)
        co_return;
    m_ameened.removeAll(dua.id);
    showAmeen(dua.id);
    showSnackBar(this, l10n::tr(QStringLiteral("تعذّر التسجيل، حاول مرة أخرى."),
                                QStringLiteral("Could not register, please try again.")));
}

QCoro::Task<> DuaScreen::_openWriteSheet() {
    QPointer<DuaScreen> self(this);
    auto sheet = WriteDuaSheet::open(this, m_auth, m_service);
    const bool sent = co_await std::move(sheet);
    if (sent && self)
        showSnackBar(
            this, l10n::tr(QStringLiteral("تم إرسال دعائك، وسيظهر بعد مراجعته إن شاء الله."),
                           QStringLiteral(
                               "Your du'a has been submitted and will appear after review, in sha' Allah.")));
}

QWidget *DuaScreen::ameenButton(const Dua &d, bool onDark) {
    const bool done = ameened(d.id);
    auto *b = new Chip(QStringLiteral("آمين") +
                           (d.ameenCount > 0 ? QStringLiteral("  ") + l10n::number(d.ameenCount) : QString()),
                       done ? Fa::HandshakeOutline : Fa::Hand);
    b->setObjectName(QStringLiteral("ameenButton"));
    b->setProperty("duaId", d.id);
    b->setCheckable(true);
    b->setChecked(done);
    b->setEnabled(!done);
    // Over the brand gradient the chip is white.
    if (onDark)
        b->setColor(Kit::color(Kit::Role::OnPrimary, AppTheme::light().scheme));
    connect(b, &QPushButton::clicked, this, [this, d] { StartupRunner::detach(_ameen(d)); });
    return b;
}

QWidget *DuaScreen::duaCard(const Dua &d, bool featured) {
    const ColorScheme &c = Kit::theme(this).scheme;
    QFrame *card = nullptr;
    if (featured) {
        card = new QFrame;
        Kit::setBrandPanel(card, 20);
    } else {
        card = new Card;
    }
    card->setObjectName(featured ? QStringLiteral("featuredDua") : QStringLiteral("duaCard"));
    card->setProperty("duaId", d.id);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 12);
    v->setSpacing(8);
    const QString author = d.authorName.value_or(QString()).trimmed();
    if (featured) {
        auto *head = Kit::textLabel(l10n::tr(QStringLiteral("دعاء اليوم"), QStringLiteral("Du'a of the Day")),
                                    Kit::TextStyle::BodyStrong, Kit::Role::BrandGold, card);
        head->setAlignment(Qt::AlignCenter);
        v->addWidget(head);
        const QColor onBrand = Kit::color(Kit::Role::OnPrimary, card);
        auto *body = Kit::textLabel(d.body, Kit::TextStyle::Title, Kit::Role::OnPrimary, card);
        body->setObjectName(QStringLiteral("duaBody"));
        body->setAlignment(Qt::AlignCenter);
        v->addWidget(body);
        if (!author.isEmpty()) {
            auto *a = Kit::textLabel(QStringLiteral("— ") + author, Kit::TextStyle::Small,
                                     Kit::Role::OnPrimary, card);
            Kit::setDataColor(a, Kit::alpha(onBrand, 0.8));
            a->setAlignment(Qt::AlignCenter);
            v->addWidget(a);
        }
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(ameenButton(d, true));
        row->addWidget(new ReportButton(ReportContentType::dua, int(d.id), true, card));
        row->addStretch();
        v->addLayout(row);
        return card;
    }
    auto *body = Kit::textLabel(d.body, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card);
    body->setObjectName(QStringLiteral("duaBody"));
    v->addWidget(body);
    auto *row = new QHBoxLayout;
    row->addWidget(Kit::textLabel(author.isEmpty() ? QString() : QStringLiteral("— ") + author,
                                  Kit::TextStyle::Small, Kit::Role::Muted, card),
                   1);
    row->addWidget(new ReportButton(ReportContentType::dua, int(d.id), false, card));
    row->addWidget(ameenButton(d, false));
    v->addLayout(row);
    return card;
}

QWidget *DuaScreen::honorWall(const KhatmaWall &wall) {
    const ColorScheme &c = Kit::theme(this).scheme;
    const QColor gold = QColor::fromRgba(AppTheme::kBrandGold);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("honorWall"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 12, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(Fa::label(Fa::Trophy, gold, 20, box));
    head->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("أتمّوا ختمة القرآن"),
                                            QStringLiteral("Completed a Quran Khatma")),
                                   Kit::TextStyle::Title, Kit::Role::OnSurface, box),
                    1);
    v->addLayout(head);
    v->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("بإجمالي ") + l10n::number(wall.total) +
                                    QStringLiteral(" ختمة بإذن الله — نسأل الله القبول."),
                                l10n::number(wall.total) +
                                    QStringLiteral(" khatmas completed in all — may Allah accept them.")),
                       Kit::TextStyle::Small, Kit::Role::Muted, box));
    const QString lang = l10n::isArabic() ? QStringLiteral("ar") : QStringLiteral("en");
    for (const KhatmaEntry &e : wall.entries) {
        auto *tile = Kit::card(box, QStringLiteral("honorTile"));
        auto *row = new QHBoxLayout(tile);
        auto *icon = new Avatar(QString(), Kit::Role::BrandGold, 36, tile);
        icon->setGlyph(Fa::Book);
        icon->setFilled(true);
        row->addWidget(icon);
        auto *names = new QVBoxLayout;
        const QString name = e.name.value_or(QString()).trimmed();
        names->addWidget(Kit::textLabel(
            name.isEmpty() ? l10n::tr(QStringLiteral("مسلم/ة"), QStringLiteral("A Muslim")) : name,
            Kit::TextStyle::Subtitle, Kit::Role::OnSurface, tile));
        const QString country = displayCountry(e.country, lang);
        if (!country.isEmpty())
            names->addWidget(Kit::textLabel(country, Kit::TextStyle::Caption, Kit::Role::Muted, tile));
        row->addLayout(names, 1);
        if (e.khatmaNo > 1) {
            auto *badge = Kit::textLabel(l10n::tr(QStringLiteral("الختمة ") + l10n::number(e.khatmaNo),
                                                  QStringLiteral("Khatma #") + l10n::number(e.khatmaNo)),
                                         Kit::TextStyle::Overline, Kit::Role::BrandGold, tile);
            badge->setObjectName(QStringLiteral("khatmaBadge"));
            badge->setWordWrap(false);
            row->addWidget(badge);
        }
        v->addWidget(tile);
    }
    return box;
}

QList<QWidget *> DuaScreen::aboveDuas() {
    QList<QWidget *> above;
    if (m_featured)
        above << duaCard(*m_featured, true);
    above << Kit::textLabel(
        l10n::tr(QStringLiteral("أدعية المسلمين"), QStringLiteral("Du'as from the community")),
        Kit::TextStyle::Title, Kit::Role::OnSurface, this);
    return above;
}

QList<QWidget *> DuaScreen::belowDuas() {
    if (m_wall && !m_wall->entries.isEmpty())
        return {honorWall(*m_wall)};
    return {};
}

// ---------------------------------------------------------------------------

WriteDuaSheet::WriteDuaSheet(AuthService &auth, DuaService &service, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_service(service) {
    setObjectName(QStringLiteral("writeDuaSheet"));
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("اكتب دعاءً"), QStringLiteral("Write a du'a")),
                                Kit::TextStyle::Title, Kit::Role::OnSurface, this));
    v->addWidget(Kit::textLabel(
        l10n::tr(QStringLiteral("سيظهر دعاؤك للجميع بعد مراجعته. ادعُ لأهلك ووالديك ومن أحببت."),
                 QStringLiteral("Your du'a will be shown to everyone after review. Pray for your family, "
                                "parents, and those you love.")),
        Kit::TextStyle::Body, Kit::Role::Muted, this));
    v->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("الدعاء"), QStringLiteral("Du'a")),
                                Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, this));
    m_dua = new QPlainTextEdit(this);
    m_dua->setObjectName(QStringLiteral("duaField"));
    m_dua->setTabChangesFocus(true);
    const int line = QFontMetrics(scaledFont(this, 15)).lineSpacing();
    m_dua->setMinimumHeight(line * 3 + 20);
    m_dua->setMaximumHeight(line * 6 + 20);
    v->addWidget(m_dua);
    auto *under = new QHBoxLayout;
    m_duaError = Kit::textLabel({}, Kit::TextStyle::Small, Kit::Role::Error, this);
    m_duaError->setObjectName(QStringLiteral("duaFieldError"));
    m_duaError->hide();
    auto *count = Kit::textLabel(QStringLiteral("0/1000"), Kit::TextStyle::Caption, Kit::Role::Muted, this);
    count->setWordWrap(false);
    under->addWidget(m_duaError, 1);
    under->addStretch();
    under->addWidget(count);
    v->addLayout(under);
    Kit::limitText(m_dua, count, 1000);

    m_nameBox = new QWidget(this);
    auto *nv = new QVBoxLayout(m_nameBox);
    nv->setContentsMargins(0, 0, 0, 0);
    nv->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("الاسم (اختياري)"), QStringLiteral("Name (optional)")),
                       Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, m_nameBox));
    m_name = new QLineEdit(m_nameBox);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setMaxLength(120);
    nv->addWidget(m_name);
    v->addWidget(m_nameBox);

    m_error = Kit::textLabel({}, Kit::TextStyle::BodyStrong, Kit::Role::Error, this);
    m_error->setObjectName(QStringLiteral("sheetError"));
    m_error->hide();
    v->addWidget(m_error);
    m_submit = Kit::button(this, l10n::tr(QStringLiteral("إرسال"), QStringLiteral("Submit")));
    m_submit->setObjectName(QStringLiteral("submitButton"));
    connect(m_submit, &QPushButton::clicked, this, [this] { StartupRunner::detach(_submit()); });
    v->addWidget(m_submit);
    if (AppSettings *s = settingsOf(parent ? parent : this))
        connect(s, &AppSettings::changed, this, &WriteDuaSheet::followSettings);
    followSettings();
}

QString WriteDuaSheet::fieldError() const {
    return m_duaError->isHidden() ? QString() : m_duaError->text();
}

QString WriteDuaSheet::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

void WriteDuaSheet::followSettings() {
    AppSettings *s = settingsOf(this);
    m_nameBox->setVisible(!s || !s->duaShareAsked() || s->shareDuaName());
}

void WriteDuaSheet::setBusy(bool busy) {
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_submit->setText(busy ? QStringLiteral("…")
                           : l10n::tr(QStringLiteral("إرسال"), QStringLiteral("Submit")));
}

QCoro::Task<std::optional<bool>> WriteDuaSheet::_askShareNameOnce(QWidget *context) {
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("shareNameQuestion"));
    const ColorScheme &c = Kit::theme(context).scheme;
    auto *lay = overlay->cardLayout();
    lay->addWidget(
        Fa::label(Fa::HandshakeOutline, QColor::fromRgba(AppTheme::kBrandGold), 36, overlay->card()), 0,
        Qt::AlignHCenter);
    lay->addWidget(Kit::textLabel(
        l10n::tr(QStringLiteral("مشاركة اسمك مع الدعاء؟"), QStringLiteral("Share your name with du'as?")),
        Kit::TextStyle::Title, Kit::Role::OnSurface, overlay->card()));
    lay->addWidget(Kit::textLabel(
        l10n::tr(QStringLiteral("هل تودّ إظهار اسمك مع أدعيتك المنشورة؟ يمكنك تغيير هذا لاحقاً من الإعدادات. "
                                "نسألك مرّة واحدة فقط."),
                 QStringLiteral("Show your name with your published du'as? You can change this later in "
                                "Settings. We ask only once.")),
        Kit::TextStyle::Body, Kit::Role::Muted, overlay->card()));
    auto *row = new QHBoxLayout;
    auto *no = Kit::button(
        overlay->card(), l10n::tr(QStringLiteral("لا، أخفِ اسمي"), QStringLiteral("No, hide my name")), false);
    no->setObjectName(QStringLiteral("hideName"));
    auto *yes = Kit::button(overlay->card(),
                            l10n::tr(QStringLiteral("نعم، شارك اسمي"), QStringLiteral("Yes, share my name")));
    yes->setObjectName(QStringLiteral("shareName"));
    row->addStretch();
    row->addWidget(no);
    row->addWidget(yes);
    lay->addLayout(row);
    auto answer = std::make_shared<std::optional<bool>>();
    QObject::connect(no, &QPushButton::clicked, overlay, [overlay, answer] {
        *answer = false;
        overlay->close(false);
    });
    QObject::connect(yes, &QPushButton::clicked, overlay, [overlay, answer] {
        *answer = true;
        overlay->close(true);
    });
    auto closed = overlay->exec();
    co_await std::move(closed);
    co_return *answer;
}

QCoro::Task<> WriteDuaSheet::_submit() {
    if (m_busy)
        co_return;
    if (m_dua->toPlainText().trimmed().isEmpty()) {
        m_duaError->setText(l10n::tr(QStringLiteral("الدعاء مطلوب"), QStringLiteral("Du'a is required")));
        m_duaError->show();
        co_return;
    }
    m_duaError->hide();
    QPointer<WriteDuaSheet> self(this);
    DialogLoginPrompter prompter(this);
    auto gate = requireLogin(m_auth, prompter);
    const bool signedIn = co_await std::move(gate);
    if (!signedIn || !self)
        co_return;
    AppSettings *settings = settingsOf(this);
    if (settings && !settings->duaShareAsked()) {
        auto ask = _askShareNameOnce(this);
        const std::optional<bool> answer = co_await std::move(ask);
        if (!answer || !self)
            co_return;
        settings->setShareDuaName(*answer);
    }
    setBusy(true);
    m_error->hide();
    const bool share = !settings || settings->shareDuaName();
    const auto answer = co_await Kit::answerOf(
        m_service.submit(m_dua->toPlainText().trimmed(),
                         share ? std::optional<QString>(m_name->text().trimmed()) : std::nullopt));
    if (!self)
        co_return;
    if (answer.value) {
        setBusy(false);
        emit submitted();
        co_return;
    }
    m_error->setText(ApiException::connectionText(answer.failure));
    m_error->show();
    setBusy(false);
}

QCoro::Task<bool> WriteDuaSheet::open(QWidget *context, AuthService &auth, DuaService &service) {
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("writeDuaOverlay"));
    auto *sheet = new WriteDuaSheet(auth, service, overlay->card());
    sheet->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    overlay->card()->setMinimumWidth(std::min(520, context->window()->width() - 40));
    overlay->cardLayout()->addWidget(sheet);
    QObject::connect(sheet, &WriteDuaSheet::submitted, overlay, [overlay] { overlay->close(true); });
    auto closed = overlay->exec();
    const bool result = co_await std::move(closed);
    co_return result;
}
