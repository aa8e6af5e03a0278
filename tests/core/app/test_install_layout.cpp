#include "core/app/install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// An installation anywhere (a moved prefix, a scratch DESTDIR) finds its
// share/nuravo from its bin folder; a lone executable finds nothing.
TEST(InstallLayout, FindsTheDataBesideTheBinFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir prefix(root.filePath("some prefix/usr"));
    ASSERT_TRUE(prefix.mkpath("bin"));
    EXPECT_EQ(InstallLayout::dataDirFor(prefix.filePath("bin")), QString()) << "no data installed yet";
    ASSERT_TRUE(prefix.mkpath("share/nuravo"));
    EXPECT_EQ(InstallLayout::dataDirFor(prefix.filePath("bin")), prefix.filePath("share/nuravo"));
    EXPECT_EQ(InstallLayout::dataDirFor(prefix.filePath("bin/")), prefix.filePath("share/nuravo"));
    EXPECT_EQ(InstallLayout::dataDirFor(QString()), QString());
}

// The build tree's programs (this test among them) read the sources' data,
// where the display package's files are kept.
TEST(InstallLayout, TheBuildTreeReadsTheSources) {
    EXPECT_FALSE(InstallLayout::isInstalled());
    const QString data = InstallLayout::dataDir();
    EXPECT_EQ(QDir(data).canonicalPath(), QDir(QStringLiteral(NURAVO_SOURCE_DIR)).canonicalPath());
    EXPECT_TRUE(QDir(data).exists("packages/surafolio/assets/jsons")) << data.toStdString();
    EXPECT_EQ(InstallLayout::dataDirFor(QCoreApplication::applicationDirPath() + "/deeper"), data);
}
