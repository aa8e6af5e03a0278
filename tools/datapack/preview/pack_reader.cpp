#include "tools/datapack/preview/pack_reader.h"

#include "gunzip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QtEndian>

namespace datapack {

QByteArray gunzip(const QByteArray &data)
{
    // The largest pack file inflates to a few MB.
    return Gunzip::inflate(data, 256 * 1024 * 1024).value_or(QByteArray());
}

QByteArray readGz(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return gunzip(f.readAll());
}

namespace {

quint16 u16(const QByteArray &b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}

std::optional<std::pair<quint32, quint32>> findTable(const QByteArray &font, const char *tag)
{
    const int count = u16(font, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 12 + 16 * i;
        if (rec + 16 > font.size())
            break;
        if (font.mid(rec, 4) == tag) {
            const quint32 off = u32(font, rec + 8), len = u32(font, rec + 12);
            if (qsizetype(off) + qsizetype(len) > font.size())
                return std::nullopt;
            return std::make_pair(off, len);
        }
    }
    return std::nullopt;
}

int intOf(const QJsonValue &v)
{
    return v.isString() ? v.toString().trimmed().toInt() : v.toInt();
}

} // namespace

std::optional<ColourTables> readColourTables(const QByteArray &font)
{
    const auto colr = findTable(font, "COLR");
    const auto cpal = findTable(font, "CPAL");
    if (!colr || !cpal)
        return std::nullopt;
    ColourTables t;
    const quint32 c = colr->first;
    const int bases = u16(font, c + 2);
    const quint32 baseOff = c + u32(font, c + 4), layerOff = c + u32(font, c + 8);
    const int layerCount = u16(font, c + 12);
    for (int i = 0; i < bases; ++i) {
        const qsizetype r = baseOff + 6 * i;
        const quint16 gid = u16(font, r), first = u16(font, r + 2), n = u16(font, r + 4);
        QList<ColourLayer> list;
        for (int k = first; k < first + n && k < layerCount; ++k)
            list.append({u16(font, layerOff + 4 * k), u16(font, layerOff + 4 * k + 2)});
        t.layers.insert(gid, list);
    }
    const quint32 p = cpal->first;
    const int entries = u16(font, p + 2);
    const quint32 records = p + u32(font, p + 8);
    const int firstIndex = u16(font, p + 12);
    for (int i = 0; i < entries; ++i) {
        const qsizetype r = records + 4 * (firstIndex + i);
        if (r + 4 > font.size())
            break;
        const auto *d = reinterpret_cast<const uchar *>(font.constData() + r);
        t.palette.append(QColor(d[2], d[1], d[0], d[3]));
    }
    return t;
}

Pack::Pack(const QString &assetsDir) : m_dir(assetsDir) {}

QString Pack::pageFontPath(int page) const
{
    return m_dir + QStringLiteral("/fonts/quran_fonts_qfc4/QCF4%1_COLOR-Regular.ttf.gz")
                       .arg(page, 3, 10, QLatin1Char('0'));
}

bool Pack::load(QString *error)
{
    const auto lines = QJsonDocument::fromJson(readGz(m_dir + "/jsons/qpc_v4_ayah_info.json.gz"));
    const auto words = QJsonDocument::fromJson(readGz(m_dir + "/jsons/qpc-v4.json.gz"));
    if (!lines.isArray() || !words.isObject()) {
        if (error)
            *error = QStringLiteral("layout files missing or malformed in ") + m_dir;
        return false;
    }
    for (const auto &v : lines.array()) {
        const auto o = v.toObject();
        Line l{intOf(o["page_number"]), intOf(o["line_number"]), o["line_type"].toString(),
               intOf(o["is_centered"]) == 1, intOf(o["surah_number"]), intOf(o["first_word_id"]),
               intOf(o["last_word_id"])};
        m_lines[l.page].append(l);
    }
    for (auto &list : m_lines)
        std::sort(list.begin(), list.end(), [](const Line &a, const Line &b) { return a.number < b.number; });
    const auto obj = words.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const auto o = it.value().toObject();
        Word w{intOf(o["id"]), intOf(o["surah"]), intOf(o["ayah"]), intOf(o["word"]), o["text"].toString()};
        m_words.insert(w.id, w);
    }
    return true;
}

