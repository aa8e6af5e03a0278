#include "features/community/janazah_post_sheet.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"
#include "widgets/list_screen.h"

#include "core/api/api_exception.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/clock/app_clock.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The system's date dialog, drawn in the window.
QCoro::Task<std::optional<QDate>> calendarDialog(QWidget *context, QDate first, QDate initial, QDate last) {
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("janazahDateDialog"));
    auto *calendar = new QCalendarWidget(overlay->card());
    calendar->setObjectName(QStringLiteral("janazahCalendar"));
    calendar->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    overlay->cardLayout()->addWidget(calendar);
    auto *row = new QHBoxLayout;
    auto *cancel =
        Kit::button(overlay->card(), l10n::tr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")), false);
    auto *ok = Kit::button(overlay->card(), l10n::tr(QStringLiteral("اختيار"), QStringLiteral("Choose")));
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    overlay->cardLayout()->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(false); });
    QObject::connect(ok, &QPushButton::clicked, overlay, [overlay] { overlay->close(true); });
    QObject::connect(calendar, &QCalendarWidget::activated, overlay, [overlay] { overlay->close(true); });
    QPointer<QCalendarWidget> guard(calendar);
    auto closed = overlay->exec();
    const bool chosen = co_await std::move(closed);
    if (!chosen || !guard)
        co_return std::nullopt;
    co_return guard->selectedDate();
}

} // namespace

std::function<QCoro::Task<std::optional<QDate>>(QWidget *, QDate, QDate, QDate)> PostJanazahSheet::pickDate =
    calendarDialog;

bool PostJanazahSheet::validPhone(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    static const QRegularExpression shape(QStringLiteral("^\\+?[0-9\\s\\-()]+$"));
    if (!shape.match(t).hasMatch())
        return false;
    return t.count(QRegularExpression(QStringLiteral("[0-9]"))) >= 7;
}

QString PostJanazahSheet::phoneToSend(const QString &text) {
    QString out = text;
    out.remove(QRegularExpression(QStringLiteral("[\\s\\-()]")));
    return out;
}

