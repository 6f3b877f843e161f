// The program folder, the pause and the closing of the shared databases.
#include "common/general.h"

#include "platform/ui/ui.h"

#include <QCoreApplication>
#include <QDateTime>

namespace general {
namespace {
QString& folderOverride()
{
    static QString f;
    return f;
}
} // namespace

void Wait(int seconds)
{
    try {
        const qint64 target = QDateTime::currentSecsSinceEpoch() + seconds;
        while (QDateTime::currentSecsSinceEpoch() < target)
            ui::doEvents();
    } catch (...) {
    }
}

void closeDatabases()
{
    gdbWork.close();
    dbWork.close();
}

QString programFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) { folderOverride() = folder; }

} // namespace general
