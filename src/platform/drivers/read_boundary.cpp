// The child-process boundary of read_boundary.h.
//
// The child's answer is a series of messages: a tag byte, a 4-byte length
// and the body. 'C' the columns (then the count of cells handed out as Null
// for want of a value), 'R' a batch of rows, 'L' a list of names,
// 'H' "still at work", 'E' the reader's error, 'D' the end, 'K' "kept for a
// read of the same file" (after 'L', and after each read of a kept child).
// A kept child's requests come by a channel of their own: a 4-byte length
// and the request, or kStopRead alone for "stop the read at hand". Numbers are
// little-endian; names and messages are UTF-16 with their length in code
// units. A row's text goes as the engine stores it (jet::utf8OfText's form,
// half a surrogate pair included), so the parent hands it on unconverted.
#include "platform/drivers/read_boundary.h"

#include "platform/jet/engine_text.h"
#include "platform/jet/error.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>

#include <cstdio>
#include <stdio_ext.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace drivers {
namespace {

constexpr qsizetype kBatchBytes = 256 * 1024;
constexpr qint64 kFlushNanos = 100'000'000;   // a batch waits at most 0.1 s
constexpr int kPollMillis = 100;
constexpr qsizetype kPipeBytes = 1024 * 1024;
constexpr qsizetype kReadBytes = 1024 * 1024;   // the most one read takes from the pipe
constexpr qint64 kBaseMemory = qint64(1) << 30;
constexpr qint64 kWaitedNanos = 8'000'000'000;   // the least wall-clock silence that ends a child
constexpr int kKeptMillis = 60'000;   // how long a listing's child waits for its next read
constexpr int kExitDeclined = 4;      // a kept child that read nothing: the read starts afresh
constexpr quint32 kStopRead = 0xffffffffU;   // on a kept child's channel: "stop the read at hand"

// Set in the child only: the pipe its answer goes to, the file its
// standard output and error are written to, and the clock of its pace.
int gChildFd = -1;
int gRequestFd = -1;   // a kept child's end of the channel its read's request comes by
int gOutputFd = -1;
const WatchClock* gClock = nullptr;
qint64 gLastBeat = 0;
bool gEndSent = false;
bool gServing = false;   // a kept child is at a read the parent may stop (kStopRead)
qint64 gBeatNanos = 1'000'000'000;

std::atomic<long long> gChildrenStarted{0};

/// The start of /proc/<pid>/<name> into text (NUL-terminated); false when
/// it cannot be read.
template <std::size_t N>
bool readProc(pid_t pid, const char* name, char (&text)[N])
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::read(fd, text, N - 1);
    ::close(fd);
    text[n > 0 ? n : 0] = '\0';
    return n > 0;
}

/// Pages of a process's address space (field 0) or resident set (field 1).
qint64 statmBytes(pid_t pid, int field)
{
    char text[128];
    if (!readProc(pid, "statm", text))
        return -1;
    const char* p = text;
    for (int i = 0; i < field; ++i) {
        p = std::strchr(p, ' ');
        if (!p)
            return -1;
        ++p;
    }
    return std::strtoll(p, nullptr, 10) * sysconf(_SC_PAGESIZE);
}

