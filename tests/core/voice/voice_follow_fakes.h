#pragma once

#include "core/clock/app_clock.h"
#include "core/voice/recitation_source.h"

#include <QFuture>
#include <QMap>
#include <QPointer>
#include <QtGlobal>
#include <functional>
#include <stdexcept>

// Time that moves only when a test moves it; due timers fire in order.
class FakeClock final : public Clock {
  public:
    FakeClock() {
        now = [this] { return QDateTime::fromMSecsSinceEpoch(m_now, Qt::UTC); };
        startTimer = [this](int ms, bool repeating, QObject *context, std::function<void()> fire) {
            const int id = ++m_lastId;
            m_timers.insert(id, {m_now + ms, ms, repeating, context, std::move(fire)});
            return id;
        };
        cancelTimer = [this](int id) { m_timers.remove(id); };
    }
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    void advance(qint64 ms) {
        const qint64 target = m_now + ms;
        for (;;) {
            int due = 0;
            qint64 when = target + 1;
            for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it) {
                if (it->due < when) {
                    when = it->due;
                    due = it.key();
                }
            }
            if (!due)
                break;
            m_now = when;
            Timer t = m_timers.value(due);
            if (t.repeating)
                m_timers[due].due += t.interval;
            else
                m_timers.remove(due);
            if (t.context)
                t.fire();
        }
        m_now = target;
    }
    int pendingTimers() const { return int(m_timers.size()); }

  private:
    struct Timer {
        qint64 due = 0;
        int interval = 0;
        bool repeating = false;
        QPointer<QObject> context;
        std::function<void()> fire;
    };
    qint64 m_now = 1'000'000'000; // far from 0: "no jump yet" is 0
    int m_lastId = 0;
    QMap<int, Timer> m_timers;
};

// A recitation source the test drives by hand.
class ScriptedSource final : public RecitationSource {
  public:
    bool initResult = true;
    bool available = true;
    bool throwOnListen = false;
    bool listeningNow = false;
    QFuture<bool> pendingInit; // when set, initialize answers it
    int initCalls = 0, listenCalls = 0, resetCalls = 0, cancelCalls = 0, stopCalls = 0;
    ErrorHandler initError;
    ErrorHandler onError;
    HypothesisHandler onHypothesis;
    SessionEndHandler onSessionEnd;

    QFuture<bool> initialize(ErrorHandler e) override {
        ++initCalls;
        initError = std::move(e);
        if (pendingInit.isValid())
            return pendingInit;
        return QtFuture::makeReadyFuture(initResult);
    }
    bool isAvailable() const override { return available; }
    bool isListening() const override { return listeningNow; }
    QFuture<void> listenOnce(const QString &, ErrorHandler e, HypothesisHandler h,
                             SessionEndHandler end) override {
        ++listenCalls;
        if (throwOnListen)
            throw std::runtime_error("microphone busy");
        onError = std::move(e);
        onHypothesis = std::move(h);
        onSessionEnd = std::move(end);
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> stop() override {
        ++stopCalls;
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> cancel() override {
        ++cancelCalls;
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> reset() override {
        ++resetCalls;
        return QtFuture::makeReadyFuture();
    }

    // Every alternative becomes one wording of one hypothesis.
    void hear(const QStringList &alternatives) {
        RecognitionHypothesis h;
        for (const QString &a : alternatives)
            h.alternatives.append({a});
        onHypothesis(h);
    }
    void hear(const QString &text) { hear(QStringList{text}); }
    void error(const QString &message) { onError(message); }
    void endSession() { onSessionEnd(); }
};