namespace {

QString familyFrom(const QString &path)
{
    static QHash<QString, QString> loaded;
    if (loaded.contains(path))
        return loaded.value(path);
    QFile f(path);
    QString family;
    if (f.open(QIODevice::ReadOnly)) {
        const int id = QFontDatabase::addApplicationFontFromData(f.readAll());
        if (id >= 0)
            family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    loaded.insert(path, family);
    return family;
}

QString basmalaText(int surah)
{
    if (surah == 2)
        return QStringLiteral("\uFC9A\uFC9B\uFC9E\uFCA4");
    if (surah == 95 || surah == 97)
        return QStringLiteral("\uFB57\uFCAB\uFCAE\uFCB4");
    return QStringLiteral("\uFCAA\uFCAB\uFCAE\uFCB4");
}

int darkPixels(const QImage &img, int y0, int y1)
{
    int n = 0;
    for (int y = qMax(0, y0); y < qMin(img.height(), y1); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += qGray(row[x]) < 128 ? 1 : 0;
    }
    return n;
}

} // namespace

QImage Pack::drawPage(int page, int width, QList<int> *lineInk, QString *error) const
{
    const QByteArray fontBytes = readGz(pageFontPath(page));
    QRawFont raw;
    raw.loadFromData(fontBytes, 1.0, QFont::PreferNoHinting);
    const auto colours = readColourTables(fontBytes);
    if (!raw.isValid() || !colours) {
        if (error)
            *error = QStringLiteral("page font %1 does not load").arg(page);
        return {};
    }
    const QList<Line> lines = linesOf(page);
    const double margin = width * 0.05;
    const double lineWidth = width - 2 * margin;
    const double lineHeight = lineWidth / 9.0;
    const double pixelSize = lineWidth / 16.0;
    raw.setPixelSize(pixelSize);
    const int rows = page <= 2 ? 15 : qMax(15, int(lines.size()));
    QImage img(width, int(2 * margin + rows * lineHeight), QImage::Format_ARGB32);
    img.fill(QColor(0xFA, 0xF7, 0xF3));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor frame(0x77, 0x55, 0x4B);
    const QString assets = QFileInfo(pageFontPath(page)).dir().absolutePath() + "/..";
    // pages 1 and 2 stand in the middle of the page, like the printed opening
    double y = margin + (page <= 2 ? (rows - lines.size()) * lineHeight / 2 : 0);
    for (const Line &l : lines) {
        const QRectF box(margin, y, lineWidth, lineHeight);
        if (l.type == QLatin1String("surah_name")) {
            p.setPen(QPen(frame, 2));
            p.setBrush(QColor(0xEE, 0xE4, 0xD6));
            p.drawRoundedRect(box.adjusted(lineWidth * 0.08, lineHeight * 0.12, -lineWidth * 0.08, -lineHeight * 0.12),
                              lineHeight * 0.3, lineHeight * 0.3);
            QFont f(familyFrom(assets + "/surahName.ttf"));
            f.setPixelSize(int(lineHeight * 0.62));
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignCenter, QString::number(l.surah));
        } else if (l.type == QLatin1String("basmallah")) {
            QFont f(familyFrom(assets + "/bismillah.ttf"));
            f.setPixelSize(int(pixelSize * 1.05));
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignCenter, basmalaText(l.surah));
        } else {
            QList<quint32> glyphs;
            for (int id = l.firstWord; id <= l.lastWord; ++id) {
                const QString t = m_words.value(id).text;
                if (t.isEmpty())
                    continue;
                const auto g = raw.glyphIndexesForString(t);
                if (!g.isEmpty())
                    glyphs.append(g.first());
            }
            QList<double> adv;
            double natural = 0;
            for (const auto &a : raw.advancesForGlyphIndexes(glyphs)) {
                adv.append(a.x());
                natural += a.x();
            }
            const int gaps = qMax(1, int(glyphs.size()) - 1);
            double gap = pixelSize * 0.29;
            double x = margin + lineWidth;
            if (l.centred) {
                x = margin + lineWidth / 2 + (natural + gap * (glyphs.size() - 1)) / 2;
            } else {
                gap = (lineWidth - natural) / gaps;
            }
            const double baseline = y + lineHeight * 0.62;
            for (int i = 0; i < glyphs.size(); ++i) {
                x -= adv[i];
                const auto layers = colours->layers.value(glyphs[i]);
                for (const auto &layer : layers) {
                    QPainterPath path = raw.pathForGlyph(layer.glyph);
                    path.translate(x, baseline);
                    p.fillPath(path, colours->palette.value(layer.paletteIndex, Qt::black));
                }
                if (layers.isEmpty()) {
                    QPainterPath path = raw.pathForGlyph(glyphs[i]);
                    path.translate(x, baseline);
                    p.fillPath(path, Qt::black);
                }
                x -= gap;
            }
        }
        y += lineHeight;
    }
    p.end();
    if (lineInk) {
        double yy = margin + (page <= 2 ? (rows - lines.size()) * lineHeight / 2 : 0);
        for (qsizetype i = 0; i < lines.size(); ++i, yy += lineHeight)
            lineInk->append(darkPixels(img, int(yy), int(yy + lineHeight)));
    }
    return img;
}

} // namespace datapack