/// The processor time a process has used (user and system), or -1.
qint64 cpuNanos(pid_t pid)
{
    char text[1024];
    if (!readProc(pid, "stat", text))
        return -1;
    // After the name in parentheses (which may hold anything): the state,
    // then fields 4 to 13, then utime and stime.
    const char* p = std::strrchr(text, ')');
    if (!p)
        return -1;
    ++p;
    for (int field = 3; field <= 13; ++field) {
        p = std::strchr(p + 1, ' ');
        if (!p)
            return -1;
    }
    char* end = nullptr;
    const long long user = std::strtoll(p + 1, &end, 10);
    if (end == p + 1)
        return -1;
    const long long system = std::strtoll(end, &end, 10);
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        return -1;
    return (user + system) * (1'000'000'000 / ticks);
}

class SystemWatchClock final : public WatchClock {
public:
    qint64 nowNanos() const override
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    qint64 processorNanos(int pid) const override { return cpuNanos(pid_t(pid)); }
    int lookMillis() const override { return kPollMillis; }
};

// ---- writing (the child) ----

class Out {
public:
    void u8(quint8 v) { buf_.append(char(v)); }
    void u32(quint32 v)
    {
        char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xff);
        buf_.append(b, 4);
    }
    void u64(quint64 v)
    {
        u32(quint32(v));
        u32(quint32(v >> 32));
    }
    void f64(double d)
    {
        quint64 v;
        std::memcpy(&v, &d, sizeof v);
        u64(v);
    }
    void text(const QString& s)
    {
        u32(quint32(s.size()));
        buf_.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    }
    void cell(const CellView& c)
    {
        switch (c.kind) {
        case CellView::Kind::Null: u8(0); break;
        case CellView::Kind::Bool: u8(1); u8(c.i ? 1 : 0); break;
        case CellView::Kind::Long: u8(2); u64(quint64(c.i)); break;
        case CellView::Kind::Double: u8(3); f64(c.d); break;
        case CellView::Kind::Date: u8(4); f64(c.d); break;
        case CellView::Kind::Currency: u8(7); u64(quint64(c.i)); break;
        case CellView::Kind::Utf16: utf16AsUtf8(static_cast<const char16_t*>(c.p), c.n); break;
        case CellView::Kind::Utf8:
            u8(5);
            u32(quint32(c.n));
            buf_.append(static_cast<const char*>(c.p), c.n);
            break;
        }
    }
    /// Room for a batch and a row past it, so that appending does not move it.
    void reserve(qsizetype bytes) { buf_.reserve(bytes); }
    /// Starts a message; its length is filled in by end().
    void begin(char tag)
    {
        start_ = buf_.size();
        u8(quint8(tag));
        u32(0);
    }
    void end()
    {
        const quint32 len = quint32(buf_.size() - start_ - 5);
        for (int i = 0; i < 4; ++i)
            buf_[start_ + 1 + i] = char((len >> (8 * i)) & 0xff);
    }
    qsizetype size() const { return buf_.size(); }
    void send()
    {
        const char* p = buf_.constData();
        qsizetype left = buf_.size();
        while (left > 0) {
            const ssize_t n = ::write(gChildFd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(3);   // the parent has gone
            p += n;
            left -= n;
        }
        buf_.resize(0);   // its room stays for the next batch
        gLastBeat = gClock->nowNanos();
    }

private:
    // Text as the engine stores it (tag 5), half a surrogate pair too. A
    // pair takes 4 bytes in UTF-8 as in UTF-16, so 3 bytes a unit is room
    // enough.
    void utf16AsUtf8(const char16_t* t, qsizetype n)
    {
        const qsizetype at = buf_.size();
        buf_.resize(at + 5 + 3 * n);
        const char* end = jet::writeUtf8(t, n, buf_.data() + at + 5);
        const qsizetype bytes = end - (buf_.constData() + at + 5);
        buf_.resize(at + 5 + bytes);
        buf_[at] = char(5);
        writeU32(at + 1, quint32(bytes));
    }
    void writeU32(qsizetype at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            buf_[at + i] = char((v >> (8 * i)) & 0xff);
    }

    QByteArray buf_;
    qsizetype start_ = 0;
};

/// The closing message, once. A reader's work may send it before its own
/// clean-up (freeing a large sheet takes a while), which then never holds
/// the parent up: the parent ends the child when the message is in.
void sendEnd()
{
    if (gEndSent)
        return;
    gEndSent = true;
    Out o;
    o.begin('D');
    o.end();
    o.send();
}

void sendError(int number, const QString& description)
{
    Out o;
    o.begin('E');
    o.u32(quint32(number));
    o.text(description);
    o.end();
    o.send();
}

const QString kTooMuchMemory = QStringLiteral("reading it needed more memory than the file can explain");

/// Sends the child's standard output and error into a file in memory, which
/// readerOutput() looks at. Output the parent left in stdio's buffers is
/// dropped first (it is the parent's to write); a sanitizer's report keeps
/// going to the real standard error.
void captureOutput()
{
    __fpurge(stdout);
    __fpurge(stderr);
    const int fd = ::memfd_create("reader-output", MFD_CLOEXEC);
    if (fd < 0)
        return;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const int real = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (real >= 0)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(real)));
