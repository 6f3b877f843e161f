/*
 * Reads, takes apart, rewrites and checks BIFF workbooks held in OLE compound files through
 * libgsf. readStream takes out the workbook stream, and parse splits it into records, each keeping
 * its offset in the stream as origin. editRecords lets a callback change those records, moves the
 * sheet offsets along and writes the result back as a file with that one stream. putFormulas
 * builds on this to swap chosen number cells for formula records with stored results. writePeople
 * and writeStreams make new files, and the xlrd helpers run the system python3 over a list of
 * files and read back one JSON answer per file.
 */
#include "support/xls_fixture.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "platform/drivers/xls_writer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <map>

namespace xlsfixture {

std::uint16_t u16(const std::string& s, std::size_t at)
{
    // Little-endian: the byte at `at` is the low byte. There is no bounds check, so at+1 must lie
    // inside s.
    return std::uint16_t(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}
// Joins two 16-bit halves with the low half first. Bytes 01 00 02 00 give 0x00020001.
std::uint32_t u32(const std::string& s, std::size_t at) { return u16(s, at) | std::uint32_t(u16(s, at + 2)) << 16; }
double f64(const std::string& s, std::size_t at)
{
    double d;
    // Copies the eight bytes at `at` as they lie into a double. The caller must leave eight bytes
    // from `at`.
    std::memcpy(&d, s.data() + at, 8);
    return d;
}
// The low byte comes first, so 0x0203 becomes the two bytes 03 02.
std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
std::string le64(double v)
{
    std::string s(8, '\0');
    // The double's eight raw bytes, the reverse of f64.
    std::memcpy(s.data(), &v, 8);
    return s;
}

// Tries the stream "Workbook" first, then "Book"; the first one found is read and its name
// reported. An unopenable or non-OLE file, a missing stream or a failed read all give an empty
// string.
std::string readStream(const QString& path, std::string* name)
{
    gsf_init();
    std::string out;
    GsfInput* in = gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!in)
        return out;
    if (GsfInfile* ole = gsf_infile_msole_new(in, nullptr)) {
        for (const char* n : {"Workbook", "Book"}) {
            if (GsfInput* s = gsf_infile_child_by_name(ole, n)) {
                out.resize(std::size_t(gsf_input_size(s)));
                // An empty stream skips the read. A failed read clears what was sized, so the
                // caller sees nothing rather than zeros.
                if (!out.empty() && !gsf_input_read(s, out.size(), reinterpret_cast<guint8*>(out.data())))
                    out.clear();
                g_object_unref(s);
                if (name)
                    *name = n;
                break;
            }
        }
        g_object_unref(ole);
    }
    g_object_unref(in);
    return out;
}

// Each record is a 4-byte header, holding a 16-bit id and a 16-bit body length, followed by the
// body. A header 01 00 02 00 at offset 0 gives id 1, a two-byte body and origin 0, and the next
// record starts at 6. Parsing stops at the first record whose body would run past the end, so such
// trailing bytes are dropped.
std::vector<Record> parse(const std::string& stream)
{
    std::vector<Record> out;
    std::size_t at = 0;
    while (at + 4 <= stream.size()) {
        const std::size_t len = u16(stream, at + 2);
        if (at + 4 + len > stream.size())
            break;
        out.push_back({u16(stream, at), stream.substr(at + 4, len), static_cast<long long>(at)});
        at += 4 + len;
    }
    return out;
}

namespace {

bool writeStream(const QString& path, const std::string& name, const std::string& stream)
{
    GsfOutput* file = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!file)
        return false;
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    // The new file holds just one stream, named after the one read, so any other streams of the
    // source are not carried over.
    GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
    bool ok = gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data()));
    ok = gsf_output_close(child) && ok;
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    // The file is closed only when closing the OLE layer has not already closed it. Each close's
    // failure is kept in ok without skipping the later closes.
    if (!gsf_output_is_closed(file))
        ok = gsf_output_close(file) && ok;
    g_object_unref(child);
    g_object_unref(ole);
    g_object_unref(file);
    return ok;
}

} // namespace

