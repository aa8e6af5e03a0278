#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// Reads the mushaf data pack as the views will: the line and word files and the
// per-page colour fonts, and draws a page the way a colour-aware renderer would.
namespace datapack {

QByteArray gunzip(const QByteArray &data);
QByteArray readGz(const QString &path);

struct Line {
    int page = 0;
    int number = 0;
    QString type;
    bool centred = false;
    int surah = 0;
    int firstWord = 0;
    int lastWord = 0;
};

struct Word {
    int id = 0;
    int surah = 0;
    int ayah = 0;
    int word = 0;
    QString text;
};

struct ColourLayer {
    quint16 glyph = 0;
    quint16 paletteIndex = 0;
};

// COLR version 0 layers by base glyph, and palette 0 of CPAL.
struct ColourTables {
    QHash<quint16, QList<ColourLayer>> layers;
    QList<QColor> palette;
};

std::optional<ColourTables> readColourTables(const QByteArray &font);

class Pack {
public:
    explicit Pack(const QString &assetsDir);
    bool load(QString *error);

    QString pageFontPath(int page) const;
    QList<Line> linesOf(int page) const { return m_lines.value(page); }
    const QHash<int, Word> &words() const { return m_words; }

    // Draws one page into an image of the given width; ink in the text colour.
    // lineInk, when given, receives the number of dark pixels per drawn line.
    QImage drawPage(int page, int width, QList<int> *lineInk = nullptr, QString *error = nullptr) const;

private:
    QString m_dir;
    QHash<int, QList<Line>> m_lines;
    QHash<int, Word> m_words;
};

} // namespace datapack
