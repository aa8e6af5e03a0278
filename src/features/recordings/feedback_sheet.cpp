#include "features/recordings/feedback_sheet.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "features/recordings/recordings_common.h"
#include "features/recordings/recordings_palette.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The analysis's own failures, in the interface language (it words them in Arabic).
QString errorText(const QString &error) {
    const struct {
        const QString &ar;
        const char *en;
    } known[] = {
        {RecitationFeedback::kWavOnly, "Feedback is available for new recordings only (WAV)."},
        {RecitationFeedback::kNoText, "The ayah's text to compare with was not found."},
        {RecitationFeedback::kUnreadable, "The audio file could not be read."},
        {RecitationFeedback::kBadFormat, "This audio format cannot be scored (16-bit mono PCM is needed)."},
        {RecitationFeedback::kFailed, "Could not analyze the recitation."},
    };
    for (const auto &k : known)
        if (error == k.ar)
            return l10n::tr(k.ar, QString::fromUtf8(k.en));
    return error;
}

// The score in a ringed, tinted circle.
class ScoreCircle : public QWidget {
  public:
    ScoreCircle(int score, const QColor &color, QWidget *parent)
        : QWidget(parent), m_score(score), m_color(color) {
        setObjectName(QStringLiteral("scoreCircle"));
        setFixedSize(78, 78);
    }
    QColor color() const { return m_color; }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = m_color;
        tint.setAlphaF(0.12);
        p.setBrush(tint);
        p.setPen(QPen(m_color, 3));
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        QFont f = font();
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignCenter, l10n::percent(m_score));
    }

  private:
    int m_score;
    QColor m_color;
};
} // namespace

FeedbackSheet::FeedbackSheet(QWidget *context, const Recording &recording, RecitationFeedback *feedback)
    : RecordingSheet(context), m_recording(recording),
      m_feedback(feedback ? *feedback : RecitationFeedback::instance()) {
    setObjectName(QStringLiteral("feedbackSheet"));
    installRecordingServices(); // the reader may open it without the list
    addTitle(Fa::GraduationCap,
             l10n::tr(QStringLiteral("تقييم التلاوة"), QStringLiteral("Recitation feedback")));
    render();
}

QColor FeedbackSheet::bandColor(int score, const QColor &error) {
    if (score >= 90)
        return RecordingsPalette::good;
    if (score < 70)
        return error;
    return RecordingsPalette::gold;
}

void FeedbackSheet::showResult(const FeedbackResult &result) {
    _result = result;
    _loading = false;
    render();
}