PostJanazahSheet::PostJanazahSheet(AuthService &auth, JanazahService &service, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_service(service), m_profile(&auth.api()) {
    setObjectName(QStringLiteral("postJanazahSheet"));
    const ColorScheme &c = Kit::theme(this).scheme;
    m_date = Clock::app().localNow();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = Kit::plainScroll(this);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("postJanazahBody"));
    scroll->setWidget(body);
    body->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(4, 0, 4, 0);
    v->setSpacing(6);
    m_body = v;

    v->addWidget(Kit::textLabel(
        l10n::tr(QStringLiteral("نشر إعلان جنازة"), QStringLiteral("Publish funeral announcement")),
        Kit::TextStyle::Title, Kit::Role::OnSurface, this));
    m_name =
        field(l10n::tr(QStringLiteral("اسم المتوفى"), QStringLiteral("Deceased name")), 160, 0, &m_nameError);
    m_name->setObjectName(QStringLiteral("nameField"));

    v->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("الصلاة"), QStringLiteral("Prayer")),
                                Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, this));
    m_slotBox = new QComboBox(this);
    m_slotBox->setObjectName(QStringLiteral("slotField"));
    for (const QString &key : JanazahSlots::keys()) {
        const QString ar = *JanazahSlots::arabicName(key);
        m_slotBox->addItem(l10n::isArabic() ? ar : l10n::prayerNameLabel(ar), key);
    }
    m_slotBox->setPlaceholderText(l10n::tr(QStringLiteral("اختر الصلاة"), QStringLiteral("Choose a prayer")));
    m_slotBox->setCurrentIndex(-1);
    connect(m_slotBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_slot = i < 0 ? std::nullopt : std::optional<QString>(m_slotBox->itemData(i).toString());
    });
    v->addWidget(m_slotBox);
    m_slotError = Kit::textLabel({}, Kit::TextStyle::Caption, Kit::Role::Error, this);
    m_slotError->setObjectName(QStringLiteral("fieldError"));
    m_slotError->hide();
    v->addWidget(m_slotError);

    v->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("التاريخ"), QStringLiteral("Date")),
                                Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, this));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_today = new Chip(l10n::tr(QStringLiteral("اليوم"), QStringLiteral("Today")), 0, this);
    m_today->setObjectName(QStringLiteral("todayChip"));
    m_tomorrow = new Chip(l10n::tr(QStringLiteral("غداً"), QStringLiteral("Tomorrow")), 0, this);
    m_tomorrow->setObjectName(QStringLiteral("tomorrowChip"));
    m_other = new Chip(QString(), Fa::Calendar, this);
    m_other->setObjectName(QStringLiteral("otherDateChip"));
    for (QPushButton *b : {m_today, m_tomorrow, m_other}) {
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        chips->addWidget(b);
    }
    chips->addStretch();
    v->addLayout(chips);
    connect(m_today, &QPushButton::clicked, this, [this] { setDate(Clock::app().localNow()); });
    // Calendar days: tomorrow stays tomorrow across a clock change.
    connect(m_tomorrow, &QPushButton::clicked, this, [this] { setDate(Clock::app().localNow().addDays(1)); });
    connect(m_other, &QPushButton::clicked, this, [this] { StartupRunner::detach(_pickCustomDate()); });

    m_city = field(l10n::tr(QStringLiteral("المدينة"), QStringLiteral("City")), 120, Fa::Building,
                   &m_cityError, true);
    m_city->setObjectName(QStringLiteral("cityField"));
    m_area = field(l10n::tr(QStringLiteral("المنطقة"), QStringLiteral("Area")), 160, 0, &m_areaError, true);
    m_area->setObjectName(QStringLiteral("areaField"));
    m_masjid = field(l10n::tr(QStringLiteral("المسجد"), QStringLiteral("Mosque")), 160, 0, &m_masjidError);
    m_masjid->setObjectName(QStringLiteral("masjidField"));
    m_phone = field(l10n::tr(QStringLiteral("هاتف للتواصل / أهل المتوفّى (اختياري)"),
                             QStringLiteral("Contact phone / family (optional)")),
                    20, Fa::Phone, &m_phoneError);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    v->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("ملاحظة (اختياري)"), QStringLiteral("Note (optional)")),
                       Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, this));
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setTabChangesFocus(true);
    const int line = QFontMetrics(scaledFont(this, 15)).lineSpacing();
    m_note->setMinimumHeight(line * 2 + 20);
    m_note->setMaximumHeight(line * 4 + 20);
    v->addWidget(m_note);
    auto *noteCount =
        Kit::textLabel(QStringLiteral("0/500"), Kit::TextStyle::Caption, Kit::Role::Muted, this);
    noteCount->setAlignment(Qt::AlignTrailing);
    v->addWidget(noteCount);
    Kit::limitText(m_note, noteCount, 500);

    m_mapLine = new QWidget(this);
    m_mapLine->setObjectName(QStringLiteral("mapAttachLine"));
    auto *mapRow = new QHBoxLayout(m_mapLine);
    mapRow->setContentsMargins(0, 4, 0, 4);
    mapRow->addWidget(GlyphIcons::label(Fa::MapMarker, c.primary, 16, m_mapLine));
    mapRow->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("سيُرفق موقع المسجد من ملفك الشخصي."),
                                QStringLiteral("The mosque location from your profile will be attached.")),
                       Kit::TextStyle::Small, Kit::Role::Muted, m_mapLine),
        1);
    m_mapLine->hide();
    v->addWidget(m_mapLine);

    m_error = Kit::textLabel({}, Kit::TextStyle::BodyStrong, Kit::Role::Error, this);
    m_error->setObjectName(QStringLiteral("sheetError"));
    m_error->hide();
    v->addWidget(m_error);
    m_submit = Kit::button(this, l10n::tr(QStringLiteral("نشر"), QStringLiteral("Publish")));
    m_submit->setObjectName(QStringLiteral("publishButton"));
    m_submit->setMinimumHeight(46);
    m_submitRing = new BusyIndicator(m_submit);
    m_submitRing->setTone(Kit::Role::OnPrimary);
    m_submitRing->hide();
    connect(m_submit, &QPushButton::clicked, this, [this] { StartupRunner::detach(_submit()); });
    v->addWidget(m_submit);
    updateChips();
    StartupRunner::detach(_loadProfile());
}

