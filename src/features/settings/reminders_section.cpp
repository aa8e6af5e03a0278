#include "features/settings/reminders_section.h"

#include "core/l10n/l10n.h"
#include "core/reminders/reminders.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/glyph_icons.h"
#include "widgets/key_press.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

class TimeRow : public QFrame {
  public:
    TimeRow(std::function<void()> onTap, QWidget *parent) : QFrame(parent) {
        KeyPress::makeTappable(this, std::move(onTap));
    }
};

// The in-window time picker: hours and minutes, cancel and confirm.
void pickInWindow(QWidget *context, QTime initial, std::function<void(std::optional<QTime>)> done) {
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("timePicker"));
    auto *edit = new QTimeEdit(initial, overlay->card());
    edit->setObjectName(QStringLiteral("timePickerEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setLayoutDirection(Qt::LeftToRight);
    Kit::setTextStyle(edit, Kit::TextStyle::Headline);
    overlay->cardLayout()->addWidget(new QLabel(l10n::tr("وقت التذكير", "Reminder time"), overlay->card()));
    overlay->cardLayout()->addWidget(edit);
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(l10n::tr("إلغاء", "Cancel"), overlay->card());
    auto *ok = new QPushButton(l10n::tr("حسنًا", "OK"), overlay->card());
    ok->setObjectName(QStringLiteral("timePickerOk"));
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(ok);
    overlay->cardLayout()->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(false); });
    QObject::connect(ok, &QPushButton::clicked, overlay, [overlay] { overlay->close(true); });
    QObject::connect(overlay, &ModalOverlay::closed, overlay, [edit, done](bool picked) {
        done(picked ? std::optional<QTime>(edit->time()) : std::nullopt);
    });
    overlay->show();
    overlay->raise();
    edit->setFocus();
}
} // namespace

RemindersSection::TimePicker RemindersSection::timePicker = pickInWindow;

