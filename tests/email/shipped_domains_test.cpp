// The generic domain list the build writes into the program folder from the
// public suffix list: the generic domains in use today, every one a name the
// list file and the address check can carry, without the brand domains, and
// with room left for the user's own entries.
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(ShippedDomains, GenericListHoldsTodaysGenericDomainsAndLeavesRoom)
{
    QFile file(QStringLiteral(QB_BINARY_DIR "/Settings/gTLDs.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        ASSERT_TRUE(line.size() > 2 && line.startsWith('"') && line.endsWith('"')) << line.constData();
        names << QString::fromLatin1(line.mid(1, line.size() - 2));
    }
    // The list holds 1000 entries; the user's own need room beside these.
    EXPECT_LE(names.size(), 900);
    EXPECT_GT(names.size(), 500);
    EXPECT_EQ(names.mid(0, 3), (QStringList{"com", "net", "org"}));
    const QSet<QString> set(names.begin(), names.end());
    EXPECT_EQ(set.size(), names.size());
    for (const char* wanted : {"app", "dev", "online", "shop", "xyz", "info", "museum", "email", "london",
                               "dubai", "istanbul", "taipei", "swiss", "cam", "kosher"})
        EXPECT_TRUE(set.contains(QString::fromLatin1(wanted))) << wanted;
    // Brands: a company's own domain, and the other domains of that company.
    for (const char* brand : {"yodobashi", "abbott", "toyota", "lexus", "microsoft", "xbox", "hotmail"})
        EXPECT_FALSE(set.contains(QString::fromLatin1(brand))) << brand;
    for (const QString& n : names) {
        EXPECT_GE(n.size(), 3) << n.toStdString();   // no country code
        for (QChar c : n)
            EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-') << n.toStdString();
    }
}

} // namespace