QString writePeople(const QTemporaryDir& dir, drivers::XlsVersion version, const QString& name)
{
    const QString path = dir.filePath(name);
    jet::ColumnInfo n{QStringLiteral("Name"), jet::dbText, 255, 0};
    jet::ColumnInfo score{QStringLiteral("Score"), jet::dbDouble, 8, 0};
    std::vector<std::vector<jet::Value>> rows;
    // 300 rows; row i holds "Person i" and i × 1.5, so row 3 is "Person 3" with 4.5.
    for (int i = 0; i < 300; ++i)
        rows.push_back({jet::Value(QStringLiteral("Person %1").arg(i)), jet::Value(i * 1.5)});
    // A failed write marks the test failed but still returns the path.
    EXPECT_TRUE(drivers::writeXls(path, version, QStringLiteral("List"), {n, score}, rows));
    return path;
}

bool writeStreams(const QString& path, const std::vector<std::pair<std::string, std::string>>& streams)
{
    gsf_init();
    GsfOutput* file = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!file)
        return false;
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    bool ok = true;
    for (const auto& [name, bytes] : streams) {
        // A name with a slash puts its stream in a storage named by the part before the first
        // slash. "Dir/Book" makes storage "Dir" holding "Book", and "A/B/C" makes storage "A"
        // holding a stream named "B/C".
        const std::size_t slash = name.find('/');
        GsfOutfile* parent = ole;
        GsfOutput* storage = nullptr;
        if (slash != std::string::npos) {
            storage = gsf_outfile_new_child(ole, name.substr(0, slash).c_str(), TRUE);
            parent = GSF_OUTFILE(storage);
        }
        GsfOutput* child = gsf_outfile_new_child(parent, name.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), FALSE);
        ok = gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())) && ok;
        // The child is closed before its storage, and each storage before the whole file. Every
        // failure is kept in ok while the loop goes on.
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
        if (storage) {
            ok = gsf_output_close(storage) && ok;
            g_object_unref(storage);
        }
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    if (!gsf_output_is_closed(file))
        ok = gsf_output_close(file) && ok;
    g_object_unref(ole);
    g_object_unref(file);
    return ok;
}

bool editRecords(const QString& path, const std::function<void(std::vector<Record>&, bool biff8)>& edit)
{
    std::string name;
    const std::string stream = readStream(path, &name);
    if (stream.empty())
        return false;
    std::vector<Record> recs = parse(stream);
    // The stream counts as BIFF8 when the first record's body starts with the 16-bit value 0x0600.
    const bool biff8 = !recs.empty() && recs[0].body.size() >= 2 && u16(recs[0].body, 0) == 0x0600;
    edit(recs, biff8);
    std::string out;
    // Maps each original record's old offset to its new offset. Records the callback added carry
    // origin -1 and are left out.
    std::map<long long, std::uint32_t> moved;
    for (const Record& r : recs) {
        if (r.origin >= 0)
            moved[r.origin] = std::uint32_t(out.size());
        out += le16(r.id) + le16(unsigned(r.body.size())) + r.body;
    }
    // The sheets' places follow their BOF records.
    std::size_t at = 0;
    // A record of id 0x0085 whose first four bytes equal an old offset gets the new offset written
    // at the start of its body, at+4. Values not found in the map stay as they were.
    for (const Record& r : recs) {
        if (r.id == 0x0085 && r.body.size() >= 4) {
            const auto it = moved.find(u32(r.body, 0));
            if (it != moved.end())
                out.replace(at + 4, 4, le32(it->second));
        }
        at += 4 + r.body.size();
    }
    // A stream shorter than 4096 bytes is padded with zero bytes up to 4096.
    if (out.size() < 4096)
        out.append(4096 - out.size(), '\0');
    // Writes back to the same path under the stream name that was read.
    return writeStream(path, name, out);
}