QLineEdit *PostJanazahSheet::field(const QString &label, int maxLength, char16_t glyph, QLabel **error,
                                   bool withRing) {
    const ColorScheme &c = Kit::theme(this).scheme;
    m_body->addWidget(Kit::textLabel(label, Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, this));
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    if (glyph)
        row->addWidget(GlyphIcons::label(glyph, Kit::muted(this), 16, this));
    auto *edit = new QLineEdit(this);
    edit->setMaxLength(maxLength);
    row->addWidget(edit, 1);
    if (withRing) {
        auto *ring = new BusyIndicator(this);
        ring->setObjectName(QStringLiteral("profileRing"));
        m_rings << ring;
        row->addWidget(ring);
    }
    m_body->addLayout(row);
    auto *under = new QHBoxLayout;
    *error = Kit::textLabel({}, Kit::TextStyle::Caption, Kit::Role::Error, this);
    (*error)->setObjectName(QStringLiteral("fieldError"));
    (*error)->hide();
    auto *count = Kit::textLabel(l10n::digits(QStringLiteral("0/%1").arg(maxLength)), Kit::TextStyle::Caption,
                                 Kit::Role::Muted, this);
    count->setWordWrap(false);
    under->addWidget(*error, 1);
    under->addStretch();
    under->addWidget(count);
    m_body->addLayout(under);
    connect(edit, &QLineEdit::textChanged, count, [count, maxLength](const QString &t) {
        count->setText(l10n::digits(QStringLiteral("%1/%2").arg(t.size()).arg(maxLength)));
    });
    // The next-field key moves on.
    connect(edit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    return edit;
}

QStringList PostJanazahSheet::fieldErrors() const {
    QStringList out;
    for (QLabel *l : {m_nameError, m_slotError, m_cityError, m_areaError, m_masjidError, m_phoneError})
        if (!l->isHidden())
            out << l->text();
    return out;
}

QString PostJanazahSheet::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

void PostJanazahSheet::setDate(const QDateTime &date) {
    m_date = date;
    updateChips();
}

void PostJanazahSheet::updateChips() {
    const auto days = JanazahPost::daysFrom(Clock::app().today(), m_date.date().toString(Qt::ISODate));
    const bool today = days == 0, tomorrow = days == 1, other = !today && !tomorrow;
    m_today->setChecked(today);
    m_tomorrow->setChecked(tomorrow);
    m_other->setChecked(other);
    m_other->setText(other ? l10n::digits(m_date.date().toString(QStringLiteral("yyyy/MM/dd")))
                           : l10n::tr(QStringLiteral("تاريخ آخر"), QStringLiteral("Other date")));
}

QString PostJanazahSheet::_dateParam() const {
    return m_date.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QCoro::Task<> PostJanazahSheet::_pickCustomDate() {
    QPointer<PostJanazahSheet> self(this);
    const QDateTime now = Clock::app().localNow();
    const QDate first = now.date();
    const QDate initial = m_date < now ? first : m_date.date();
    auto pick = pickDate(this, first, initial, first.addDays(30));
    const std::optional<QDate> chosen = co_await std::move(pick);
    if (!self || !chosen || !chosen->isValid())
        co_return;
    setDate(chosen->startOfDay(Clock::app().zone));
}

QCoro::Task<> PostJanazahSheet::_loadProfile() {
    QPointer<PostJanazahSheet> self(this);
    std::optional<DeviceProfile> profile;
    bool failed = false;
    try {
        auto fetch = m_profile.fetch();
        profile = co_await std::move(fetch);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!failed) {
        if (profile && profile->city)
            m_city->setText(*profile->city);
        if (profile && profile->area)
            m_area->setText(*profile->area);
        if (profile && profile->masjid)
            m_masjid->setText(*profile->masjid);
        m_profileMapUrl = profile ? profile->mapUrl : std::nullopt;
        m_mapLine->setVisible(m_profileMapUrl.has_value());
    }
    m_profileLoading = false;
    for (BusyIndicator *r : m_rings)
        r->hide();
}

void PostJanazahSheet::setBusy(bool busy) {
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_submit->setText(busy ? QString() : l10n::tr(QStringLiteral("نشر"), QStringLiteral("Publish")));
    m_submitRing->move((m_submit->width() - m_submitRing->width()) / 2,
                       (m_submit->height() - m_submitRing->height()) / 2);
    m_submitRing->setVisible(busy);
}

QCoro::Task<> PostJanazahSheet::_submit() {
    if (m_busy)
        co_return;
    const auto check = [](QLabel *error, bool ok, const QString &text) {
        error->setText(text);
        error->setVisible(!ok);
        return ok;
    };
    bool ok = check(m_nameError, !m_name->text().trimmed().isEmpty(),
                    l10n::tr(QStringLiteral("الاسم مطلوب"), QStringLiteral("Name is required")));
    ok &= check(m_slotError, m_slot.has_value(),
                l10n::tr(QStringLiteral("يجب اختيار الصلاة"), QStringLiteral("Please choose a prayer")));
    ok &= check(m_areaError, !m_area->text().trimmed().isEmpty(),
                l10n::tr(QStringLiteral("المنطقة مطلوبة"), QStringLiteral("Area is required")));
    ok &= check(m_masjidError, !m_masjid->text().trimmed().isEmpty(),
                l10n::tr(QStringLiteral("المسجد مطلوب"), QStringLiteral("Mosque is required")));
    ok &= check(m_phoneError, validPhone(m_phone->text()),
                l10n::tr(QStringLiteral("رقم هاتف غير صالح"), QStringLiteral("Invalid phone number")));
    if (!ok)
        co_return;
    QPointer<PostJanazahSheet> self(this);
    m_error->hide();
    setBusy(true);
    JanazahDraft draft{m_area->text(),   m_city->text(),        m_name->text(), phoneToSend(m_phone->text()),
                       m_masjid->text(), m_note->toPlainText(), _dateParam(),   *m_slot,
                       m_profileMapUrl};
    const Kit::Answer<JanazahPublished> answer = co_await Kit::answerOf(m_service.postJanazah(draft));
    if (!self)
        co_return;
    if (answer.value) {
        emit published(*answer.value); // stays busy until the sheet is gone
        co_return;
    }
    m_error->setText(ApiException::connectionText(answer.failure));
    m_error->show();
    setBusy(false);
}

QCoro::Task<std::optional<JanazahPublished>> PostJanazahSheet::open(QWidget *context, AuthService &auth,
                                                                    JanazahService &service) {
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("postJanazahOverlay"));
    auto *sheet = new PostJanazahSheet(auth, service, overlay->card());
    sheet->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    QWidget *window = context->window();
    overlay->card()->setMinimumWidth(std::min(560, window->width() - 40));
    sheet->setMinimumHeight(std::min(720, window->height() - 120));
    overlay->cardLayout()->addWidget(sheet);
    auto result = std::make_shared<std::optional<JanazahPublished>>();
    QObject::connect(sheet, &PostJanazahSheet::published, overlay,
                     [overlay, result](const JanazahPublished &r) {
                         *result = r;
                         overlay->close(true);
                     });
    auto closed = overlay->exec();
    co_await std::move(closed);
    co_return *result;
}
