#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Walks JSON text (UTF-8) once, front to back, without building values: a
// large file read into the caller's own structures costs no JSON tree.
// Malformed text throws SurafolioDataError ("JSON: <what> at offset <n>").
class JsonCursor {
  public:
    enum class Kind { object, array, string, number, boolean, null };

    // The text must outlive the cursor. Invalid UTF-8 is refused at once.
    explicit JsonCursor(QByteArrayView text);

    // The kind of the value at the cursor.
    Kind peek();
    // Enters an object; then nextMember gives each member's name (the
    // cursor is on its value, which the caller reads or skips) until it
    // returns false at the object's end.
    void enterObject();
    bool nextMember(QString *name);
    // The same, the name as its UTF-8 bytes (valid until the next call):
    // no text is made for names that are only compared.
    bool nextMember(QByteArrayView *name);
    // Enters an array; then nextElement is true before each element.
    void enterArray();
    bool nextElement();

    QString readString();
    double readNumber();
    bool readBool();
    void readNull();
    void skipValue();
    // Throws unless only white space is left.
    void expectEnd();

    [[noreturn]] void fail(const char *what) const;

  private:
    void skipSpace();
    char next(); // the next non-space character, not consumed
    void expect(char c);
    void skipString();
    QString decodeString(qsizetype start, qsizetype end);

    bool beforeMember();
    QByteArray m_name; // a member name that had escapes, decoded
    const char *m_text;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_first = false; // no member or element read yet in the innermost container
};
