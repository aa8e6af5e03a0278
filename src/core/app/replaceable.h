#pragma once

#include <QCoreApplication>
#include <QPointer>

// How the instance a service makes for itself lives.
enum class Lifetime {
    // Made on first use and kept until exit; a reset brings back that one.
    Process,
    // Let go (never deleted: a screen may still hold it) whenever it is
    // replaced, so the first use after a reset makes a new one that carries
    // nothing of the state before.
    UntilReplaced,
    // A child of the application object, so its timers die before the event
    // loop; made again on use after that object is gone.
    Application,
};

// A process-wide instance made on first use, which start-up or a test may
// replace; replacing it with nullptr brings back the one made here.
template <class T, Lifetime L = Lifetime::Process> class Replaceable {
  public:
    static T &get() {
        return get([] { return new T(); });
    }

    // `make` builds the instance where T's defaults do not.
    template <class Make> static T &get(Make make) {
        if (s_replaced)
            return *s_replaced;
        if constexpr (L == Lifetime::Process) {
            return once();
        } else if constexpr (L == Lifetime::UntilReplaced) {
            if (!s_made)
                s_made = make();
            return *s_made;
        } else {
            QPointer<T> &made = owned();
            if (!made) {
                made = make();
                made->setParent(QCoreApplication::instance());
            }
            return *made;
        }
    }

    static void replace(T *instance) {
        s_replaced = instance;
        if constexpr (L == Lifetime::UntilReplaced)
            s_made = nullptr;
    }

    // For a replacement's destructor: no dangling instance after it.
    static void forget(T *instance) {
        if (s_replaced == instance)
            s_replaced = nullptr;
    }

  private:
    static T &once() {
        static T made;
        return made;
    }
    static QPointer<T> &owned() {
        static QPointer<T> made;
        return made;
    }

    static inline T *s_replaced = nullptr;
    static inline T *s_made = nullptr;
};
