// Text as the engine stores it. The engine keeps text as UTF-8, and every
// text goes to it in that form, converted by us: never through its UTF-16
// calls, which take a U+FEFF or U+FFFE at the start of a text for a
// byte-order mark (whatever byte order they are told) and join half a
// surrogate pair with whatever follows it. Half a pair, which UTF-8 proper
// cannot hold, is written as the three bytes of its own code unit (the form
// the engine itself gives such a half at the end of a text), and
// textFromUtf8 (value.h) reads it back as itself.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace jet {

/// The text in the engine's form, every character kept.
QByteArray utf8OfText(QStringView text);

/// The same written at out, which has room for 3 bytes a code unit; returns
/// the end of what was written.
char* writeUtf8(const char16_t* text, qsizetype n, char* out);

/// The character (a surrogate pair counts as one) that starts at text[i] in
/// upper or lower case, written to out; returns the code units taken, which
/// is also the number written. The mapping is one character to one: a
/// character whose capital is more than one character ("ß", "ﬁ") stays as it
/// is, and half a surrogate pair stays too, so a text keeps its length.
qsizetype mapCaseAt(QStringView text, qsizetype i, bool upper, char16_t* out);

/// The text in upper or lower case by mapCaseAt: UCase and LCase.
QString upperText(QStringView text);
QString lowerText(QStringView text);

} // namespace jet
