#include "features/reader/quran_reader_screen.h"

#include "core/khatma/khatma_service.h"
#include "core/reading/reading_progress.h"
#include "features/reader/khatma_dialogs.h"
#include "widgets/app_scope.h"

// A page read counts towards the khatma; the last page of one celebrates it.

// ------------------------------------------------------------------ reading progress

QCoro::Task<> QuranReaderScreen::_recordReadingProgress(int page) {
    ReadingProgress &progress = m_progress ? *m_progress : ReadingProgress::instance();
    bool completed = false;
    try {
        completed = progress.recordPage(page);
    } catch (...) {
        co_return;
    }
    if (completed && shown())
        co_await _celebrateKhatma();
}

QCoro::Task<> QuranReaderScreen::_celebrateKhatma() {
    ReadingProgress &progress = m_progress ? *m_progress : ReadingProgress::instance();
    const int count = progress.khatmaCount();
    QPointer<QuranReaderScreen> self(this);
    KhatmaCompletionHooks hooks = m_khatmaHooks;
    hooks.stillShown = [self] { return self && self->shown(); };
    if (!hooks.requireLogin)
        hooks.requireLogin = [self](QString reason) -> QCoro::Task<bool> {
            // The sign-in the root view offers (the account screens'), if any.
            const AppScope *scope = self ? AppScope::of(self) : nullptr;
            const AppScope::LoginGate gate = scope ? scope->loginGate() : AppScope::LoginGate();
            if (!gate)
                co_return false;
            co_return co_await gate(self, reason);
        };
    if (!hooks.makeSender)
        hooks.makeSender = [] { return std::make_unique<KhatmaService>(); };
    if (!hooks.askConsent)
        hooks.askConsent =
            [self](std::optional<QString> initial) -> QCoro::Task<std::optional<KhatmaConsent>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await askKhatmaConsent(self, initial);
        };
    if (!hooks.showCompletionDialog)
        hooks.showCompletionDialog = [self](bool shared) -> QCoro::Task<> {
            if (self)
                co_await showKhatmaCompletionDialog(self, shared);
        };
    co_await celebrateKhatma(count, settings(), hooks);
}