bool putFormulas(const QString& path, const std::map<double, Result>& formulas)
{
    // Formulas are keyed by the cell's number. Every record of id 0x0203, at least 14 bytes long,
    // whose double at byte 6 is a key is replaced, so equal numbers in several cells are all
    // replaced. A cell holding 4.5, with an entry for 4.5 of kind Text, becomes a formula record
    // followed by a text record.
    return editRecords(path, [&](std::vector<Record>& recs, bool biff8) {
        std::vector<Record> out;
        for (const Record& r : recs) {
            if (r.id != 0x0203 || r.body.size() < 14 || !formulas.count(f64(r.body, 6))) {
                out.push_back(r);
                continue;
            }
            const Result& f = formulas.at(f64(r.body, 6));
            std::string result;
            // The stored result is always eight bytes; a Number puts its double there directly.
            switch (f.kind) {
            case Result::Kind::Number:
                result = le64(f.number);
                break;
            case Result::Kind::Text:
                result = std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8);
                break;
            case Result::Kind::Boolean:
                result = std::string("\x01\x00", 2) + char(f.flag ? 1 : 0) + std::string("\x00\x00\x00\xFF\xFF", 5);
                break;
            case Result::Kind::Error:
                result = std::string("\x02\x00", 2) + char(f.code) + std::string("\x00\x00\x00\xFF\xFF", 5);
                break;
            case Result::Kind::EmptyText:
                // BIFF8 has a result kind of its own; BIFF5 stores an empty STRING.
                result = biff8 ? std::string("\x03\x00\x00\x00\x00\x00\xFF\xFF", 8)
                               : std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8);
                break;
            }
            // The formula itself: the whole number 1 (tInt), which readers of
            // the stored result never evaluate.
            const std::string tokens = std::string("\x1E", 1) + le16(1);
            // The formula record's body: the first six bytes of the cell, the 8-byte result, a
            // 16-bit zero, a 32-bit zero, then the token length and the tokens.
            Record formula{0x0006, r.body.substr(0, 6) + result + le16(0) + le32(0) + le16(unsigned(tokens.size())) + tokens, -1};
            out.push_back(formula);
            // A text record follows the formula only for Text, or for EmptyText under BIFF5.
            const bool text = f.kind == Result::Kind::Text || (f.kind == Result::Kind::EmptyText && !biff8);
            if (text) {
                // The length counts QChars. BIFF8 adds a byte 1 and then 16-bit units; BIFF5
                // writes the text as Latin-1 bytes.
                std::string body = le16(unsigned(f.text.size()));
                if (biff8) {
                    body += '\x01';
                    for (QChar c : f.text)
                        body += le16(c.unicode());
                } else {
                    body += f.text.toLatin1().toStdString();
                }
                out.push_back({0x0207, body, -1});
            }
        }
        recs = std::move(out);
    });
}

std::map<qsizetype, QJsonObject> pythonAnswers(const char* script, const QStringList& args)
{
    std::map<qsizetype, QJsonObject> answers;
    QProcess p;
    // The system's own interpreter, which holds Debian's xlrd.
    QStringList shArgs = {QStringLiteral("-c"), QStringLiteral("command -p python3 - \"$@\""), QStringLiteral("sh")};
    shArgs << args;
    p.start(QStringLiteral("/bin/sh"), shArgs);
    if (!p.waitForStarted()) {
        answers[-1] = QJsonObject{{QStringLiteral("stderr"), QStringLiteral("python3 could not be started")}};
        return answers;
    }
    p.write(script);
    p.closeWriteChannel();
    // Read as it comes: a large answer would fill the pipe.
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    while (p.state() != QProcess::NotRunning) {
        // 600000 ms is ten minutes; after that the process is killed and what it printed so far is
        // kept.
        if (clock.elapsed() > 600000) {   // a reader that hangs gives no answer
            p.kill();
            p.waitForFinished();
            break;
        }
        p.waitForReadyRead(1000);
        all += p.readAllStandardOutput();
    }
    all += p.readAllStandardOutput();
    // Only lines of the form "number tab JSON" with a number before the tab count. A line whose
    // JSON does not parse gives an empty object under its number.
    for (const QByteArray& line : all.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        bool ok = false;
        const qsizetype k = tab > 0 ? line.left(tab).toLongLong(&ok) : -1;
        if (ok)
            answers[k] = QJsonDocument::fromJson(line.mid(tab + 1)).object();
    }
    // Key -1 always holds the process's standard error, read only after it has ended.
    answers[-1] = QJsonObject{{QStringLiteral("stderr"), QString::fromUtf8(p.readAllStandardError())}};
    return answers;
}

