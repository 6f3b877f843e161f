// The drivers that come with the engine. The engine only looks drivers up
// (platform/jet/external.h); every program fills its registry once at start,
// before any thread runs, with registerBuiltinDrivers().
#pragma once

#include "platform/drivers/read_boundary.h"
#include "platform/jet/external.h"

#include <memory>

namespace drivers {

void registerExcelDrivers();

/// The Excel driver's read of a sheet ("Sheet1$" and the like) in its child
/// process, with these limits (the driver's own reads use the defaults).
std::unique_ptr<RowReader> readExcelSheet(const Spec& spec, const QString& table, const ReadLimits& limits = {});

/// Registers the engine's own files (kind ""), Excel, text and HTML export.
void registerBuiltinDrivers();

} // namespace drivers
