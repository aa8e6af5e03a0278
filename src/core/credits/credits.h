// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The one table of bundled data and fonts with their sources and terms. The
// About screen shows it; the README's credits list is made from it.
namespace credits {

struct Entry {
    QString id;
    QString whatAr;
    QString whatEn;
    QString source;
    QString version;
    QString licence;
    QString licenceId; // the licence's short name in the package's copyright file
    QString copyright; // holders and years, or why there are none
    QString notice;
    QString licenceFile; // repository-relative; empty where the terms have no file
    QString npm;         // pinned npm package the data comes from, if any
    QStringList files;   // repository-relative paths; '*' matches within one folder
    bool shipped = true; // false: fetched by the user's copy at run time, no file of it in the package
};

struct Program {
    QString name;
    QString licence;
    QString licenceFile;
};

const QList<Entry> &table();
const Program &program();

// Texts the user's copy downloaded (a tafsir or translation edition), each
// with its publisher, source and version. The start-up wiring says where
// they are found; none until it does.
void setDownloadedProvider(std::function<QList<Entry>()> provider);
QList<Entry> downloaded();

// The README's credits list (third-party entries only).
QString markdown();

// Whether a repository-relative path is named by an entry's file patterns.
bool covers(const Entry &entry, const QString &path);

} // namespace credits
