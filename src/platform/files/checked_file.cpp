/*
 * Writes a file all or nothing: open() makes a hidden temporary file beside the destination with
 * mkstemp, write() gathers bytes in a 1 MiB buffer and sends large runs straight to the
 * descriptor, overwrite() patches bytes already written, and commit() flushes, sets permissions,
 * syncs, closes and renames the temporary over the destination. Any failing step goes through
 * fail(), which records the first reason and removes the temporary, so later calls return false
 * and the destination stays as it was. writeWholeFile and copyFile run the open, write, commit
 * sequence for a whole buffer or for an input file read block by block.
 */
#include "platform/files/checked_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// The buffer's size and the copy block, 1,048,576 bytes; a single write of at least this many
// bytes skips the buffer.
constexpr qsizetype kBlock = 1 << 20;

/// write(2) until every byte is out; the errno of the first failure otherwise.
int writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that moves no bytes would repeat without end, so it is reported as a full disk.
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

} // namespace

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QString cannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write the file '%1': %2.").arg(QDir::toNativeSeparators(path), reason);
}

CheckedFile::CheckedFile(const QString& path) : path_(QFileInfo(path).absoluteFilePath()) {}

CheckedFile::~CheckedFile() { discard(); }

void CheckedFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        ::unlink(temp_.constData());
    temp_.clear();
}

bool CheckedFile::fail(const QString& what, int err)
{
    // Only the first failure sets the message, so a later "not open" refusal cannot hide the real
    // reason, such as ENOSPC.
    if (!failed_) {
        failed_ = true;
        error_ = cannotWrite(path_, what.isEmpty() ? systemReason(err) : what);
    }
    discard();
    return false;
}

bool CheckedFile::open()
{
    discard();
    failed_ = false;
    error_.clear();
    buffer_.clear();
    size_ = 0;
    const QFileInfo info(path_);
    if (info.isDir())
        return fail(QStringLiteral("it is a folder"), EISDIR);
    // The temporary sits in the destination's own folder so the final rename does not cross to
    // another file system; mkstemp replaces the six X's to make a unique name.
    temp_ = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        return fail(QString(), err);
    }
    buffer_.reserve(kBlock);
    return true;
}

bool CheckedFile::flushBuffer()
{
    if (buffer_.isEmpty())
        return true;
    const int err = writeAll(fd_, buffer_.constData(), buffer_.size());
    buffer_.clear();
    return err == 0 || fail(QString(), err);
}

bool CheckedFile::write(const char* data, qint64 size)
{
    if (failed_ || fd_ < 0)
        return fail(QStringLiteral("the file is not open"), EBADF);
    size_ += size;
    // Example: with 1,000 bytes buffered and a 2 MiB write, the 1,000 bytes go out first and then
    // the 2 MiB directly, so the bytes stay in order.
    if (size >= kBlock) {
        if (!flushBuffer())
            return false;
        const int err = writeAll(fd_, data, size);
        return err == 0 || fail(QString(), err);
    }
    buffer_.append(data, size);
    // A buffer that reaches the block size is written at once.
    return buffer_.size() < kBlock || flushBuffer();
}

bool CheckedFile::overwrite(qint64 offset, const char* data, qint64 size)
{
    if (failed_ || fd_ < 0)
        return fail(QStringLiteral("the file is not open"), EBADF);
    // Only bytes already counted in size_ may be replaced, so a patch never grows the file.
    if (offset < 0 || offset + size > size_)
        return fail(QStringLiteral("a write past the end of what was written"), EINVAL);
    // Buffered bytes must reach the file first: pwrite does not move the file position, and
    // flushing the buffer later would write over the patch.
    if (!flushBuffer())
        return false;
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, data, static_cast<size_t>(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QString(), n < 0 ? errno : ENOSPC);
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool CheckedFile::commit()
{
    if (failed_ || fd_ < 0)
        return fail(QStringLiteral("the file is not open"), EBADF);
    if (!flushBuffer())
        return false;
    struct stat old {};
    const QByteArray dest = QFile::encodeName(path_);
    // An existing destination passes on only its permission bits; a new one gets 0644 rather than
    // mkstemp's owner-only mode.
    const mode_t mode = ::stat(dest.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
        return fail(QString(), errno);
    const int fd = fd_;
    // fd_ is cleared before close() so that a failing close followed by discard() inside fail()
    // does not close the descriptor twice.
    fd_ = -1;
    if (::close(fd) != 0)
        return fail(QString(), errno);
    if (std::rename(temp_.constData(), dest.constData()) != 0)
        return fail(QString(), errno);
    // After the rename this name belongs to the destination, so clearing it keeps discard() and
    // the destructor from unlinking it.
    temp_.clear();
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool writeWholeFile(const QString& path, const QByteArray& data, QString* error)
{
    CheckedFile f(path);
    // The && chain stops at the first failure; the error is copied out before f's destructor
    // removes the temporary.
    const bool ok = f.open() && f.write(data) && f.commit();
    if (!ok && error)
        *error = f.error();
    return ok;
}

bool copyFile(const QString& source, const QString& dest, QString* error)
{
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray from = QFile::encodeName(source);
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failed(QStringLiteral("Cannot read the file '%1': %2.")
                          .arg(QDir::toNativeSeparators(source), systemReason(errno)));
    // Closes the input descriptor on every return below, including the early failures.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    CheckedFile out(dest);
    if (!out.open())
        return failed(out.error());
    QByteArray block(int(kBlock), Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, block.data(), size_t(block.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(QStringLiteral("Cannot read the file '%1': %2.")
                              .arg(QDir::toNativeSeparators(source), systemReason(errno)));
        }
        if (n == 0)
            break;
        // A full 1 MiB read equals kBlock, so write() sends it straight to disk instead of
        // buffering it.
        if (!out.write(block.constData(), n))
            return failed(out.error());
    }
    if (!out.commit())
        return failed(out.error());
    return true;
}

} // namespace files