void FeedbackSheet::render() {
    if (m_content)
        m_content->deleteLater();
    m_content = new QWidget(panel());
    m_content->setObjectName(QStringLiteral("feedbackContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    body()->addWidget(m_content);
    const QColor fg = textColor();
    const QColor error = Kit::color(Kit::Role::Error, this);
    auto label = [&](const QString &text, Kit::TextStyle style, Kit::Role tone) {
        return Kit::textLabel(text, style, tone, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter,
                              m_content);
    };

    if (_loading) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(BusyIndicator::toned(Kit::Role::BrandGold, 22, m_content));
        auto *text =
            label(l10n::tr(QStringLiteral("جارٍ تحليل تلاوتك…"), QStringLiteral("Analysing your recitation…")),
                  Kit::TextStyle::Subtitle, Kit::Role::OnSurface);
        text->setObjectName(QStringLiteral("feedbackLoading"));
        row->addWidget(text);
        row->addStretch();
        column->addLayout(row);
        return;
    }
    const FeedbackResult &r = *_result;
    if (!r.ok) {
        auto *text = label(errorText(r.error), Kit::TextStyle::Subtitle, Kit::Role::OnSurface);
        text->setObjectName(QStringLiteral("feedbackError"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        return;
    }
    const int score = r.score();
    const QColor band = bandColor(score, error);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(new ScoreCircle(score, band, m_content));
    auto *counts = new QVBoxLayout;
    auto *correct = label(l10n::tr(QStringLiteral("صحيح: %1 من %2"), QStringLiteral("Correct: %1 of %2"))
                              .arg(l10n::number(r.correct()), l10n::number(r.total())),
                          Kit::TextStyle::Subtitle, Kit::Role::OnSurface);
    correct->setObjectName(QStringLiteral("feedbackCorrect"));
    counts->addWidget(correct);
    QLabel *missed = r.missed() == 0 ? label(l10n::tr(QStringLiteral("ما شاء الله — تلاوة كاملة!"),
                                                      QStringLiteral("Mashallah — complete!")),
                                             Kit::TextStyle::BodyStrong, Kit::Role::OnSurface)
                                     : label(l10n::tr(QStringLiteral("كلمات ناقصة/غير واضحة: %1"),
                                                      QStringLiteral("Missed/unclear words: %1"))
                                                 .arg(l10n::number(r.missed())),
                                             Kit::TextStyle::BodyStrong, Kit::Role::Error);
    if (r.missed() == 0)
        Kit::setDataColor(missed, RecordingsPalette::good);
    missed->setObjectName(QStringLiteral("feedbackMissed"));
    counts->addWidget(missed);
    top->addLayout(counts, 1);
    column->addLayout(top);

    if (!r.expected.isEmpty()) {
        QColor muted = fg;
        muted.setAlphaF(0.7);
        auto *caption =
            label(l10n::tr(QStringLiteral("الآية (الأحمر = ناقصة)"), QStringLiteral("Ayah (red = missed)")),
                  Kit::TextStyle::Small, Kit::Role::OnSurface);
        Kit::setDataColor(caption, muted);
        column->addWidget(caption);
        QStringList spans;
        for (const WordResult &w : r.words)
            spans.append(QStringLiteral("<span style=\"color:%1;%2\">%3</span>")
                             .arg(w.correct ? RecordingsPalette::good.name() : error.name(),
                                  w.correct ? QString() : QStringLiteral("text-decoration:underline;"),
                                  w.word.toHtmlEscaped()));
        auto *words = new QLabel(m_content);
        words->setObjectName(QStringLiteral("feedbackWords"));
        words->setTextFormat(Qt::RichText);
        words->setWordWrap(true);
        words->setLayoutDirection(Qt::RightToLeft);
        words->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignTop);
        words->setText(QStringLiteral("<div dir=\"rtl\" style=\"line-height:160%;\">") +
                       spans.join(QStringLiteral("&nbsp;&nbsp;")) + QStringLiteral("</div>"));
        Kit::setTextStyle(words, Kit::TextStyle::Title);
        Kit::setTone(words, Kit::Role::OnSurface);
        auto *box = new Card(m_content);
        box->setRadius(12);
        box->column()->setContentsMargins(12, 12, 12, 12);
        box->column()->addWidget(words);
        column->addWidget(box);
    }

    auto *toggle = new QToolButton(m_content);
    toggle->setObjectName(QStringLiteral("heardToggle"));
    toggle->setText(l10n::tr(QStringLiteral("ما سمعه التطبيق"), QStringLiteral("What the app heard")));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::LeftArrow);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    Kit::setTextStyle(toggle, Kit::TextStyle::BodyStrong);
    Kit::setTone(toggle, Kit::Role::OnSurface);
    auto *heard =
        label(r.heard.isEmpty() ? QStringLiteral("—") : r.heard, Kit::TextStyle::Body, Kit::Role::OnSurface);
    heard->setObjectName(QStringLiteral("feedbackHeard"));
    heard->setAlignment(Qt::AlignAbsolute | Qt::AlignRight);
    heard->setVisible(false);
    connect(toggle, &QToolButton::toggled, heard, [toggle, heard](bool open) {
        heard->setVisible(open);
        toggle->setArrowType(open ? Qt::DownArrow : Qt::LeftArrow);
    });
    column->addWidget(toggle, 0, Qt::AlignAbsolute | Qt::AlignRight);
    column->addWidget(heard);

    QColor faint = fg;
    faint.setAlphaF(0.55);
    auto *note = label(
        l10n::tr(QStringLiteral("تقدير آلي على الجهاز — قد لا يكون دقيقًا ١٠٠٪. استعن بمعلّم للتأكد."),
                 QStringLiteral("On-device estimate — may not be 100% accurate. Confirm with a teacher.")),
        Kit::TextStyle::Caption, Kit::Role::OnSurface);
    Kit::setDataColor(note, faint);
    note->setObjectName(QStringLiteral("feedbackNote"));
    column->addWidget(note);
}

QCoro::Task<> FeedbackSheet::_run() {
    const QString failed =
        l10n::tr(QStringLiteral("تعذّر تحليل التلاوة."), QStringLiteral("Could not analyze the recitation."));
    QPointer<FeedbackSheet> self(this);
    RecitationFeedback &feedback = m_feedback;
    FeedbackResult result;
    try {
        result = co_await feedback.analyze(m_recording);
    } catch (...) {
        result = FeedbackResult{};
        result.error = failed;
    }
    if (!self || isClosed())
        co_return;
    showResult(result);
}

QCoro::Task<> showFeedbackSheet(QWidget *context, Recording recording) {
    auto *sheet = new FeedbackSheet(context, recording);
    sheet->_run();
    co_await sheet->exec();
}
