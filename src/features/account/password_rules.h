#pragma once

#include <QString>
#include <QStringList>

namespace AccountRules {
// The first rule a new password breaks, as the message to show; empty when
// it is accepted. name and email are the form's other fields as typed.
QString passwordProblem(const QString &password, const QString &name = {}, const QString &email = {});
// Common passwords, lower case, checked in order.
const QStringList &denyList();
// The sign-in screen's check of its login field: empty when it passes.
QString loginProblem(const QString &login);
} // namespace AccountRules
