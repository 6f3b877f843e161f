// The checked write of a whole file, with its failure shown.
#include "platform/ui/save_file.h"

#include "platform/files/checked_file.h"
#include "platform/ui/ui.h"

#include <QDir>

namespace files {

bool saveFileOrSay(const QString& path, const QByteArray& data)
{
    QString error;
    if (writeWholeFile(path, data, &error))
        return true;
    ui::msgBox(QStringLiteral("Unable to save ") + QDir::toNativeSeparators(path) + QStringLiteral(".\r\r") + error,
               ui::vbCritical | ui::vbOKOnly);
    return false;
}

} // namespace files
