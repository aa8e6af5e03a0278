#pragma once

#include <QList>
#include <QStringList>

// Marks which expected words a recitation contains. Pure.
class RecitationGrader {
  public:
    static QList<bool> grade(const QStringList &expected, const QStringList &heard);
};
