// Column types: between the engine's type words and SQLite declarations.
#include "platform/jet/schema.h"

#include <sqlite3.h>

namespace jet {

// Doubles each inner double quote, then wraps the result in double quotes, so a"b becomes "a""b";
// columnDefinition uses this for the column name wherever it appears in SQL.
QString quoteName(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

std::optional<ColumnInfo> parseTypeName(const QString& wordIn, int size)
{
    // Spaces are trimmed and the word is upper-cased, so " text" and "Text" match alike; the word
    // is compared whole, and the size comes in separately as the second argument.
    const QString w = wordIn.trimmed().toUpper();
    ColumnInfo c;
    // Fills the one ColumnInfo with type, size and attributes and returns a copy of it; most types
    // take the default fixed-field attribute, so only the text, memo, binary and auto-increment
    // branches pass their own.
    auto set = [&](int type, int sz, int attrs = dbFixedField) {
        c.type = type;
        c.size = sz;
        c.attributes = attrs;
        return std::optional<ColumnInfo>(c);
    };
    if (w == QLatin1String("TEXT") || w == QLatin1String("VARCHAR") || w == QLatin1String("CHAR")
        || w == QLatin1String("STRING") || w == QLatin1String("ALPHANUMERIC") || w == QLatin1String("NVARCHAR")
        || w == QLatin1String("CHARACTER") || w == QLatin1String("NCHAR")) {
        // A negative size means the default of 255, and any size outside 1 to 255 also becomes
        // 255: size 50 stays 50, while 0 or 300 give 255.
        int n = size < 0 ? 255 : size;
        if (n < 1 || n > 255)
            n = 255;
        return set(dbText, n, dbVariableField);
    }
    if (w == QLatin1String("LONGTEXT") || w == QLatin1String("MEMO") || w == QLatin1String("NOTE")
        || w == QLatin1String("LONGCHAR") || w == QLatin1String("NTEXT"))
        return set(dbMemo, 0, dbVariableField);
    if (w == QLatin1String("DOUBLE") || w == QLatin1String("FLOAT") || w == QLatin1String("FLOAT8")
        || w == QLatin1String("NUMBER") || w == QLatin1String("NUMERIC") || w == QLatin1String("DECIMAL"))
        return set(dbDouble, 8);
    if (w == QLatin1String("SINGLE") || w == QLatin1String("REAL") || w == QLatin1String("FLOAT4")
        || w == QLatin1String("IEEESINGLE"))
        return set(dbSingle, 4);
    if (w == QLatin1String("LONG") || w == QLatin1String("INT") || w == QLatin1String("INTEGER")
        || w == QLatin1String("INTEGER4"))
        return set(dbLong, 4);
    if (w == QLatin1String("SHORT") || w == QLatin1String("SMALLINT") || w == QLatin1String("INTEGER2"))
        return set(dbInteger, 2);
    if (w == QLatin1String("BYTE") || w == QLatin1String("TINYINT") || w == QLatin1String("INTEGER1"))
        return set(dbByte, 1);
    if (w == QLatin1String("YESNO") || w == QLatin1String("BIT") || w == QLatin1String("LOGICAL")
        || w == QLatin1String("LOGICAL1") || w == QLatin1String("BOOLEAN"))
        return set(dbBoolean, 1);
    if (w == QLatin1String("DATETIME") || w == QLatin1String("DATE") || w == QLatin1String("TIME")
        || w == QLatin1String("TIMESTAMP"))
        return set(dbDate, 8);
    if (w == QLatin1String("CURRENCY") || w == QLatin1String("MONEY"))
        return set(dbCurrency, 8);
    if (w == QLatin1String("COUNTER") || w == QLatin1String("AUTOINCREMENT") || w == QLatin1String("IDENTITY"))
        return set(dbLong, 4, dbFixedField | dbAutoIncrField);
    if (w == QLatin1String("LONGBINARY") || w == QLatin1String("OLEOBJECT") || w == QLatin1String("GENERAL")
        || w == QLatin1String("IMAGE") || w == QLatin1String("BINARY") || w == QLatin1String("VARBINARY"))
        return set(dbLongBinary, 0, dbVariableField);
    if (w == QLatin1String("GUID") || w == QLatin1String("UNIQUEIDENTIFIER"))
        return set(dbGUID, 16);
    // An unknown word gives no ColumnInfo, and the caller decides how to report it.
    return std::nullopt;
}

QString columnDefinition(const ColumnInfo& c, bool notNull, bool autoKey)
{
    // q is the quoted name, used where the column appears in a check. tag is the same name with
    // its quotes doubled but not wrapped, so it can sit inside a quoted constraint name after a
    // prefix: kLenCheck plus Name gives "qb_len_Name".
    const QString q = quoteName(c.name);
    QString tag = c.name;
    tag.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QString def = q + QLatin1Char(' ');
    // An auto-increment key returns early with no checks and no NOT NULL, whatever c.type and
    // notNull are.
    if (autoKey)
        return def + QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT");
    auto typeCheck = [&](const char* allowed) {
        return QStringLiteral(" CONSTRAINT \"%1%2\" CHECK (typeof(%3) IN (%4))")
            .arg(QLatin1String(kTypeCheck), tag, q, QLatin1String(allowed));
    };
    // The range of the type: no write can store a number the column cannot
    // hold, whichever way it comes. Null passes (the comparison is unknown).
    auto rangeCheck = [&](const char* lo, const char* hi) {
        return QStringLiteral(" CONSTRAINT \"%1%2\" CHECK (%3 BETWEEN %4 AND %5)")
            .arg(QLatin1String(kRangeCheck), tag, q, QLatin1String(lo), QLatin1String(hi));
    };
    // Lists for typeof: whole accepts only integer storage or Null, and number also accepts real.
    const char* whole = "'integer','null'";
    const char* number = "'integer','real','null'";
    switch (c.type) {
    case dbText:
        // The same size fills the declared length and the length check, so size 50 gives TEXT(50)
        // with CHECK (length("x") <= 50), and a size of 0 or less gives 255 in both.
        def += QStringLiteral("TEXT(%1) COLLATE JETCI CONSTRAINT \"%2%3\" CHECK (length(%4) <= %1)")
                   .arg(c.size > 0 ? c.size : 255)
                   .arg(QLatin1String(kLenCheck), tag, q);
        break;
    case dbMemo: def += QLatin1String("LONGTEXT COLLATE JETCI"); break;
    case dbDouble:
        // 1e999 reads as infinity: every finite double is inside.
        def += QLatin1String("DOUBLE") + typeCheck(number)
            + QStringLiteral(" CONSTRAINT \"%1%2\" CHECK (%3 > -1e999 AND %3 < 1e999)").arg(QLatin1String(kRangeCheck), tag, q);
        break;
    case dbSingle:
        def += QLatin1String("SINGLE") + typeCheck(number) + rangeCheck("-3.4028236e38", "3.4028236e38");
        break;
    case dbCurrency:
        // The exact count of ten-thousandths: every count of 64 bits.
        def += QLatin1String("CURRENCY") + typeCheck(whole);
        break;
    case dbLong: def += QLatin1String("LONG") + typeCheck(whole) + rangeCheck("-2147483648", "2147483647"); break;
    case dbInteger: def += QLatin1String("SHORT") + typeCheck(whole) + rangeCheck("-32768", "32767"); break;
    case dbByte: def += QLatin1String("BYTE") + typeCheck(whole) + rangeCheck("0", "255"); break;
    // A Yes/No field is No until set: rows that exist when the column is added,
    // and rows inserted without it, read False rather than Null.
    case dbBoolean: def += QLatin1String("YESNO DEFAULT 0") + typeCheck(whole); break;
    // Dates are kept in the stored text form "yyyy-mm-dd hh:mm:ss", with
    // ".fff" for a time with milliseconds, years 100 to 9999.
    case dbDate:
        // Null passes this check. Any other value must be text in one of the two GLOB shapes, with
        // or without three digits after the seconds. It must also sort at or after '0100', which
        // keeps the year at 100 or later.
        def += QStringLiteral("DATETIME CONSTRAINT \"%1%2\" CHECK (%3 IS NULL OR (typeof(%3) = 'text' "
                              "AND (%3 GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]' "
                              "OR %3 GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"
                              ".[0-9][0-9][0-9]') AND %3 >= '0100'))")
                   .arg(QLatin1String(kTypeCheck), tag, q);
        break;
    case dbLongBinary: def += QLatin1String("LONGBINARY"); break;
    case dbGUID: def += QLatin1String("GUID"); break;
    // Any type code not listed becomes TEXT(255) with the collation but without a length check.
    default: def += QLatin1String("TEXT(255) COLLATE JETCI"); break;
    }
    // NOT NULL comes after every check, and an autoKey column never reaches it.
    if (notNull)
        def += QLatin1String(" NOT NULL");
    return def;
}

int fieldTypeOfStorage(int sqliteType)
{
    // Maps a value's storage class to a field type: integer gives dbLong, float gives dbDouble and
    // blob gives dbLongBinary. Text and every other class, SQLITE_NULL among them, give dbText.
    switch (sqliteType) {
    case SQLITE_INTEGER: return dbLong;
    case SQLITE_FLOAT: return dbDouble;
    case SQLITE_BLOB: return dbLongBinary;
    case SQLITE_TEXT: return dbText;
    default: return dbText;
    }
}

} // namespace jet
