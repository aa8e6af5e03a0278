// tajweed_classify: writes the tajweed class file of the whole mushaf for the
// data pack builder and prints how many letters each class coloured.

#include "tools/tajweed/src/tajweed_class_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

using namespace nuravo::tajweed;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes, QString &error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tajweed_classify"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Classifies every letter of the Uthmani text by its tajweed rule."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("quran.json"),
                                 QStringLiteral("quran-json's dist/quran.json"));
    parser.addPositionalArgument(QStringLiteral("out.json"), QStringLiteral("the class file to write"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << parser.helpText();
        return 2;
    }

    QList<SourceAyah> source;
    QString error;
    if (!loadSourceAyahs(args[0], source, error)) {
        err << "tajweed_classify: " << error << '\n';
        return 1;
    }
    QList<ClassifiedAyah> classified;
    classified.reserve(source.size());
    Coverage coverage{};
    for (const SourceAyah &ayah : std::as_const(source)) {
        // A thin space inside a word (2:72) is a spacing glitch of the source that
        // the pack's text drops; the classes follow that text code point for code point.
        const QString text = QString(ayah.text).remove(QChar(0x2009));
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QList<WordClasses> classes = TajweedClassifier::classifyWords(words);
        addCoverage(words, classes, coverage);
        classified.append({ayah.surah, ayah.ayah, classes});
    }
    if (!writeFile(args[1], classFileJson(classified), error)) {
        err << "tajweed_classify: " << error << '\n';
        return 1;
    }

    QTextStream out(stdout);
    out << "ayahs: " << classified.size() << '\n' << "letters coloured per class:\n";
    for (const TajweedClassInfo &info : tajweedClasses())
        out << QStringLiteral("  %1 %2")
                   .arg(QString::fromLatin1(info.key), -20)
                   .arg(coverage[size_t(info.id)], 7)
            << '\n';
    return 0;
}
