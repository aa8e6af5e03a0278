#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

// The title bar of the practice screens over the mushaf page: a back arrow,
// the surah's name and an optional progress text at the end.
namespace PracticeBar {
QWidget *make(QWidget *parent, const QString &title, std::function<void()> onBack, QLabel **titleLabel,
              QLabel **trailing = nullptr);
} // namespace PracticeBar