#endif
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    gOutputFd = fd;
}

/// The child's whole life: the work, its answer, and the end.
[[noreturn]] void childMain(int fd, int requestFd, qint64 memoryBytes, double quietSeconds, const WatchClock& clock,
                            const std::function<void(Out&)>& work)
{
    gChildFd = fd;
    gRequestFd = requestFd;
    gClock = &clock;
    gBeatNanos = std::min<qint64>(1'000'000'000, qint64(quietSeconds * 1e9 / 4));
    ::signal(SIGPIPE, SIG_DFL);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#ifndef __SANITIZE_ADDRESS__
    // The sanitizers reserve terabytes of address space up front; there the
    // parent's watch on the resident size is the only bound.
    const qint64 have = statmBytes(getpid(), 0);
    if (have > 0) {
        rlimit r{};
        r.rlim_cur = r.rlim_max = rlim_t(have + memoryBytes);
        setrlimit(RLIMIT_AS, &r);
    }
#endif
    captureOutput();
    try {
        Out o;
        work(o);
        sendEnd();
    } catch (const jet::JetError& e) {
        sendError(e.number(), e.description());
    } catch (const std::bad_alloc&) {
        sendError(-1, kTooMuchMemory);
    } catch (const std::exception& e) {
        sendError(jet::errExternal, QString::fromUtf8(e.what()));
    } catch (...) {
        sendError(jet::errExternal, QStringLiteral("The file cannot be read."));
    }
    _exit(0);
}

/// A kept child's read that the parent stopped (it had the rows it wanted).
struct Abandoned {};

/// In a kept child at a read: throws Abandoned when the parent asked to stop
/// it. Asked between messages only, so what the parent reads up to the
/// child's next 'K' is whole messages.
void abandonWhenAsked()
{
    if (!gServing)
        return;
    char b[4];
    const ssize_t n = ::recv(gRequestFd, b, sizeof b, MSG_DONTWAIT | MSG_PEEK);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n != 4 || qFromLittleEndian<quint32>(b) != kStopRead || ::recv(gRequestFd, b, 4, 0) != 4)
        _exit(kExitDeclined);   // the parent has gone, or says what it never says at a read
    throw Abandoned{};
}

/// In a kept child: it waits for the next read ('K').
void sendKept(Out& o)
{
    o.begin('K');
    o.end();
    o.send();
}

/// A reader's columns, then its rows in batches, then the end; a kept child
/// then says at once that it waits for the next read, before its reader is
/// freed.
void sendRows(Out& o, const std::function<std::unique_ptr<RowReader>()>& open)
{
    std::unique_ptr<RowReader> reader = open();
    const jet::ColumnList& cols = reader->columns();
    o.begin('C');
    o.u32(quint32(cols.size()));
    for (const jet::ColumnInfo& c : cols) {
        o.text(c.name);
        o.u32(quint32(c.type));
        o.u32(quint32(c.size));
        o.u32(quint32(c.attributes));
    }
    o.u64(quint64(reader->emptiedCells()));
    o.end();
    o.send();
    // Rows are gathered into one message per batch.
    std::vector<CellView> row;
    quint32 inBatch = 0;
    qint64 batchStart = 0;
    Out msg;
    msg.reserve(2 * kBatchBytes);
    const auto startBatch = [&] {
        msg.begin('R');
        inBatch = 0;
        batchStart = gClock->nowNanos();
    };
    startBatch();
    while (reader->nextView(row)) {
        msg.u32(quint32(row.size()));
        for (const CellView& v : row)
            msg.cell(v);
        ++inBatch;
        if (msg.size() >= kBatchBytes || ((inBatch & 255) == 0 && gClock->nowNanos() - batchStart > kFlushNanos)) {
            abandonWhenAsked();
            msg.end();
            msg.send();
            startBatch();
        }
    }
    if (inBatch > 0) {
        abandonWhenAsked();
        msg.end();
        msg.send();
    }
    sendEnd();   // before the reader is freed
    if (gServing)
        sendKept(o);
}

