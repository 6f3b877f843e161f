// The child-process boundary around the readers of untrusted files: whatever
// the reader inside does (loop, eat memory, crash, throw, hand out rows
// without end), the caller gets the rows it sent or a refusal with the
// reason, and no child is left behind. The watch on its silence goes by a
// clock whose time the reader's own steps move on, so that what it decides
// is the same on any machine.
#include "fake_watch_clock.h"
#include "platform/drivers/read_boundary.h"

#include "platform/jet/error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <list>
#include <thread>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace {

using jet::Value;

const QString kPath = QStringLiteral("/nowhere/source.mdb");

/// A reader whose rows come from a function (false: no more).
class FnReader : public drivers::RowReader {
public:
    explicit FnReader(std::function<bool(std::vector<Value>&)> f) : f_(std::move(f))
    {
        cols_ = {{QStringLiteral("A"), jet::dbText, 50, jet::dbVariableField}, {QStringLiteral("B"), jet::dbDouble, 8, 0}};
    }
    const jet::ColumnList& columns() const override { return cols_; }
    bool next(std::vector<Value>& row) override { return f_(row); }

private:
    jet::ColumnList cols_;
    std::function<bool(std::vector<Value>&)> f_;
};

bool noChildLeft()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

/// The value of row r, column c: every kind, Null and empty text included.
Value valueAt(int r, int c)
{
    switch ((r + c) % 7) {
    case 0: return {};
    case 1: return Value(r % 2 == 0);
    case 2: return Value(static_cast<long long>(r) * 1'000'003 - 5'000'000'000LL);
    case 3: return Value(r / 7.0);
    case 4: return Value(jet::DateTime{-657434.25 + r});
    case 5: return Value(QString());
    default: {
        // Text crosses in the engine's own form, half a surrogate pair and a
        // leading mark included: character for character.
        static const QString lone = QString(QChar(0xD83D)) + QStringLiteral("x") + QChar(0xDC00);
        static const QString texts[] = {QStringLiteral("Zeile %1 \U0001F389 "), QStringLiteral("\uFEFFmark first"),
                                        QStringLiteral("\uFFFEits swap first"), QStringLiteral("Müller € \u0800\uFFFF"),
                                        lone, QStringLiteral("\uFEFF") + lone};
        return Value(texts[r % 6].repeated(r % 5 + 1));
    }
    }
}

TEST(ReadBoundary, RowsComeBackValueForValueAndAnEarlyStopEndsTheChild)
{
    constexpr int kRows = 100'000;
    const QString big = QStringLiteral("x").repeated(3'000'000);
    int sent = 0;
    auto reader = drivers::readInChild(kPath, [&] {
        return std::make_unique<FnReader>([&](std::vector<Value>& row) {
            if (sent > kRows)
                return false;
            row.clear();
            for (int c = 0; c < 3; ++c)
                row.push_back(valueAt(sent, c));
            if (sent == kRows)
                row[0] = Value(big);   // one value of megabytes
            ++sent;
            return true;
        });
    });
    ASSERT_EQ(reader->columns().size(), 2u);
    EXPECT_EQ(reader->columns()[1].name, QStringLiteral("B"));
    EXPECT_EQ(reader->columns()[1].type, jet::dbDouble);
    std::vector<Value> row;
    int r = 0;
    for (; reader->next(row); ++r) {
        ASSERT_EQ(row.size(), 3u);
        if (r == kRows) {
            EXPECT_EQ(row[0], Value(big));
            continue;
        }
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(row[size_t(c)], valueAt(r, c)) << r << "," << c;
    }
    EXPECT_EQ(r, kRows + 1);
    EXPECT_FALSE(reader->next(row));
    reader.reset();
    EXPECT_TRUE(noChildLeft());

    // A caller that wants only the first rows (a preview) ends the child.
    auto endless = drivers::readInChild(kPath, [] {
        return std::make_unique<FnReader>([](std::vector<Value>& row) {
            row = {Value("a"), Value(1.0)};
            return true;
        });
    });
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(endless->next(row));
    endless.reset();
    EXPECT_TRUE(noChildLeft());
}

struct Case {
    const char* name;
    drivers::ReadLimits limits;
    std::function<bool(std::vector<Value>&)> next;   ///< runs in the child
    int rowsFirst;                                   ///< rows that come through before the end; -1: any
    int number;
    const char* reason;   ///< the whole description, or the reason after "is damaged and cannot be read: "
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReaderGoneWrong : public ::testing::TestWithParam<Case> {};

TEST_P(ReaderGoneWrong, EndsWithTheReason)
{
    const Case& c = GetParam();
    // The reason tells which limit ended the reader.
    int rows = 0;
    try {
        auto reader = drivers::readInChild(kPath, [&] { return std::make_unique<FnReader>(c.next); }, c.limits);
        std::vector<Value> row;
        while (reader->next(row))
            ++rows;
        ADD_FAILURE() << "the reader ended as if all was well";
    } catch (const jet::JetError& e) {
        EXPECT_EQ(e.number(), c.number);
        const QString want = c.number == jet::errExternal
            ? QStringLiteral("'%1' is damaged and cannot be read: %2.").arg(kPath, QString::fromUtf8(c.reason))
            : QString::fromUtf8(c.reason);
        EXPECT_EQ(e.description(), want);
    }
    if (c.rowsFirst >= 0) {
        EXPECT_EQ(rows, c.rowsFirst);
    }
    EXPECT_TRUE(noChildLeft());
}

/// The clock of the cases: its time goes on only by the steps of their readers.
const watchtest::FakeWatchClock& fake()
{
    static const watchtest::FakeWatchClock clock;
    return clock;
}

drivers::ReadLimits onTheFakeClock()
{
    drivers::ReadLimits l;
    l.clock = &fake();
    return l;
}

drivers::ReadLimits quietAfter(double seconds, const drivers::WatchClock& clock = fake())
{
    drivers::ReadLimits l;
    l.quietSeconds = seconds;
    l.clock = &clock;
    return l;
}

drivers::ReadLimits memoryOf(qint64 bytes)
{
    drivers::ReadLimits l = onTheFakeClock();
    l.memoryBytes = bytes;
    return l;
}

drivers::ReadLimits rowsOf(qint64 n)
{
    drivers::ReadLimits l = onTheFakeClock();
    l.maxRows = n;
    return l;
}

/// The reader stands still, its time with it, while the parent looks twenty
/// times; then it goes on as if all was well.
void stuck()
{
    fake().standStill(20);
}

/// Hands out `first` rows, then does `then`.
std::function<bool(std::vector<Value>&)> after(int first, std::function<void()> then)
{
    auto count = std::make_shared<int>(0);
    return [=](std::vector<Value>& row) {
        if ((*count)++ < first) {
            row = {Value("r"), Value(1.5)};
            return true;
        }
        then();
        return false;
    };
}

const Case kCases[] = {
    {"LoopsWithoutAWord", quietAfter(2), after(0, [] {
         fake().work(2.5);
         stuck();
     }),
     0, jet::errExternal, "its reader did not finish (it sent nothing for 2 seconds)"},
    // The same on the system's clock: the program's own road.
    {"LoopsWithoutAWordOnTheSystemClock", quietAfter(0.5, drivers::systemWatchClock()), after(0, [] {
         for (volatile bool on = true; on;) {
         }
     }),
     0, jet::errExternal, "its reader did not finish (it sent nothing for 0.5 seconds)"},
    {"LoopsAfterSomeRows", quietAfter(2), after(3000, [] {
         fake().work(2.5);
         stuck();
     }),
     -1, jet::errExternal, "its reader did not finish (it sent nothing for 2 seconds)"},
    // Stuck in a call that never returns: no processor time, so the wall's
    // time ends it, at four times the limit and never under 8 seconds.
    {"WaitsWithoutAWord", quietAfter(2), after(0, [] {
         fake().wait(8.5);
         stuck();
     }),
     0, jet::errExternal, "its reader did not finish (it sent nothing for 2 seconds)"},
    {"WaitsFourTimesALongLimit", quietAfter(3), after(0, [] {
         fake().wait(12.5);
         stuck();
     }),
     0, jet::errExternal, "its reader did not finish (it sent nothing for 3 seconds)"},
    {"MemoryGrowsWithoutEnd", memoryOf(256 << 20), after(0, [] {
         std::list<std::vector<char>> hoard;
         for (;;) {
             hoard.emplace_back(16 << 20);
             std::memset(hoard.back().data(), 1, hoard.back().size());
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
         }
     }),
     0, jet::errExternal, "reading it needed more memory than the file can explain"},
    {"Crashes", onTheFakeClock(), after(10, [] { std::raise(SIGABRT); }), -1, jet::errExternal, "its reader failed (signal 6)"},
    {"ThrowsItsOwnError", onTheFakeClock(), after(5, [] { throw jet::JetError(jet::errNoTable, QStringLiteral("No such sheet.")); }),
     -1, jet::errNoTable, "No such sheet."},
    {"HandsOutRowsWithoutEnd", rowsOf(500), [](std::vector<Value>& row) {
         row = {Value("again"), Value(2.0)};
         return true;
     },
     500, jet::errExternal, "it claims more rows than the file can hold"},
};

INSTANTIATE_TEST_SUITE_P(Ends, ReaderGoneWrong, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AtWork {
    const char* name;
    double quietSeconds;
    std::function<void()> open;   ///< runs in the child before the first row
};

void PrintTo(const AtWork& c, std::ostream* os) { *os << c.name; }

class ReaderAtWork : public ::testing::TestWithParam<AtWork> {};

// Readers that take far longer than the quiet limit before their first row
// and are not taken for readers that loop: every row comes in.
TEST_P(ReaderAtWork, IsLeftToFinish)
{
    const AtWork& c = GetParam();
    auto reader = drivers::readInChild(kPath, [&] {
        c.open();
        return std::make_unique<FnReader>(after(3, [] {}));
    }, quietAfter(c.quietSeconds));
    std::vector<Value> row;
    int rows = 0;
    while (reader->next(row))
        ++rows;
    EXPECT_EQ(rows, 3);
    reader.reset();
    EXPECT_TRUE(noChildLeft());
}

const AtWork kAtWork[] = {
    // It says it is at work a quarter of the limit apart: under a short
    // limit more often than once a second.
    {"SaysSoFourTimesInAShortLimit", 0.4, [] {
         for (int step = 0; step < 20; ++step) {
             fake().work(0.2);
             drivers::stillReading();
         }
     }},
    // No processor for longer than the limit (a busy machine) is no silence
    // of the reader's, up to 8 seconds of the wall's time at least.
    {"LeftWaitingByTheMachine", 1, [] { fake().wait(7.5); }},
    {"LeftWaitingJustUnderFourTimesALongLimit", 3, [] { fake().wait(11.5); }},
};

INSTANTIATE_TEST_SUITE_P(Lives, ReaderAtWork, ::testing::ValuesIn(kAtWork),
                         [](const auto& info) { return std::string(info.param.name); });

// The system's clock reads a child's processor time from what the system
// keeps of it, whatever name the process gives itself (the name comes first
// there, in parentheses, and may hold anything).
TEST(ReadBoundary, TheSystemClockReadsAChildsProcessorTime)
{
    const drivers::WatchClock& clock = drivers::systemWatchClock();
    for (const char* name : {"reader", "a) R 1 2 3 4 5", "((x) 9 9 9 9"}) {
        SCOPED_TRACE(name);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::prctl(PR_SET_NAME, name);
            // Busy in its own code and in the system's by turns.
            const int zeros = ::open("/dev/zero", O_RDONLY);
            static char buffer[64 * 1024];
            volatile unsigned sink = 0;
            for (;;) {
                for (unsigned spin = 0; spin < 1000; ++spin)
                    sink = sink + spin;
                if (::read(zeros, buffer, sizeof buffer) < 0)
                    ::syscall(SYS_getppid);
            }
        }
        // Ended and reaped whatever happens below.
        struct Ends {
            pid_t pid;
            ~Ends() { end(); }
            bool end()
            {
                if (pid <= 0)
                    return false;
                ::kill(pid, SIGKILL);
                const bool reaped = ::waitpid(pid, nullptr, 0) == pid;
                pid = -1;
                return reaped;
            }
        } spinner{pid};
        // The system's own count of its processor time, to the nanosecond,
        // as a reader of another kind sees it.
        clockid_t its{};
        ASSERT_EQ(::clock_getcpuclockid(pid, &its), 0);
        const auto counted = [its] {
            timespec t{};
            ::clock_gettime(its, &t);
            return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        // Once it has used a fifth of a second: the clock's reading lies
        // between the counts before and after it, less the system's tick
        // (it keeps the time in hundredths of a second).
        while (counted() < 200'000'000) {
            ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the child ended";
            std::this_thread::yield();
        }
        const qint64 before = counted();
        const qint64 seen = clock.processorNanos(pid);
        const qint64 after = counted();
        EXPECT_GE(seen, before - 20'000'000);
        EXPECT_LE(seen, after);
        ASSERT_TRUE(spinner.end());
        EXPECT_EQ(clock.processorNanos(pid), -1);   // gone
    }
}

TEST(ReadBoundary, ListsComeBackAndTheirErrorsToo)
{
    EXPECT_EQ(drivers::listInChild(kPath, [] { return QStringList{QStringLiteral("Sheet1$"), QStringLiteral("Größe$")}; }),
              (QStringList{QStringLiteral("Sheet1$"), QStringLiteral("Größe$")}));
    try {
        drivers::listInChild(kPath, []() -> QStringList {
            throw jet::JetError(jet::errExternal, QStringLiteral("External table is not in the expected format."));
        });
        ADD_FAILURE() << "no error";
    } catch (const jet::JetError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("External table is not in the expected format."));
    }
    EXPECT_TRUE(noChildLeft());
}

} // namespace
