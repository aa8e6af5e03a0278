#include "features/recordings/trim_sheet.h"

#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "core/recording/recording_store.h"
#include "core/recording/wav_util.h"
#include "features/recordings/recordings_common.h"
#include "features/recordings/recordings_palette.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/modal_overlay.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr double kHandle = 9;

QString trimFailed() {
    return l10n::tr(QStringLiteral("تعذّر القص."), QStringLiteral("Could not trim."));
}
} // namespace

RangeSlider::RangeSlider(double maximum, QWidget *parent) : QWidget(parent), m_max(maximum), m_end(maximum) {
    setObjectName(QStringLiteral("trimRange"));
    setMinimumHeight(44);
    setCursor(Qt::PointingHandCursor);
}

void RangeSlider::setRange(double start, double end) {
    start = std::clamp(start, 0.0, m_max);
    end = std::clamp(end, start, m_max);
    if (start == m_start && end == m_end)
        return;
    m_start = start;
    m_end = end;
    update();
    emit rangeChanged(m_start, m_end);
}

// The sheet runs right to left, so 0 sits at the right end.
double RangeSlider::xOf(double value) const {
    const double span = width() - 2 * kHandle;
    const double f = m_max > 0 ? value / m_max : 0;
    return layoutDirection() == Qt::RightToLeft ? width() - kHandle - f * span : kHandle + f * span;
}

double RangeSlider::valueAt(double x) const {
    const double span = std::max(1.0, width() - 2 * kHandle);
    double f = (x - kHandle) / span;
    if (layoutDirection() == Qt::RightToLeft)
        f = 1 - f;
    return std::clamp(f, 0.0, 1.0) * m_max;
}

void RangeSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = height() / 2.0;
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.2);
    p.setPen(QPen(track, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(kHandle, y), QPointF(width() - kHandle, y));
    p.setPen(QPen(RecordingsPalette::accent.lighter(125), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(xOf(m_start), y), QPointF(xOf(m_end), y));
    p.setPen(Qt::NoPen);
    p.setBrush(RecordingsPalette::accent.lighter(125));
    for (double v : {m_start, m_end})
        p.drawEllipse(QPointF(xOf(v), y), kHandle, kHandle);
    if (m_drag >= 0) {
        // The labels of the values while dragging.
        p.setPen(palette().color(QPalette::WindowText));
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        for (double v : {m_start, m_end}) {
            const QString text = formatClock(std::llround(v));
            p.drawText(QRectF(xOf(v) - 30, 0, 60, y - kHandle), Qt::AlignCenter, text);
        }
    }
}

void RangeSlider::mousePressEvent(QMouseEvent *e) {
    const double x = e->position().x();
    m_drag = std::abs(x - xOf(m_start)) <= std::abs(x - xOf(m_end)) ? 0 : 1;
    if (m_start == m_end)
        m_drag = valueAt(x) < m_start ? 0 : 1;
    mouseMoveEvent(e);
}

void RangeSlider::mouseMoveEvent(QMouseEvent *e) {
    if (m_drag < 0)
        return;
    const double v = valueAt(e->position().x());
    if (m_drag == 0)
        setRange(std::min(v, m_end), m_end);
    else
        setRange(m_start, std::max(v, m_start));
    update();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent *) {
    m_drag = -1;
    update();
}

TrimSheet::TrimSheet(QWidget *context, const Recording &recording, RecordingStore *store,
                     std::function<qint64()> nowMs)
    : RecordingSheet(context), m_recording(recording), m_store(store ? *store : RecordingStore::instance()),
      m_now(nowMs ? std::move(nowMs) : [] { return QDateTime::currentMSecsSinceEpoch(); }) {
    setObjectName(QStringLiteral("trimSheet"));
    _total = std::max<double>(double(recording.durationMs), 1.0);
    const QString fg = textColor().name();
    addTitle(Fa::Scissors, l10n::tr(QStringLiteral("قص التسجيل"), QStringLiteral("Trim recording")));

    m_slider = new RangeSlider(_total, panel());
    QPalette pal = m_slider->palette();
    pal.setColor(QPalette::WindowText, textColor());
    m_slider->setPalette(pal);
    body()->addWidget(m_slider);

    auto *ends = new QHBoxLayout;
    m_startText = new QLabel(panel());
    m_startText->setObjectName(QStringLiteral("trimStart"));
    m_endText = new QLabel(panel());
    m_endText->setObjectName(QStringLiteral("trimEnd"));
    for (QLabel *l : {m_startText, m_endText}) {
        Kit::setTextStyle(l, Kit::TextStyle::Small);
        Kit::setTone(l, Kit::Role::OnSurface);
    }
    ends->addWidget(m_startText);
    ends->addStretch();
    ends->addWidget(m_endText);
    body()->addLayout(ends);

    m_lengthText = new QLabel(panel());
    m_lengthText->setObjectName(QStringLiteral("trimLength"));
    m_lengthText->setAlignment(Qt::AlignCenter);
    Kit::setTextStyle(m_lengthText, Kit::TextStyle::BodyStrong);
    Kit::setTone(m_lengthText, Kit::Role::OnSurface);
    body()->addWidget(m_lengthText);

    m_save = new SheetButton(l10n::tr(QStringLiteral("حفظ كمقطع جديد"), QStringLiteral("Save as new clip")),
                             Fa::FloppyOutline, panel());
    m_save->setObjectName(QStringLiteral("trimSave"));
    body()->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { _save(); });
    connect(m_slider, &RangeSlider::rangeChanged, this, &TrimSheet::refresh);
    refresh();
}