RemindersSection::RemindersSection(QWidget *parent)
    : QWidget(parent), m_reading(&ReadingReminders::instance()), m_short(&ShortAyahReminders::instance()) {
    setObjectName(QStringLiteral("remindersSection"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

QString RemindersSection::formatTime(int hour, int minute) {
    return l10n::digits(
        QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0')));
}

bool RemindersSection::enabled(Item item) const {
    switch (item) {
    case Daily:
        return m_reading->dailyEnabled();
    case Kahf:
        return m_reading->kahfEnabled();
    case Morning:
        return m_short->morning().enabled;
    case Evening:
        return m_short->evening().enabled;
    case Night:
        return m_short->night().enabled;
    }
    return false;
}

QTime RemindersSection::time(Item item) const {
    switch (item) {
    case Daily:
        return QTime(m_reading->hour(), m_reading->minute());
    case Kahf:
        return QTime(9, 0);
    case Morning:
        return QTime(m_short->morning().hour, m_short->morning().minute);
    case Evening:
        return QTime(m_short->evening().hour, m_short->evening().minute);
    case Night:
        return QTime(m_short->night().hour, m_short->night().minute);
    }
    return {};
}

void RemindersSection::setBusy(bool busy) {
    m_busy = busy;
    for (QWidget *w : findChildren<QWidget *>(QStringLiteral("reminderControl")))
        w->setEnabled(!busy);
}

void RemindersSection::toggle(Item item, bool on) {
    if (m_busy)
        return;
    run(item, on, std::nullopt);
}

void RemindersSection::pickTime(Item item) {
    if (m_busy)
        return;
    QPointer<RemindersSection> self(this);
    timePicker(this, time(item), [self, item](std::optional<QTime> picked) {
        if (!self || !picked || self->m_busy)
            return;
        self->run(item, true, picked);
    });
}

void RemindersSection::run(Item item, bool on, std::optional<QTime> picked) {
    setBusy(true);
    QPointer<RemindersSection> self(this);
    // Cleared however the step ends, so that the controls are usable again.
    struct Done {
        QPointer<RemindersSection> self;
        ~Done() {
            if (self) {
                self->setBusy(false);
                self->rebuild();
            }
        }
    } done{self};
    if (on) {
        ReminderService *service = item == Daily || item == Kahf ? static_cast<ReminderService *>(m_reading)
                                                                 : static_cast<ReminderService *>(m_short);
        bool granted = false;
        try {
            granted = service->requestPermissions();
        } catch (...) {
            granted = false;
        }
        if (!self)
            return;
        if (!granted) {
            showSnackBar(this, l10n::tr("يلزم السماح بالإشعارات لتفعيل التذكير.",
                                        "Notification permission is required to enable reminders."));
            return;
        }
    }
    const std::optional<int> hour = picked ? std::optional<int>(picked->hour()) : std::nullopt;
    const std::optional<int> minute = picked ? std::optional<int>(picked->minute()) : std::nullopt;
    switch (item) {
    case Daily:
        m_reading->setDaily(on, hour, minute);
        break;
    case Kahf:
        m_reading->setKahf(on);
        break;
    case Morning:
        m_short->setMorning(on, hour, minute);
        break;
    case Evening:
        m_short->setEvening(on, hour, minute);
        break;
    case Night:
        m_short->setNight(on, hour, minute);
        break;
    }
}

QWidget *RemindersSection::reminderCard(Item item, char16_t icon, const QString &title,
                                        const QString &offText, bool withTimeRow, QWidget *parent) {
    auto *card = new Card(parent);
    card->setObjectName(QStringLiteral("reminderCard"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(8);
    const bool on = enabled(item);
    const QTime t = time(item);
    const QString timeText = formatTime(t.hour(), t.minute());

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new GlyphLabel(icon, Kit::Role::Primary, 20, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = Kit::textLabel(title, Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, card);
    texts->addWidget(titleLabel);
    QString subtitle = offText;
    if (item == Kahf)
        subtitle = l10n::digits(l10n::tr("كل جمعة صباحاً عند 09:00", "Every Friday morning at 09:00"));
    else if (on)
        subtitle = l10n::tr("يومياً عند ", "Daily at ") + timeText;
    QLabel *sub = Kit::textLabel(subtitle, Kit::TextStyle::Caption, Kit::Role::Muted, card);
    sub->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto *box = new QCheckBox(card);
    box->setObjectName(QStringLiteral("reminderControl"));
    box->setProperty("switch", true);
    box->setAccessibleName(title);
    box->setChecked(on);
    box->setEnabled(!m_busy);
    box->setCursor(Qt::PointingHandCursor);
    connect(box, &QCheckBox::toggled, this, [this, item](bool value) { toggle(item, value); });
    row->addWidget(box, 0, Qt::AlignVCenter);
    v->addLayout(row);

    if (withTimeRow && on) {
        auto *timeRow = new TimeRow([this, item] { pickTime(item); }, card);
        timeRow->setObjectName(QStringLiteral("reminderControl"));
        timeRow->setProperty("timeRow", true);
        timeRow->setEnabled(!m_busy);
        auto *line = new QHBoxLayout(timeRow);
        line->setContentsMargins(0, 0, 0, 0);
        line->addSpacing(28 + 12); // under the icon
        QLabel *label = Kit::textLabel(l10n::tr("وقت التذكير", "Reminder time"), Kit::TextStyle::Small,
                                       Kit::Role::OnSurface, timeRow);
        line->addWidget(label, 1);
        QLabel *value = Kit::textLabel(timeText, Kit::TextStyle::BodyStrong, Kit::Role::Primary, timeRow);
        value->setObjectName(QStringLiteral("timeValue"));
        value->setWordWrap(false);
        line->addWidget(value);
        for (QLabel *l : timeRow->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        v->addWidget(timeRow);
    }
    card->setProperty("item", int(item));
    return card;
}

void RemindersSection::rebuild() {
    auto *body = new QWidget(this);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(reminderCard(Daily, Fa::Bell, l10n::tr("تذكير القراءة اليومي", "Daily reading reminder"),
                              l10n::tr("ذكّرني بقراءة وردي كل يوم", "Remind me to read my daily portion"),
                              true, body));
    v->addWidget(reminderCard(Kahf, Fa::Book,
                              l10n::tr("تذكير سورة الكهف (الجمعة)", "Surah Al-Kahf reminder (Friday)"),
                              QString(), false, body));
    v->addSpacing(8);
    QLabel *sub = Kit::textLabel(l10n::tr("آية اليوم", "Ayah of the day"), Kit::TextStyle::BodyStrong,
                                 Kit::Role::Primary, body);
    v->addWidget(sub);
    const QString offText = l10n::tr("آية قصيرة تُختار كل يوم — انقر الإشعار لسماعها",
                                     "A short ayah picked daily — tap the notification to hear it");
    v->addWidget(reminderCard(Morning, Fa::Sun, l10n::tr("آية الصباح", "Morning ayah"), offText, true, body));
    v->addWidget(
        reminderCard(Evening, Fa::Cloud, l10n::tr("آية المساء", "Evening ayah"), offText, true, body));
    v->addWidget(reminderCard(Night, Fa::Moon, l10n::tr("آية الليل", "Night ayah"), offText, true, body));
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    layout()->addWidget(body);
    body->show();
}
