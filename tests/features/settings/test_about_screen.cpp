#include "core/credits/credits.h"
#include "core/l10n/l10n.h"
#include "features/settings/about_screen.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QString labelText(const QWidget *entry, const char *name) {
    auto *label = entry->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

class AboutTest : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override { l10n::setCurrentLocale(QLocale(QString::fromLatin1(GetParam()))); }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }
};

TEST_P(AboutTest, ShowsNameVersionAndEveryCredit) {
    const bool arabic = QByteArray(GetParam()) == "ar";
    AboutScreen about;
    about.resize(420, 860);
    about.show();
    // The Arabic name in both languages.
    EXPECT_EQ(about.nameLabel()->text(), QStringLiteral("نورافو"));
    // The version line is filled once the page is built.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !about.versionLabel()->text().isEmpty(); }, 5000));
    EXPECT_EQ(about.versionLabel()->text(),
              (arabic ? QStringLiteral("الإصدار ") : QStringLiteral("Version ")) +
                  AboutScreen::buildVersion());
    EXPECT_FALSE(AboutScreen::buildVersion().isEmpty());

    ASSERT_FALSE(credits::table().isEmpty());
    for (const credits::Entry &e : credits::table()) {
        SCOPED_TRACE(e.id.toStdString());
        auto *entry = about.creditsCard()->findChild<QWidget *>(QStringLiteral("credit_") + e.id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(labelText(entry, "what"), arabic ? e.whatAr : e.whatEn);
        EXPECT_TRUE(labelText(entry, "source").endsWith(e.source));
        EXPECT_TRUE(labelText(entry, "licence").endsWith(e.licence));
        EXPECT_TRUE(labelText(entry, "copyright").endsWith(e.copyright));
        // An entry without a version of its own is this program: the build's version.
        const QString version = labelText(entry, "version");
        EXPECT_TRUE(version.endsWith(e.version.isEmpty() ? AboutScreen::buildVersion() : e.version))
            << version.toStdString();
        if (!e.notice.isEmpty())
            EXPECT_EQ(labelText(entry, "notice"), e.notice);
    }
}

// A downloaded edition is credited with its publisher, source and version
// beside the bundled data; none is listed before anything is downloaded.
TEST_P(AboutTest, CreditsEachDownloadedEditionWithItsVersion) {
    credits::Entry edition;
    edition.id = QStringLiteral("edition-fixture_key");
    edition.whatAr = QStringLiteral("Español");
    edition.whatEn = QStringLiteral("Español");
    edition.source = QStringLiteral("fixture edition — QuranEnc.com");
    edition.version = QStringLiteral("1.0.3");
    edition.licence = QStringLiteral("fixture terms");
    edition.copyright = QStringLiteral("fixture edition");
    {
        AboutScreen before;
        EXPECT_EQ(before.creditsCard()->findChild<QWidget *>(QStringLiteral("credit_edition-fixture_key")),
                  nullptr);
    }
    credits::setDownloadedProvider([edition] { return QList<credits::Entry>{edition}; });
    AboutScreen about;
    auto *entry = about.creditsCard()->findChild<QWidget *>(QStringLiteral("credit_edition-fixture_key"));
    credits::setDownloadedProvider({});
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(labelText(entry, "source").endsWith(edition.source));
    EXPECT_TRUE(labelText(entry, "version").endsWith(QStringLiteral("1.0.3")));
}

INSTANTIATE_TEST_SUITE_P(Languages, AboutTest, ::testing::Values("ar", "en"));
} // namespace
