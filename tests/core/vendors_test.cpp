/*
 * Tests how VendorRegistry loads the IEEE registry CSV files from one directory and maps a MAC
 * address to a vendor. A lookup finds the organisation of the longest listed prefix, from 24, 28
 * or 36 bits. It also reports addresses that no listed entry names: group, locally administered,
 * private or unknown. The fixture writes one small file of each kind in the files' own CSV format,
 * with quoted fields, doubled quotes, a line break inside a field and a CRLF ending, so parsing is
 * covered along with lookup.
 */
#include "identity/vendors.h"

#include <gtest/gtest.h>

#include "export/devicecsv.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

// A registry in the files' own format: 0050C2 and 70B3D5 are blocks handed out in smaller pieces.
class VendorRegistryTest : public ::testing::Test {
protected:
    // oui.csv holds 24-bit blocks, mam.csv 28-bit ones, oui36.csv and iab.csv 36-bit ones. 1100AA
    // is marked Private, and the 741AE0 block is covered in part by the 28-bit 741AE09.
    void SetUp() override {
        const std::string header = "Registry,Assignment,Organization Name,Organization Address\n";
        testing::writeFile(
            m_dir.file("oui.csv"),
            header +
                "MA-L,00000C,\"Cisco Systems, Inc\",170 WEST TASMAN DRIVE SAN JOSE CA US 95134\n"
                "MA-L,0050C2,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554\n"
                "MA-L,70B3D5,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554\n"
                "MA-L,741AE0,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554\n"
                "MA-L,1100AA,Private,\n");
        testing::writeFile(m_dir.file("mam.csv"),
                           header + "MA-M,741AE09,\"Quote \"\"q\"\" Ltd\",\"Line one\nline two\"\n");
        testing::writeFile(m_dir.file("oui36.csv"),
                           header + "MA-S,70B3D5F2F,TELEPLATFORMS,\"Moscow  RU\"\r\n");
        testing::writeFile(m_dir.file("iab.csv"),
                           header + "IAB,0050C27D5,DEUTA-WERKE GmbH,Bergisch-Gladbach DE\n");
        // Loads all four files from the scratch directory.
        m_registry = VendorRegistry::load(m_dir.path().string());
    }

    testing::TempDir m_dir;
    VendorRegistry m_registry;
};

TEST_F(VendorRegistryTest, LongestPrefixFirst) {
    using Kind = MacVendor::Kind;
    struct Case {
        const char* mac;
        Kind kind;
        const char* name;
    };
    // 74:1a:e0:9f matches both 741AE0 and 741AE09, and the 28-bit entry wins. 70:b3:d5:00 falls
    // only in a handed-out block with no known piece, so it is Unknown rather than given the
    // block's holder. 11:00:aa is listed as Private, yet its first octet has the group bit (0x01),
    // so it is Group. 02 sets the locally administered bit. Five groups, or a three-digit group,
    // are malformed and give Unknown.
    const Case cases[] = {
        {"00:00:0c:12:34:56", Kind::Organisation, "Cisco Systems, Inc"},  // 24 bits
        {"0:0:c:12:34:56", Kind::Organisation, "Cisco Systems, Inc"},     // as macOS prints it
        {"74:1a:e0:9f:00:01", Kind::Organisation, "Quote \"q\" Ltd"},     // 28 bits
        {"70:b3:d5:f2:ff:00", Kind::Organisation, "TELEPLATFORMS"},       // 36 bits
        {"00-50-C2-7D-50-01", Kind::Organisation, "DEUTA-WERKE GmbH"},    // 36 bits, IAB
        {"70:b3:d5:00:00:01", Kind::Unknown, ""},  // inside a handed-out block, no piece of it known
        {"11:00:aa:00:00:01", Kind::Group, ""},    // 0x11 has the group bit
        {"10:00:aa:00:00:01", Kind::Unknown, ""},  // in no block
        {"02:00:00:00:01:0a", Kind::LocallyAdministered, ""},
        {"ff:ff:ff:ff:ff:ff", Kind::Group, ""},
        {"01:00:5e:00:00:fb", Kind::Group, ""},
        {"<incomplete>", Kind::Unknown, ""},
        {"00:00:0c:12:34", Kind::Unknown, ""},
        {"00:00:0c:12:34:567", Kind::Unknown, ""},
    };
    for (const Case& c : cases) {
        const MacVendor vendor = m_registry.lookup(c.mac);
        EXPECT_EQ(vendor.kind, c.kind) << c.mac;
        EXPECT_EQ(vendor.name, c.name) << c.mac;
    }
}

TEST_F(VendorRegistryTest, PrivateEntriesSaySo) {
    // Replaces only oui.csv; the other three files from SetUp are still loaded.
    testing::writeFile(m_dir.file("oui.csv"),
                       "Registry,Assignment,Organization Name,Organization Address\n"
                       "MA-L,9C93E4,Private,\n");
    const VendorRegistry registry = VendorRegistry::load(m_dir.path().string());
    EXPECT_EQ(registry.lookup("9c:93:e4:00:00:01").kind, MacVendor::Kind::Private);
    // The CSV export writes a private entry as "private".
    EXPECT_EQ(vendorCsvText(registry.lookup("9c:93:e4:00:00:01")), "private");
}

TEST(VendorRegistry, MissingFilesGiveNoVendorAndNothingFails) {
    testing::TempDir empty;
    // A directory that does not exist gives an empty registry, but lookup still sorts addresses by
    // their bits.
    const VendorRegistry registry = VendorRegistry::load(empty.file("nowhere"));
    EXPECT_TRUE(registry.empty());
    EXPECT_EQ(registry.lookup("00:00:0c:12:34:56").kind, MacVendor::Kind::Unknown);
    EXPECT_EQ(registry.lookup("02:00:00:00:01:0a").kind, MacVendor::Kind::LocallyAdministered);
}

TEST(VendorRegistry, DebiansRegistry) {
    // Loads from the default location and skips the test when nothing is there.
    const VendorRegistry registry = VendorRegistry::load();
    if (registry.empty()) {
        GTEST_SKIP() << "ieee-data is not installed";
    }
    const MacVendor cisco = registry.lookup("00:00:0c:07:ac:01");
    EXPECT_EQ(cisco.kind, MacVendor::Kind::Organisation);
    EXPECT_NE(cisco.name.find("Cisco"), std::string::npos) << cisco.name;
}

}  // namespace
}  // namespace lumo