/// A watch on the file a kept child reads, set before it reads a byte: any
/// write, truncation, change of its attributes or links, or its move makes
/// the child decline the read that follows. -1 when no watch can be set.
int watchFile(const QString& path)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return -1;
    const QByteArray name = QFile::encodeName(path);
    if (::inotify_add_watch(fd, name.constData(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// In a kept child: the request of the read that follows. The child ends
/// (kExitDeclined) when none comes in time, the parent closes the channel,
/// or the file changed since the child began to read it.
QByteArray awaitRequest(int watch)
{
    // The idle time is the system's, whatever clock the watch goes by.
    const qint64 until = systemWatchClock().nowNanos() + qint64(kKeptMillis) * 1'000'000;
    QByteArray got;
    for (;;) {
        // A stop that came after the read it meant had ended asks nothing.
        while (got.size() >= 4 && qFromLittleEndian<quint32>(got.constData()) == kStopRead)
            got.remove(0, 4);
        if (got.size() >= 4 && got.size() - 4 >= qsizetype(qFromLittleEndian<quint32>(got.constData())))
            break;
        const qint64 left = until - systemWatchClock().nowNanos();
        if (left <= 0)
            _exit(kExitDeclined);
        pollfd p{gRequestFd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::min<qint64>(left / 1'000'000 + 1, kKeptMillis)));
        if (r == 0 || (r < 0 && errno == EINTR))
            continue;
        char buf[4096];
        const ssize_t n = r > 0 ? ::read(gRequestFd, buf, sizeof buf) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(kExitDeclined);
        got.append(buf, n);
    }
    char events[4096];
    if (::read(watch, events, sizeof events) > 0)
        _exit(kExitDeclined);   // the file is no longer what was read
    gLastBeat = gClock->nowNanos();
    return got.mid(4, qsizetype(qFromLittleEndian<quint32>(got.constData())));
}

// ---- reading (the parent) ----

/// A kept child that would not take its read (it waited too long, the file
/// changed, or it ended before it answered): the read starts afresh.
struct Declined {};

/// What tells a file apart from the one at the same path a moment ago.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    bool operator==(const FileId& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
               && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

std::optional<FileId> fileId(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

class Child {
public:
    /// With `keptAs` (the file's identity when the child began), the child
    /// gets a channel for the requests of later reads (sendRequest()).
    Child(const QString& path, const ReadLimits& limits, const std::function<void(Out&)>& work,
          const std::optional<FileId>& keptAs = std::nullopt)
        : path_(path), limits_(limits), keptAs_(keptAs), clock_(limits.clock ? limits.clock : &systemWatchClock())
    {
        ++gChildrenStarted;
        const bool keep = keptAs.has_value();
        quiet_ = limits.quietSeconds;
        memory_ = limits.memoryBytes > 0 ? limits.memoryBytes : kBaseMemory + 16 * QFileInfo(path).size();
        baseline_ = statmBytes(getpid(), 1);
        int fds[2];
        int req[2] = {-1, -1};
        const auto cannot = [&](int e) {
            for (int f : {fds[0], fds[1], req[0], req[1]})
                if (f >= 0)
                    ::close(f);
            throw jet::JetError(jet::errExternal, QStringLiteral("Cannot start reading '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(e))));
        };
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw jet::JetError(jet::errExternal, QStringLiteral("Cannot start reading '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (keep && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, req) != 0)
            cannot(errno);
        const pid_t pid = ::fork();
        if (pid < 0)
            cannot(errno);
        if (pid == 0) {
            ::close(fds[0]);
            if (req[0] >= 0)
                ::close(req[0]);
            childMain(fds[1], req[1], memory_, quiet_, *clock_, work);
        }
        ::close(fds[1]);
        if (req[1] >= 0)
            ::close(req[1]);
        req_ = req[0];
        // A pipe that holds a whole batch: fewer turns between the two
        // processes. Its default size serves where the system refuses.
        ::fcntl(fds[0], F_SETPIPE_SZ, int(kPipeBytes));
        fd_ = fds[0];
        pid_ = pid;
    }

    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// Whether this child may read `path` again with `limits`: it is a kept
    /// one, still there, of that file, which is as it was when the child
    /// began, and of the same limits.
    bool serves(const QString& path, const ReadLimits& limits) const
    {
        if (req_ < 0 || !keptAs_ || path != path_ || limits.memoryBytes != limits_.memoryBytes
            || limits.quietSeconds != limits_.quietSeconds || limits.clock != limits_.clock)
            return false;
        const std::optional<FileId> now = fileId(path);
        return now && *now == *keptAs_;
    }

    /// Whether the child waits for another read when its read is over.
    bool kept() const { return req_ >= 0; }

    /// After a read of a kept child: asks it to stop the read (`midway`),
    /// then reads what it still sent up to its "waiting" ('K'). False when
    /// it cannot wait (it failed, declined or ended); it is then ended.
    bool readyAgain(bool midway)
    {
        try {
            if (midway && !sendStop())
                return false;
            for (;;) {
                switch (next()) {
                case 'K': return true;
                case 'C':
                case 'R':
                case 'D': continue;
                default: stop(); return false;
                }
            }
        } catch (...) {
            stop();
            return false;
        }
    }

    /// Hands a kept child the request of its read; false when it is gone.
    /// Until its first answer, its end means it declined (Declined).
    bool sendRequest(const QByteArray& request)
    {
        QByteArray msg(4, Qt::Uninitialized);
        qToLittleEndian<quint32>(quint32(request.size()), msg.data());
        if (!sendToChild(msg + request))
            return false;
        declineOnEnd_ = true;
        return true;
    }

private:
    bool sendStop()
    {
        QByteArray msg(4, Qt::Uninitialized);
        qToLittleEndian<quint32>(kStopRead, msg.data());
        return sendToChild(msg);
    }

    bool sendToChild(const QByteArray& msg)
    {
        if (req_ < 0)
            return false;
        for (qsizetype at = 0; at < msg.size();) {
            const ssize_t n = ::send(req_, msg.constData() + at, size_t(msg.size() - at), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }

public:
    /// The next message's tag; its body is then at body()/bodySize(). 'H' never comes out.
    char next()
    {
        for (;;) {
            // Messages are read where they came in; only the start of one
            // that is not all here moves to the front, before more is read.
            const qsizetype at = consumed_;
            if (buf_.size() - at >= 5) {
                const quint32 len = qFromLittleEndian<quint32>(buf_.constData() + at + 1);
                if (qsizetype(len) <= buf_.size() - at - 5) {
                    const char tag = buf_[at];
                    bodyAt_ = at + 5;
                    bodyEnd_ = at + 5 + qsizetype(len);
                    consumed_ = bodyEnd_;
                    if (tag == 'H')
                        continue;
                    return tag;
                }
            }
            buf_.remove(0, consumed_);
            consumed_ = 0;
            fill();
        }
    }

    // Reading inside the current message's body.
    quint8 u8() { return quint8(*take(1)); }
    quint32 u32()
    {
        return qFromLittleEndian<quint32>(take(4));
    }
    quint64 u64()
    {
        const quint64 lo = u32();
        return lo | quint64(u32()) << 32;
    }
    double f64()
    {
        const quint64 v = u64();
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
    QString text()
    {
        const quint32 n = u32();
        if (qsizetype(n) > (bodyEnd_ - bodyAt_) / 2)
            broken();
        const char* p = take(qsizetype(n) * 2);
        QString s(qsizetype(n), Qt::Uninitialized);
        std::memcpy(s.data(), p, size_t(n) * 2);
        return s;
    }
    /// A row's cell, its text seen in the message (until the next message).
    void cell(CellView& c)
    {
        switch (u8()) {
        case 0: c.kind = CellView::Kind::Null; return;
        case 1:
            c.kind = CellView::Kind::Bool;
            c.i = u8() != 0;
            return;
        case 2:
            c.kind = CellView::Kind::Long;
            c.i = qint64(u64());
            return;
        case 3:
            c.kind = CellView::Kind::Double;
            c.d = f64();
            return;
        case 4:
            c.kind = CellView::Kind::Date;
            c.d = f64();
            return;
        case 7:
            c.kind = CellView::Kind::Currency;
            c.i = qint64(u64());
            return;
        case 5: {
            const quint32 n = u32();
            c.kind = CellView::Kind::Utf8;
            c.p = take(qsizetype(n));
            c.n = qsizetype(n);
            return;
        }
        default: broken();
        }
    }

    /// The reader's error, which ends the child.
    [[noreturn]] void rethrow()
    {
        const int number = int(u32());
        const QString description = text();
        stop();
        if (number == -1)
            throwDamaged(path_, description);
        throw jet::JetError(number, description);
    }

    /// Whether the current message's body holds more.
    bool bodyLeft() const { return bodyAt_ < bodyEnd_; }

    /// The end: the child is gone and reaped.
    void finish() { stop(); }

    /// Stops the child for a reason of the parent's (too many rows).
    [[noreturn]] void refuse(const QString& why)
    {
        stop();
        throwDamaged(path_, why);
    }

private:
    const char* take(qsizetype n)
    {
        if (n < 0 || n > bodyEnd_ - bodyAt_)
            broken();
        const char* p = buf_.constData() + bodyAt_;
        bodyAt_ += n;
        return p;
    }

    [[noreturn]] void broken() { refuse(QStringLiteral("the reader's answer is not complete")); }

    /// Reads what the child sent, watching its time and memory meanwhile.
    void fill()
    {
        if (fd_ < 0)
            broken();
        // Silence is time the child spends at work without a word: a busy
        // machine that leaves it waiting for a processor does not count,
        // unless it stays quiet far longer (a reader stuck in a call that
        // never returns uses no processor time). The clock is read once a
        // turn, before the pipe is looked at: whatever the child sent before
        // that reading is seen by the turn's wait, so a message sent in time
        // is never taken for silence, however late this process runs.
        const qint64 limit = qint64(quiet_ * 1e9);
        const qint64 wallLimit = std::max<qint64>(4 * limit, kWaitedNanos);
        qint64 quietSince = 0;
        qint64 cpuSince = 0;
        for (bool first = true;; first = false) {
            const qint64 now = clock_->nowNanos();
            const qint64 cpu = clock_->processorNanos(int(pid_));
            if (first) {
                quietSince = now;
                cpuSince = cpu;
            }
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, clock_->lookMillis());
            if (r < 0 && errno != EINTR)
                broken();
            const qint64 rss = statmBytes(pid_, 1);
            if (rss > 0 && baseline_ > 0 && rss - baseline_ > memory_)
                refuse(kTooMuchMemory);
            if (r > 0) {
                // Straight into the buffer, as much as the pipe holds.
                const qsizetype had = buf_.size();
                buf_.resize(had + kReadBytes);
                const ssize_t n = ::read(fd_, buf_.data() + had, size_t(kReadBytes));
                buf_.resize(had + (n > 0 ? qsizetype(n) : 0));
                if (n > 0) {
                    declineOnEnd_ = false;
                    return;
                }
                if (n == 0 || errno != EINTR)
                    ended();
            }
            const qint64 waited = now - quietSince;
            if (waited > limit && (cpu < 0 || cpuSince < 0 || cpu - cpuSince > limit || waited > wallLimit))
                refuse(QStringLiteral("its reader did not finish (it sent nothing for %1 seconds)").arg(quiet_));
        }
    }

    /// The pipe closed before the child's last message.
    [[noreturn]] void ended()
    {
        int status = 0;
        ::close(fd_);
        fd_ = -1;
        const pid_t pid = pid_;
        pid_ = -1;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (declineOnEnd_)
            throw Declined{};
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            throwDamaged(path_, kTooMuchMemory);   // the only one who kills it is the system
        if (WIFSIGNALED(status))
            throwDamaged(path_, QStringLiteral("its reader failed (signal %1)").arg(WTERMSIG(status)));
        throwDamaged(path_, QStringLiteral("its reader failed (exit code %1)").arg(WEXITSTATUS(status)));
    }

    void stop()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (req_ >= 0) {
            ::close(req_);
            req_ = -1;
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
    }

    QString path_;
    ReadLimits limits_;
    std::optional<FileId> keptAs_;
    const WatchClock* clock_;
    double quiet_ = kQuietSeconds;
    qint64 memory_ = 0;
    qint64 baseline_ = 0;
    int fd_ = -1;
    int req_ = -1;   ///< a kept child's channel for its request
    bool declineOnEnd_ = false;
    pid_t pid_ = -1;
    QByteArray buf_;
    qsizetype consumed_ = 0;
    qsizetype bodyAt_ = 0;
    qsizetype bodyEnd_ = 0;
};

/// The one child a listing keeps for the reads that follow it.
std::mutex gKeptLock;
std::unique_ptr<Child> gKept;

/// Keeps `kept` (nullptr: none); the child kept before it ends.
void keep(std::unique_ptr<Child> kept)
{
    {
        const std::lock_guard<std::mutex> lock(gKeptLock);
        std::swap(gKept, kept);
    }
}

/// The kept child when it serves a read of `path` with `limits`, or
/// nullptr; any other kept child ends.
std::unique_ptr<Child> takeKept(const QString& path, const ReadLimits& limits)
{
    std::unique_ptr<Child> kept;
    {
        const std::lock_guard<std::mutex> lock(gKeptLock);
        std::swap(gKept, kept);
    }
    if (!kept || !kept->serves(path, limits))
        return nullptr;
    return kept;
}

class ChildRowReader : public RowReader {
public:
    /// The rows of `child`, which sends a reader's columns first.
    ChildRowReader(std::unique_ptr<Child> child, const ReadLimits& limits)
        : owned_(std::move(child)), child_(*owned_),
          maxRows_(limits.maxRows)
    {
        const char tag = child_.next();
        if (tag == 'E')
            child_.rethrow();
        if (tag != 'C')
            child_.refuse(QStringLiteral("the reader's answer is not complete"));
        const quint32 n = child_.u32();
        for (quint32 i = 0; i < n; ++i) {
            jet::ColumnInfo c;
            c.name = child_.text();
            c.type = int(child_.u32());
            c.size = int(child_.u32());
            c.attributes = int(child_.u32());
            cols_.push_back(std::move(c));
        }
        emptied_ = static_cast<long long>(child_.u64());
    }

    const jet::ColumnList& columns() const override { return cols_; }
    long long emptiedCells() const override { return emptied_; }

    bool next(std::vector<jet::Value>& row) override
    {
        if (!nextView(view_))
            return false;
        row.resize(view_.size());
        for (size_t i = 0; i < view_.size(); ++i)
            row[i] = view_[i].value();
        return true;
    }

    bool nextView(std::vector<CellView>& row) override
    {
        while (!inBatch_) {
            if (done_)
                return false;
            switch (child_.next()) {
            case 'R': inBatch_ = true; break;
            case 'D':
                done_ = true;
                release(false);
                return false;
            case 'E': child_.rethrow();
            default: child_.refuse(QStringLiteral("the reader's answer is not complete"));
            }
            if (!child_.bodyLeft())
                inBatch_ = false;
        }
        const quint32 n = child_.u32();
        row.resize(n);
        for (quint32 i = 0; i < n; ++i)
            child_.cell(row[i]);
        if (!child_.bodyLeft())
            inBatch_ = false;
        if (maxRows_ >= 0 && ++rows_ > maxRows_)
            child_.refuse(QStringLiteral("it claims more rows than the file can hold"));
        return true;
    }

    /// A kept child waits for the next read of its file, the read at hand
    /// stopped first when the engine wanted no more of it.
    ~ChildRowReader() override
    {
        if (owned_)
            release(true);
    }

private:
    void release(bool midway)
    {
        std::unique_ptr<Child> child = std::move(owned_);
        if (child->kept() && child->readyAgain(midway))
            keep(std::move(child));
    }

    std::unique_ptr<Child> owned_;
    Child& child_;
    jet::ColumnList cols_;
    qint64 maxRows_ = -1;
    qint64 rows_ = 0;
    long long emptied_ = 0;
    bool inBatch_ = false;
    bool done_ = false;
    std::vector<CellView> view_;
};

} // namespace

const WatchClock& systemWatchClock()
{
    static const SystemWatchClock clock;
    return clock;
}

void stillReading()
{
    if (gChildFd < 0 || gClock->nowNanos() - gLastBeat < gBeatNanos)
        return;
    Out o;
    o.begin('H');
    o.end();
    o.send();
}

QString readerOutput()
{
    if (gOutputFd < 0)
        return QString();
    std::fflush(stdout);
    std::fflush(stderr);
    struct stat st {};
    if (::fstat(gOutputFd, &st) != 0 || st.st_size == 0)
        return QString();
    char text[512];
    const ssize_t n = ::pread(gOutputFd, text, sizeof text, 0);
    QString line = QString::fromLocal8Bit(text, n > 0 ? qsizetype(n) : 0);
    line = line.section(QLatin1Char('\n'), 0, 0).trimmed();
    return line.isEmpty() ? QStringLiteral("(a blank line)") : line;
}

[[noreturn]] void throwDamaged(const QString& path, const QString& why)
{
    throw jet::JetError(jet::errExternal, QStringLiteral("'%1' is damaged and cannot be read: %2.").arg(path, why));
}


std::unique_ptr<RowReader> readInChild(const QString& path, const std::function<std::unique_ptr<RowReader>()>& open,
                                       const ReadLimits& limits, const QByteArray& request)
{
    if (std::unique_ptr<Child> kept = takeKept(path, limits); kept && !request.isNull() && kept->sendRequest(request)) {
        try {
            return std::make_unique<ChildRowReader>(std::move(kept), limits);
        } catch (const Declined&) {
        }
    }
    return std::make_unique<ChildRowReader>(
        std::make_unique<Child>(path, limits, [&open](Out& o) { sendRows(o, open); }), limits);
}

void endKeptReader()
{
    keep(nullptr);
}

long long readersStarted()
{
    return gChildrenStarted.load();
}

QStringList listInChild(const QString& path, const std::function<QStringList()>& list, const ReadLimits& limits)
{
    return listInChild(path, list, {}, limits);
}

QStringList listInChild(const QString& path, const std::function<QStringList()>& list,
                        const std::function<std::unique_ptr<RowReader>(const QByteArray& request)>& serve,
                        const ReadLimits& limits)
{
    keep(nullptr);   // a kept child of another listing ends here
    const std::optional<FileId> id = serve ? fileId(path) : std::nullopt;
    auto child = std::make_unique<Child>(
        path, limits,
        [&](Out& o) {
            const int watch = id ? watchFile(path) : -1;
            const QStringList names = list();
            o.begin('L');
            o.u32(quint32(names.size()));
            for (const QString& n : names)
                o.text(n);
            o.end();
            o.send();
            if (watch < 0)
                return;
            // Every read of the same file, one after the other, until one
            // declines, fails, or the parent ends the child.
            sendKept(o);
            for (;;) {
                const QByteArray request = awaitRequest(watch);
                gEndSent = false;
                gServing = true;
                try {
                    sendRows(o, [&] { return serve(request); });
                } catch (const Abandoned&) {
                    gServing = false;
                    sendKept(o);
                }
            }
        },
        id);
    const char tag = child->next();
    if (tag == 'E')
        child->rethrow();
    if (tag != 'L')
        child->refuse(QStringLiteral("the reader's answer is not complete"));
    QStringList names;
    const quint32 n = child->u32();
    for (quint32 i = 0; i < n; ++i)
        names << child->text();
    const char after = child->next();
    if (after == 'K')
        keep(std::move(child));
    else if (after == 'D')
        child->finish();
    else
        child->refuse(QStringLiteral("the reader's answer is not complete"));
    return names;
}

} // namespace drivers
