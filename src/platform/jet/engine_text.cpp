// The engine's text form (engine_text.h) and its reading back (value.h).
#include "platform/jet/engine_text.h"

#include "platform/jet/value.h"

#include <QStringDecoder>

#include <cstring>

namespace jet {

namespace {

/// UTF-8 to UTF-16 with a U+FEFF at the start kept.
QString decodeKeepingMark(const char* p, qsizetype n)
{
    // Only a text that starts with the three mark bytes takes the stateless decoder with
    // ConvertInitialBom, which turns those bytes into U+FEFF instead of dropping them; every other
    // text goes through fromUtf8.
    if (n >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') {
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless
                                                      | QStringConverter::Flag::ConvertInitialBom);
        return dec.decode(QByteArrayView(p, n));
    }
    return QString::fromUtf8(p, n);
}

/// Whether the bytes at p are half a surrogate pair as writeUtf8 writes it
/// (ED A0..BF 80..BF).
bool surrogateAt(const char* p, const char* end)
{
    // The mask on the second byte accepts A0..BF, which decode to the code units D800..DFFF; the
    // third byte need only be a continuation byte, and fewer than three bytes left never match.
    return end - p >= 3 && uchar(p[0]) == 0xED && (uchar(p[1]) & 0xE0) == 0xA0 && (uchar(p[2]) & 0xC0) == 0x80;
}

} // namespace

// Walks the units one at a time: one byte below 0x80, two below 0x800, four for a high half
// directly followed by a low half, and three for anything else. No unit takes more than three
// bytes, since a pair writes four bytes for two units.
char* writeUtf8(const char16_t* t, qsizetype n, char* out)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t u = t[k];
        if (u < 0x80) {
            *o++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (u >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n && t[k + 1] >= 0xDC00 && t[k + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written
            // as F0 9F 98 80.
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(t[k + 1]) - 0xDC00);
            ++k;
            *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {   // the rest of the plane, and half a pair as its own unit
            *o++ = static_cast<unsigned char>(0xE0 | (u >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
    }
    return reinterpret_cast<char*>(o);
}

QByteArray utf8OfText(QStringView text)
{
    // Without a lone half, Qt's own encoder writes the same bytes, so only texts that hold one
    // take the hand-written path.
    if (!hasLoneSurrogate(text))
        return text.toUtf8();
    // Sized for the worst case of three bytes a unit, then cut to what writeUtf8 actually wrote.
    QByteArray out(text.size() * 3, Qt::Uninitialized);
    const char* end = writeUtf8(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), out.data());
    out.truncate(end - out.constData());
    return out;
}

QString textFromUtf8(const char* p, qsizetype n)
{
    if (n <= 0)
        return decodeKeepingMark(p, n);
    const char* const end = p + n;
    const char* at = p;
    // Most texts hold no half pair: one look for the byte that starts one.
    while ((at = static_cast<const char*>(std::memchr(at, 0xED, size_t(end - at)))) && !surrogateAt(at, end))
        ++at;
    // No encoded half anywhere, so the whole text decodes in one call.
    if (!at)
        return decodeKeepingMark(p, n);
    // Otherwise the text is decoded in runs between the encoded halves, with each half put in as
    // its own unit. Each run goes through decodeKeepingMark, so a mark right after a half is kept
    // too.
    QString out;
    out.reserve(n);
    const char* from = p;
    for (; at < end; ++at) {
        if (!surrogateAt(at, end))
            continue;
        out += decodeKeepingMark(from, at - from);
        // Rebuilds the unit from the low six bits of the last two bytes: ED A0 80 gives 0xD000 |
        // (0x20 << 6) | 0 = 0xD800.
        out += QChar(char16_t(0xD000 | ((uchar(at[1]) & 0x3F) << 6) | (uchar(at[2]) & 0x3F)));
        from = at + 3;
        // Together with the loop's own step, this moves past all three bytes of the half.
        at += 2;
    }
    out += decodeKeepingMark(from, end - from);
    return out;
}

qsizetype mapCaseAt(QStringView text, qsizetype i, bool upper, char16_t* out)
{
    const QChar c = text[i];
    // A full pair is mapped as one code point.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        const char32_t cp = QChar::surrogateToUcs4(c, text[i + 1]);
        const char32_t m = upper ? QChar::toUpper(cp) : QChar::toLower(cp);
        // When the mapped character fits in one unit, the original pair is written back unchanged,
        // so the text's length is kept.
        const bool pair = QChar::requiresSurrogates(m);
        out[0] = pair ? QChar::highSurrogate(m) : c.unicode();
        out[1] = pair ? QChar::lowSurrogate(m) : text[i + 1].unicode();
        return 2;
    }
    // QChar's own mapping is the simple one: one character to one.
    out[0] = c.isSurrogate() ? c.unicode() : (upper ? c.toUpper() : c.toLower()).unicode();
    return 1;
}

namespace {

QString mappedCase(QStringView text, bool upper)
{
    // The result has the input's length because mapCaseAt writes exactly as many units as it
    // consumes, each at the same offset it read from.
    QString out(text.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < text.size();)
        i += mapCaseAt(text, i, upper, o + i);
    return out;
}

} // namespace

QString upperText(QStringView text) { return mappedCase(text, true); }
QString lowerText(QStringView text) { return mappedCase(text, false); }

} // namespace jet
