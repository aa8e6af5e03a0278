#pragma once

#include "core/reading/khatma_completion.h"

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

// The name question after a completed khatma; none when dismissed.
QCoro::Task<std::optional<KhatmaConsent>> askKhatmaConsent(QWidget *context, std::optional<QString> initialName);
// The congratulation; completes when it closes.
QCoro::Task<> showKhatmaCompletionDialog(QWidget *context, bool nameShared);
