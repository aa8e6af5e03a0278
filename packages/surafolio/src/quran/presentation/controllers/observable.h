#pragma once

#include <QObject>

// A value views can watch: changed() fires when set() stores a different
// value. Once closed it keeps its value and fires nothing.
class ObservableBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

signals:
    void changed();

protected:
    void notify() {
        if (!m_closed)
            emit changed();
    }

private:
    bool m_closed = false;
};

template <class T> class Observable : public ObservableBase {
public:
    explicit Observable(T initial = T{}) : m_value(std::move(initial)) {}

    const T &value() const { return m_value; }
    operator const T &() const { return m_value; }

    void set(T v) {
        if (v == m_value)
            return;
        m_value = std::move(v);
        notify();
    }
    // For a value changed in place (a list edited through mutable()).
    void refresh() { notify(); }
    T &mutableValue() { return m_value; }

private:
    T m_value;
};
