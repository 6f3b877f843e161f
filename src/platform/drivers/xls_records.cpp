// The text reader of xls_records.h.
#include "platform/drivers/xls_records.h"

#include "platform/drivers/read_boundary.h"

#include <algorithm>

namespace drivers {

void xlsDamaged(const char* why) { throw XlsDamage{QString::fromLatin1(why)}; }

namespace xlsrec {

namespace {
constexpr const char* kHalfCharacter = "a text of the workbook holds half of a character (a lone surrogate)";
}

bool XlsTextRun::nextPart()
{
    // The current record ends where the next one's header starts; a
    // CONTINUE without bytes (other writers leave them) is passed over.
    for (;;) {
        if (!continues()) {
            if (cut_) {
                wasCut_ = true;
                return false;
            }
            xlsDamaged(why_);
        }
        const Record r = recordAt(s_, end_);
        if (r.end() > s_.size())
            xlsDamaged("a record of the workbook runs past its end");
        at_ = r.body();
        end_ = r.end();
        if (r.len > 0)
            return true;
    }
}

void XlsTextRun::skip(qsizetype n)
{
    while (n > 0) {
        if (at_ == end_ && !nextPart())
            return;
        const qsizetype here = std::min(n, end_ - at_);
        at_ += here;
        n -= here;
    }
}

void XlsTextRun::unicode(qsizetype chars, XlsChars* out)
{
    if (chars == 0 && at_ == end_)
        return;   // an empty text may leave out its flags byte
    if (at_ == end_ && !nextPart())
        return;
    unsigned flags = byteHere();
    const qsizetype runs = flags & 0x08 ? wordHere() : 0;
    const qsizetype ext = flags & 0x04 ? dwordHere() : 0;
    // The count is only a claim: room is made as the characters come.
    bool high = false;   // the last character was the first half of a pair
    while (chars > 0) {
        if (at_ == end_) {
            if (!nextPart())
                break;
            flags = byteHere();
            continue;   // a part may hold its flags byte alone
        }
        const int width = flags & 0x01 ? 2 : 1;
        const qsizetype here = std::min(chars, (end_ - at_) / width);
        if (here == 0) {
            // Less than a character left in the part: other writers leave
            // a byte there and go on with the text in the next CONTINUE.
            if (continues()) {
                at_ = end_;
                continue;
            }
            if (cut_) {
                wasCut_ = true;
                break;
            }
            xlsDamaged("a text of the workbook is split inside a character");
        }
        const auto* p = reinterpret_cast<const unsigned char*>(s_.constData() + at_);
        char16_t* to = out ? out->room(std::size_t(here)) : nullptr;
        if (width == 2) {
            // Surrogates (D800 to DFFF) are rare: the characters are taken
            // in one plain pass, and looked at one by one only where the
            // part holds one or a pair is open.
            unsigned any = high ? 1 : 0;
            if (to) {
                for (qsizetype i = 0; i < here; ++i) {
                    const char16_t c = char16_t(p[2 * i] | p[2 * i + 1] << 8);
                    any |= (c & 0xF800) == 0xD800;
                    to[i] = c;
                }
            } else {
                for (qsizetype i = 0; i < here; ++i)
                    any |= (p[2 * i + 1] & 0xF8) == 0xD8;
            }
            for (qsizetype i = 0; any && i < here; ++i) {
                const char16_t c = char16_t(p[2 * i] | p[2 * i + 1] << 8);
                // The high half first, then the low one.
                if ((c & 0xF800) == 0xD800) {
                    if ((c & 0x0400) == 0 ? high : !high)
                        xlsDamaged(kHalfCharacter);
                    high = (c & 0x0400) == 0;
                } else if (high) {
                    xlsDamaged(kHalfCharacter);
                }
            }
        } else {
            if (high)
                xlsDamaged(kHalfCharacter);
            if (to)
                for (qsizetype i = 0; i < here; ++i)
                    to[i] = char16_t(p[i]);
        }
        if (out)
            out->grew(std::size_t(here));
        at_ += here * width;
        chars -= here;
    }
    if (high)
        xlsDamaged(kHalfCharacter);
    skip(runs * 4 + ext);
}

QByteArrayView XlsTextRun::gathered(qsizetype n, QByteArray& spill)
{
    spill.resize(0);
    while (n > 0) {
        if (at_ == end_ && !nextPart())
            break;
        const qsizetype here = std::min(n, end_ - at_);
        spill.append(s_.constData() + at_, here);
        at_ += here;
        n -= here;
    }
    return QByteArrayView(spill);
}

SharedTextsRead sharedTexts(const QByteArray& s, const Record& sst, XlsTextPool* pool)
{
    const char* const why = "a shared text of the workbook runs past its records";
    XlsTextRun run(s, sst, 8, why);
    if (pool) {
        // Each text takes at least three bytes, and there are no more
        // characters than bytes in the SST and the CONTINUE records after
        // it: room for that much, not for what the count claims.
        qsizetype bytes = sst.len;
        for (qsizetype at = sst.end(); at + 4 <= s.size() && u16(s, at) == kContinue; at += 4 + u16(s, at + 2))
            bytes += u16(s, at + 2);
        pool->spans.reserve(std::size_t(bytes / 3));
        pool->shortSizes.reserve(std::size_t(bytes / 3));
        pool->chars.reserve(std::size_t(bytes));
    }
    SharedTextsRead read;
    for (;; ++read.count) {
        if ((read.count & 4095) == 0)
            xlsAtWork();
        if (run.atEnd() && !run.continues())
            return read;   // the records end after the last text
        const std::size_t at = pool ? pool->chars.size() : 0;
        try {
            run.nextIfAtEnd();
            const unsigned chars = run.wordHere();
            run.unicode(chars, pool ? &pool->chars : nullptr);
        } catch (const XlsDamage& d) {
            // A text cut short or broken ends the texts: a cell numbering
            // it or one after it is refused with the reason.
            if (pool)
                pool->chars.shrink(at);
            read.stop = d.why;
            return read;
        }
        if (pool)
            pool->keep(at);
    }
}

qsizetype sheetStart(const QByteArray& s, bool biff8, qsizetype given, std::size_t number)
{
    if (given >= 0 && given + 4 <= s.size() && u16(s, given) == kBof)
        return given;
    XlsRecords walk(s, biff8);
    Record r;
    int depth = 0;
    std::size_t substream = 0;
    while (walk.wholeAhead() && walk.next(r)) {
        if (r.type == kBof) {
            if (depth++ == 0 && substream++ == number + 1)
                return r.at;
        } else if (r.type == kEof && depth > 0) {
            --depth;
        }
    }
    return -1;
}

} // namespace xlsrec
} // namespace drivers
