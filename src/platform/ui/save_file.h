// Saving a settings or list file whole from a window: the checked write of
// platform/files, and its failure told in a message box.
#pragma once

#include <QByteArray>
#include <QString>

namespace files {

/// files::writeWholeFile(), and on failure the critical message box
/// "Unable to save <path>." with the reason.
bool saveFileOrSay(const QString& path, const QByteArray& data);

} // namespace files
