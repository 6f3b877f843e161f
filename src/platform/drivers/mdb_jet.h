// The constants of a Jet file's pages and rows that the Access reader and
// its structure checks share, and the owners of the Access library's
// handles. Values are little-endian: read them with qFromLittleEndian.
#pragma once

// libmdb's header is C and needs glib's declarations before it.
#include <glib.h>
#include <mdbtools.h>

#include <QtEndian>
#include <memory>

namespace drivers::jetpage {

// The kind of a page, its first byte.
constexpr unsigned char kDataPage = 0x01;
constexpr unsigned char kDefinitionPage = 0x02;
constexpr unsigned char kUsageMapPage = 0x05;

// A row's entry in its page's row table: where the row starts (the low 13
// bits) and two flags. 0x8000 marks a deleted row, whatever else is set
// (Access deletes with 0xC000); 0x4000 alone a row Access moved to another
// page when it grew on an edit: its 4 bytes then say where (the row number
// in byte 0, the page in bytes 1 to 3).
constexpr int kOffsetMask = 0x1fff;
constexpr int kDeletedRow = 0x8000;
constexpr int kMovedRow = 0x4000;

// A memo's or OLE object's field in a row: its length (flags in the top
// bits: 0x80 the value follows inline, 0x40 it lies on one page, none on a
// chain of pages), then where its first part lies (page * 256 + row).
constexpr int kLongValueField = 12;
constexpr quint32 kInline = 0x80000000u;
constexpr quint32 kOnePage = 0x40000000u;
constexpr quint32 kLengthMask = 0x3fffffffu;

// The kind of table a definition says it defines.
constexpr int kUserTable = 0x4e;
constexpr int kSystemTable = 0x53;

// Jet allows 255 columns in a table.
constexpr int kMaxColumns = 255;

inline quint16 u16(const unsigned char* p) { return qFromLittleEndian<quint16>(p); }
inline quint32 u32(const unsigned char* p) { return qFromLittleEndian<quint32>(p); }

} // namespace drivers::jetpage

namespace drivers {

struct HandleCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
using JetHandle = std::unique_ptr<MdbHandle, HandleCloser>;

struct TableFreer {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
using JetTableDef = std::unique_ptr<MdbTableDef, TableFreer>;

} // namespace drivers