void TrimSheet::setSelection(double start, double end) {
    m_slider->setRange(start, end);
    refresh();
}

void TrimSheet::refresh() {
    const double s = start();
    const double e = end();
    m_startText->setText(l10n::tr(QStringLiteral("البداية"), QStringLiteral("Start")) + QStringLiteral(": ") +
                         formatClock(std::llround(s)));
    m_endText->setText(l10n::tr(QStringLiteral("النهاية"), QStringLiteral("End")) + QStringLiteral(": ") +
                       formatClock(std::llround(e)));
    m_lengthText->setText(l10n::tr(QStringLiteral("المدة بعد القص"), QStringLiteral("Trimmed length")) +
                          QStringLiteral(": ") + formatClock(std::llround(e - s)));
    m_save->setBusy(_busy);
    m_save->setEnabled(!_busy && selectionValid());
}

QString TrimSheet::clipFolder() const {
    if (m_store.isOwnFile(m_recording.filePath))
        return QFileInfo(m_recording.filePath).absolutePath();
    // Never the decoding cache: its sweep would delete a listed clip.
    return m_store.folder();
}

QCoro::Task<> TrimSheet::_save() {
    if (_busy)
        co_return;
    _busy = true;
    refresh();
    QPointer<TrimSheet> self(this);
    bool ok = false;
    try {
        const qint64 now = m_now();
        const QString folder = clipFolder();
        QDir().mkpath(folder);
        const QString output = QDir(folder).filePath(QStringLiteral("rec_%1.wav").arg(now));
        const qint64 startMs = std::llround(start());
        const qint64 endMs = std::llround(end());
        if (const std::optional<QString> written =
                WavUtil::trimFile(m_recording.filePath, output, startMs, endMs)) {
            qint64 length = 0;
            QFile file(*written);
            if (file.open(QIODevice::ReadOnly))
                if (const std::optional<WavInfo> info = WavUtil::readHeader(file.readAll()))
                    length = info->durationMs();
            file.close();
            Recording clip;
            clip.id = QString::number(now);
            clip.filePath = *written;
            clip.surahNumber = m_recording.surahNumber;
            clip.surahName = m_recording.surahName;
            clip.ayahNumber = m_recording.ayahNumber;
            clip.title = m_recording.title + QStringLiteral(" ✂️");
            clip.durationMs = length > 0 ? length : std::llround(end() - start());
            clip.createdAt = QDateTime::fromMSecsSinceEpoch(now);
            clip.favorite = false;
            clip.dedication = m_recording.dedication;
            clip.kind = m_recording.kind;
            clip.reciter = m_recording.reciter;
            ok = m_store.add(clip);
            if (!ok)
                QFile::remove(*written);
        }
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    _busy = false;
    refresh();
    if (ok)
        dismiss();
    else
        showSnackBar(this, trimFailed());
}

QCoro::Task<> showTrimSheet(QWidget *context, Recording recording) {
    if (!recording.filePath.toLower().endsWith(QLatin1String(".wav"))) {
        showSnackBar(context,
                     l10n::tr(QStringLiteral("القص متاح للتسجيلات الجديدة فقط (WAV)."),
                              QStringLiteral("Trimming is available for new (WAV) recordings only.")));
        co_return;
    }
    auto *sheet = new TrimSheet(context, recording);
    co_await sheet->exec();
}
