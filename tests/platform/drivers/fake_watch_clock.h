// A clock for the watch on a reading child whose time goes on only when the
// reader in the child says so: a long read, a silence or a call that never
// returns is shown the same way on any machine and under any load.
//
// The reader says how long it worked (work: the wall's time and its
// processor time go on together) or how long it was kept waiting (wait:
// only the wall's). Its time goes on only once the parent has looked at the
// clock three times since it was asked: the parent has then read whatever
// the child sent before, and counts the silence from a look after it. Then
// the reader holds still until the parent has looked three times more: it
// has judged the new time at least once with nothing in the pipe. So what
// the parent decides at each step is the same on every run. The parent
// looks every millisecond: a step costs a few milliseconds.
// The time lives in memory shared with the child, so one clock serves any
// number of children, one after the other.
#pragma once

#include "platform/drivers/read_boundary.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace watchtest {

class FakeWatchClock final : public drivers::WatchClock {
public:
    FakeWatchClock()
    {
        void* p = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            std::abort();
        s_ = new (p) Shared;
    }
    ~FakeWatchClock() override
    {
        s_->~Shared();
        ::munmap(s_, sizeof(Shared));
    }
    FakeWatchClock(const FakeWatchClock&) = delete;
    FakeWatchClock& operator=(const FakeWatchClock&) = delete;

    qint64 nowNanos() const override { return s_->wall.load(); }
    /// The parent reads this last in each look: it counts the look.
    qint64 processorNanos(int) const override
    {
        const qint64 cpu = s_->cpu.load();
        s_->looks.fetch_add(1);
        futex(FUTEX_WAKE, INT_MAX);
        return cpu;
    }
    int lookMillis() const override { return 1; }

    /// In the child: `seconds` of work.
    void work(double seconds) const { advance(seconds, true); }
    /// In the child: `seconds` without a processor (a busy machine, or a
    /// call that does not return).
    void wait(double seconds) const { advance(seconds, false); }
    /// In the child: its time stands while the parent looks at the clock
    /// `looks` times; a parent that is to end it has done so by then.
    void standStill(int looks) const
    {
        const int until = s_->looks.load() + looks;
        for (int seen = s_->looks.load(); seen < until; seen = s_->looks.load())
            futex(FUTEX_WAIT, seen);
    }
    /// The work done in all children so far.
    double workedSeconds() const { return double(s_->cpu.load()) / 1e9; }

private:
    struct Shared {
        std::atomic<qint64> wall{0};
        std::atomic<qint64> cpu{0};
        std::atomic<int> looks{0};
    };
    static_assert(std::atomic<int>::is_always_lock_free && sizeof(std::atomic<int>) == sizeof(int));

    void advance(double seconds, bool working) const
    {
        const auto nanos = qint64(seconds * 1e9);
        standStill(3);
        s_->wall.fetch_add(nanos);
        if (working)
            s_->cpu.fetch_add(nanos);
        standStill(3);
    }
    long futex(int op, int value) const
    {
        // Not FUTEX_PRIVATE_FLAG: the word is shared by two processes.
        return ::syscall(SYS_futex, reinterpret_cast<int*>(&s_->looks), op, value, nullptr, nullptr, 0);
    }

    Shared* s_ = nullptr;
};

} // namespace watchtest