// The answer code is spliced into the per-file try block, so it must be indented eight spaces and
// set `answer`. Without xlrd, every path gets an error line instead.
std::map<qsizetype, QJsonObject> xlrdAnswers(const QStringList& paths, const char* answer, const QString& option)
{
    // One line of JSON a file, after its number; xlrd's own warnings go
    // nowhere. The option comes first.
    QByteArray script = R"PY(
import sys, json, os, datetime
option = sys.argv[1]
paths = sys.argv[2:]
try:
    import xlrd
except Exception as e:
    for k in range(len(paths)):
        print("%d\t%s" % (k, json.dumps({"error": "xlrd is not installed: %s" % e})))
    sys.exit(0)
quiet = open(os.devnull, "w")
for k, path in enumerate(paths):
    try:
        b = xlrd.open_workbook(path, logfile=quiet)
)PY";
    script += answer;
    script += R"PY(
    except Exception as e:
        answer = {"error": "%s: %s" % (type(e).__name__, e)}
    print("%d\t%s" % (k, json.dumps(answer)))
    sys.stdout.flush()
)PY";
    return pythonAnswers(script.constData(), QStringList{option} + paths);
}

// Every cell becomes [ctype, value]. A date cell becomes [ctype, formatted text, raw serial
// number].
std::vector<XlrdSheet> xlrdReadMany(const QStringList& paths, int sheet)
{
    static const char* kAnswer = R"PY(
        s = b.sheet_by_index(int(option))
        rows = []
        for r in range(s.nrows):
            row = []
            for c in range(s.ncols):
                cell = s.cell(r, c)
                v = cell.value
                if cell.ctype == xlrd.XL_CELL_DATE:
                    v = xlrd.xldate_as_datetime(v, b.datemode).strftime("%Y-%m-%d %H:%M:%S")
                    row.append([cell.ctype, v, cell.value])
                else:
                    row.append([cell.ctype, v])
            rows.append(row)
        answer = {"sheets": b.sheet_names(), "rows": rows}
)PY";
    std::vector<XlrdSheet> out(std::size_t(paths.size()));
    // The sheet index goes in as the script's option, as text.
    std::map<qsizetype, QJsonObject> answers = xlrdAnswers(paths, kAnswer, QString::number(sheet));
    const QString stderrText = answers.count(-1) ? answers[-1].value(QStringLiteral("stderr")).toString() : QString();
    for (qsizetype k = 0; k < paths.size(); ++k) {
        XlrdSheet& x = out[std::size_t(k)];
        const QJsonObject o = answers.count(k) ? answers[k] : QJsonObject();
        // An empty object covers both a missing line and JSON that did not parse. Either way the
        // file's error carries python3's standard error.
        if (o.isEmpty()) {
            x.error = QStringLiteral("python3 gave no answer: ") + stderrText;
            continue;
        }
        x.error = o.value(QStringLiteral("error")).toString();
        for (const auto& n : o.value(QStringLiteral("sheets")).toArray())
            x.sheets << n.toString();
        x.rows = o.value(QStringLiteral("rows")).toArray();
    }
    return out;
}

XlrdSheet xlrdRead(const QString& path, int sheet)
{
    // Asks about a single file and returns its one answer.
    return xlrdReadMany({path}, sheet).front();
}

bool xlrdMissing(const XlrdSheet& x)
{
    // Both "python3 could not be started" and "python3 gave no answer" begin with "python3", so
    // either failure counts as missing, just as a missing xlrd does.
    return x.error.startsWith(QLatin1String("xlrd is not installed")) || x.error.startsWith(QLatin1String("python3"));
}

} // namespace xlsfixture
