// The shared corpus of real workbooks of many writers: ../shared/corpus/excel
// beside the source tree (its README gives the verdicts). Tests that read it
// fail under CI where it is missing (outside_need.h).
#pragma once

#include <QDir>
#include <QString>

namespace testsupport {

inline QString excelCorpusDir()
{
    return QDir::cleanPath(QStringLiteral(QB_SOURCE_DIR "/../shared/corpus/excel"));
}

/// A workbook of the corpus by its file name.
inline QString excelCorpusFile(const QString& name)
{
    return excelCorpusDir() + QStringLiteral("/files/") + name;
}

} // namespace testsupport
