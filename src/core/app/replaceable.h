#pragma once

// A process-wide instance made on first use, which start-up or a test may
// replace; replacing it with nullptr brings back the one made here.
template <class T> struct Replaceable {
    static inline T *replaced = nullptr;
    static T &get() {
        if (replaced)
            return *replaced;
        static T made;
        return made;
    }
};
