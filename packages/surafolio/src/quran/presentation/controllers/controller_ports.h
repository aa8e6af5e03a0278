#pragma once

// What QuranCtrl needs of controllers that live in other parts of the
// package. Each is implemented by that controller and found in the registry
// by this interface type.

// The auto-scroll controller: its hand-scrolled continuous page list.
class AutoScrollPort {
public:
    virtual ~AutoScrollPort() = default;
    virtual bool isActive() const = 0;
    virtual bool isManualScroll() const = 0;
    // 1-based page.
    virtual void jumpToPageInManualMode(int page) = 0;
};

// The recitation player's state as the page tap needs it.
class AudioPlayingPort {
public:
    virtual ~AudioPlayingPort() = default;
    virtual bool isPlaying() const = 0;
};
