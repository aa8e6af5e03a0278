#pragma once

#include "quran/presentation/controllers/controller_ports.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "tests/packages/surafolio_ctrl/fake_mushaf.h"

#include <QCoroTask>
#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

// Collects the update channels a controller fires ("" for an update without ids).
struct ChannelLog {
    explicit ChannelLog(SurafolioController &c) {
        QObject::connect(&c, &SurafolioController::updated, &c,
                         [this](const QString &ch) { channels << ch; });
    }
    QStringList channels;
};

struct FakeAutoScroll : SurafolioController, AutoScrollPort {
    bool active = false, manual = false;
    QList<int> manualJumps;
    bool isActive() const override { return active; }
    bool isManualScroll() const override { return manual; }
    void jumpToPageInManualMode(int page) override { manualJumps << page; }
};

struct FakeAudio : SurafolioController, AudioPlayingPort {
    bool playing = false;
    bool isPlaying() const override { return playing; }
};

// A registered QuranCtrl on the fake mushaf, its text loaded.
class QuranCtrlTest : public ::testing::Test {
  protected:
    QuranCtrl &makeCtrl(bool load = true, const std::function<void(QList<SurahModel> &)> &edit = {}) {
        source = std::make_shared<FakeTextSource>();
        if (edit)
            edit(source->surahs);
        ctrl = ControllerRegistry::instance().put(std::make_unique<QuranCtrl>(source));
        if (load)
            QCoro::waitFor(ctrl->ensureCoreDataLoaded());
        return *ctrl;
    }
    BoxFixture fixture;
    std::shared_ptr<FakeTextSource> source;
    QuranCtrl *ctrl = nullptr;
};
