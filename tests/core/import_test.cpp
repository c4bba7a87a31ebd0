// Importing known devices: each format read from a small file, the verdicts of its lines, what a
// second import does, lumo's own exports read back, and files that are not what they claim.
#include "import/importplan.h"

#include <gtest/gtest.h>

#include "cli/scanlisting.h"
#include "export/devicecsv.h"
#include "import/importreport.h"
#include "store/remarkfile.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using testing::readFile;
using Kind = ImportVerdict::Kind;

// A short tag for each reason, used in the expected verdict strings; "?" is left for a value
// outside the enumerators.
const char* reasonName(SkipReason reason) {
    switch (reason) {
        case SkipReason::None: return "none";
        case SkipReason::NotRecord: return "not-record";
        case SkipReason::NoMac: return "no-mac";
        case SkipReason::NotMac: return "not-mac";
        case SkipReason::GroupMac: return "group-mac";
        case SkipReason::NoName: return "no-name";
        case SkipReason::NameIsAddress: return "name-is-address";
        case SkipReason::NameNotUtf8: return "name-not-utf8";
        case SkipReason::NameTooLong: return "name-too-long";
        case SkipReason::Superseded: return "superseded";
        case SkipReason::Conflict: return "conflict";
        case SkipReason::Repeat: return "repeat";
    }
    return "?";
}

// "2 added aa:bb:cc:00:00:01 printer", "5 kept 02:00:00:00:00:02 nas (not nas2)", "7 not-mac",
// "8 conflict@9".
std::string described(const ImportVerdict& verdict) {
    const std::string line = std::to_string(verdict.line) + " ";
    switch (verdict.kind) {
        case Kind::Added: return line + "added " + verdict.mac + " " + verdict.name;
        // Written as old remark > new name; this only happens under replace.
        case Kind::Changed:
            return line + "changed " + verdict.mac + " " + verdict.remark + ">" + verdict.name;
        // "unchanged" when the file says the same as the remark. "kept" when they differ and the
        // remark stays, with the file's name shown after "not".
        case Kind::Unchanged:
            return verdict.remark == verdict.name
                       ? line + "unchanged " + verdict.mac + " " + verdict.name
                       : line + "kept " + verdict.mac + " " + verdict.remark + " (not " + verdict.name + ")";
        // Skipped verdicts fall through to the reason tag below.
        case Kind::Skipped: break;
    }
    // otherLine 0 means no other line is involved. Otherwise "@n" names the line that superseded,
    // repeated or conflicted with this one.
    const std::string other = verdict.otherLine != 0 ? "@" + std::to_string(verdict.otherLine) : "";
    return line + reasonName(verdict.reason) + other;
}

std::vector<std::string> described(const ImportPlan& plan) {
    std::vector<std::string> lines;
    for (const ImportVerdict& verdict : plan.verdicts) {
        lines.push_back(described(verdict));
    }
    return lines;
}

// What every case imports into: one device already has a remark.
const RemarkMap kRemarks = {{"02:00:00:00:00:02", "nas"}};

// One file to import: its text, the format it should be detected as, and its expected verdicts.
// `replace` stands for --replace and is off unless a case sets it.
struct FormatCase {
    const char* name;
    std::string content;
    ImportFormat format;
    std::vector<std::string> verdicts;
    bool replace = false;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class ImportFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImportFormats, EachLineHasItsVerdict) {
    const FormatCase& c = GetParam();
    // parseImport works on text alone and detects the format itself; no case gives a format.
    const ParsedImport parsed = parseImport(c.content);
    ASSERT_EQ(parsed.problem, ParsedImport::Problem::None);
    // The formats are compared by name so that a failure prints something readable.
    EXPECT_EQ(importFormatName(parsed.format), std::string(importFormatName(c.format)));
    EXPECT_EQ(described(planImport(parsed, kRemarks, c.replace)), c.verdicts);
}

// Imported once into a remark file, the same file again adds, changes and writes nothing.
TEST_P(ImportFormats, ASecondImportChangesNothing) {
    const FormatCase& c = GetParam();
    testing::TempDir dir;
    const std::string path = dir.file(kRemarkFileName);
    // The file starts as kRemarks, so the verdicts planned against it agree with those the first
    // test planned against kRemarks.
    ASSERT_EQ(saveRemarks(kRemarks, path), "");
    const ParsedImport parsed = parseImport(c.content);
    RemarkMap remarks = loadRemarks(path);
    ASSERT_EQ(saveImportedRemarks(planImport(parsed, remarks, c.replace), remarks, path), "");
    // The bytes after the first import, the base the second import must leave as they are.
    const std::string once = readFile(path);
    // Each name the plan added or changed must now be in the file under its MAC.
    for (const ImportVerdict& verdict : planImport(parsed, kRemarks, c.replace).verdicts) {
        if (verdict.kind == Kind::Added || verdict.kind == Kind::Changed) {
            EXPECT_EQ(loadRemarks(path).at(verdict.mac), verdict.name) << described(verdict);
        }
    }

    RemarkMap again = loadRemarks(path);
    // The second plan is made against what the file holds now, so every line is either already in
    // place or skipped again.
    const ImportPlan second = planImport(parsed, again, c.replace);
    EXPECT_EQ(second.count(Kind::Added) + second.count(Kind::Changed), 0u);
    EXPECT_FALSE(second.changesRemarks());
    ASSERT_EQ(saveImportedRemarks(second, again, path), "");
    // Byte for byte the same: saving a plan with nothing to do rewrites nothing different.
    EXPECT_EQ(readFile(path), once);
}

const std::string kIscLeases = R"(# The format of this file is documented in the dhcpd.leases(5) manual page.
authoring-byte-order little-endian;

lease 198.51.100.50 {
  starts 2 2024/12/17 10:00:00;
  hardware ethernet 02:00:00:00:00:20;
  client-hostname "old-name";
}
lease 198.51.100.51 {
  hardware ethernet 02:00:00:00:00:21;
  uid "\001\002\000\000\000\000!";
}
lease 198.51.100.50 {
  binding state active;
  hardware ethernet 02:00:00:00:00:20;
  client-hostname "caf\303\251";
}
lease 198.51.100.70 { hardware ethernet 02:00:00:00:00:40; client-hostname "first"; }
lease 198.51.100.71 { hardware ethernet 02:00:00:00:00:40; client-hostname "second"; }
lease 198.51.100.52 {
  hardware ethernet 02:00:00:00:00:22;
  client-hostname "say \"hi\"";
)";

INSTANTIATE_TEST_SUITE_P(
    Import, ImportFormats,
    ::testing::Values(
        FormatCase{"csv with an English header",
                   "Device Name,Device MAC,IP\n"
                   "\"Printer, 2F\",AA-BB-CC-00-00-01,198.51.100.11\n"
                   "nas,02:00:00:00:00:02,198.51.100.12\n"
                   "  Camera  ,aabb.cc00.0003,198.51.100.13\n"
                   "Broadcast,ff:ff:ff:ff:ff:ff,\n"
                   "mDNS,01:00:5e:00:00:fb,\n"
                   "Junk,zz:zz,\n"
                   ",02:00:00:00:00:07,\n"
                   "\n"
                   "short\n",
                   ImportFormat::Csv,
                   {"2 added aa:bb:cc:00:00:01 Printer, 2F", "3 unchanged 02:00:00:00:00:02 nas",
                    "4 added aa:bb:cc:00:00:03 Camera", "5 group-mac", "6 group-mac", "7 not-mac",
                    "8 no-name", "10 not-record"}},
        FormatCase{
            "semicolons and a Chinese header: the remark column before the name",
            "备注;MAC地址;名称\r\n\u3000打印机 ;AABBCC000001;printer.lan\r\n;02:00:00:00:00:08;nas-name\r\n",
            ImportFormat::SemicolonCsv,
            {"2 added aa:bb:cc:00:00:01 打印机", "3 no-name"}},
        FormatCase{"a bilingual header, and a quoted field over two lines",
                   "MAC,Name/名称\n02:00:00:00:00:09,\"two\nlines\"\n02:00:00:00:00:0a,after\n",
                   ImportFormat::Csv,
                   {"2 added 02:00:00:00:00:09 twolines", "4 added 02:00:00:00:00:0a after"}},
        FormatCase{"tsv keeps a remark without --replace",
                   "hostname\tmac address\nrouter\t02-00-00-00-00-0A\nnas2\t02:00:00:00:00:02\n",
                   ImportFormat::Tsv,
                   {"2 added 02:00:00:00:00:0a router", "3 kept 02:00:00:00:00:02 nas (not nas2)"}},
        FormatCase{"tsv replaces it with --replace",
                   "hostname\tmac address\nnas2\t02:00:00:00:00:02\n",
                   ImportFormat::Tsv,
                   {"2 changed 02:00:00:00:00:02 nas>nas2"},
                   true},
        FormatCase{"two columns without a header, in either order",
                   "printer,aabbcc000001\n02:00:00:00:00:05,tv\nno mac here,at all\n",
                   ImportFormat::Csv,
                   {"1 added aa:bb:cc:00:00:01 printer", "2 added 02:00:00:00:00:05 tv", "3 not-record"}},
        FormatCase{
            "NetAlertX's devices: its MAC, not the parent's",
            "devMac,devName,devParentMAC,devComments\n02:00:00:00:00:0b,Kitchen Pi,02:00:00:00:00:01,old\n",
            ImportFormat::Csv,
            {"2 added 02:00:00:00:00:0b Kitchen Pi"}},
        FormatCase{"NetAlertX's older columns",
                   "dev_MAC,dev_Name,dev_LastIP\n02:00:00:00:00:0c,Garage,198.51.100.20\n",
                   ImportFormat::Csv,
                   {"2 added 02:00:00:00:00:0c Garage"}},
        FormatCase{"dnsmasq leases",
                   "1734450000 02:00:00:00:00:0d 198.51.100.30 laptop 01:02:00:00:00:00:0d\n"
                   "1734450000 02:00:00:00:00:0e 198.51.100.31 * *\n"
                   "duid 00:01:00:01:2c:3f:4a:5b:02:00:00:00:00:01\n"
                   "1734450000 1234567 2001:db8::5 phone 00:01:00:01:aa\n",
                   ImportFormat::DnsmasqLeases,
                   {"1 added 02:00:00:00:00:0d laptop", "2 no-name", "4 no-mac"}},
        FormatCase{"dnsmasq's dhcp-host lines: a client id is no MAC",
                   "# static hosts\n"
                   "domain=lan\n"
                   "dhcp-host=02:00:00:00:00:10,198.51.100.40,printer,infinite\n"
                   "dhcp-host=id:01:02:00:00:00:00:11,phone\n"
                   "dhcp-host=01:02:03:04:05:06,weird\n"
                   "dhcp-host=02:00:00:00:00:12,02:00:00:00:00:13,set:dual,dual-nic,12h\n"
                   "dhcp-host=02:00:00:00:00:14,198.51.100.44\n"
                   "dhcp-host=02:00:00:00:00:*,wild\n",
                   ImportFormat::DnsmasqHosts,
                   {"3 added 02:00:00:00:00:10 printer", "4 no-mac", "5 group-mac",
                    "6 added 02:00:00:00:00:12 dual-nic", "6 added 02:00:00:00:00:13 dual-nic", "7 no-name",
                    "8 no-mac"}},
        FormatCase{"dhcpd.leases: the last declaration of a lease, and of a MAC, stands",
                   kIscLeases,
                   ImportFormat::IscDhcp,
                   {"4 superseded@13", "9 no-name", "13 added 02:00:00:00:00:20 café", "18 superseded@19",
                    "19 added 02:00:00:00:00:40 second", "20 added 02:00:00:00:00:22 say \"hi\""}},
        FormatCase{"dhcpd.conf host declarations",
                   "subnet 198.51.100.0 netmask 255.255.255.0 {\n"
                   "  host nas-box {\n"
                   "    hardware ethernet 02:00:00:00:00:30;\n"
                   "    fixed-address 198.51.100.60;\n"
                   "  }\n"
                   "  host \"tv\" { hardware ethernet 02:00:00:00:00:31; }  # the lounge\n"
                   "  host no-mac { fixed-address 198.51.100.62; }\n"
                   "}\n",
                   ImportFormat::IscDhcp,
                   {"2 added 02:00:00:00:00:30 nas-box", "6 added 02:00:00:00:00:31 tv", "7 no-mac"}},
        FormatCase{"/etc/ethers",
                   "# /etc/ethers\n"
                   "02:00:00:00:00:50 gateway.lan\n"
                   "2:0:0:0:0:51\tprinter   # the lobby's\n"
                   "02:00:00:00:00:52 198.51.100.82\n"
                   "02:00:00:00:00:53 too many words\n",
                   ImportFormat::Ethers,
                   {"2 added 02:00:00:00:00:50 gateway.lan", "3 added 02:00:00:00:00:51 printer",
                    "4 name-is-address", "5 not-record"}},
        FormatCase{"a MAC twice: once with one name, on neither line with two",
                   "02:00:00:00:00:60,alpha\n02:00:00:00:00:61,beta\n02-00-00-00-00-60,alpha\n02:00:00:00:00:"
                   "61,gamma\n",
                   ImportFormat::Csv,
                   {"1 added 02:00:00:00:00:60 alpha", "2 conflict@4", "3 repeat@1", "4 conflict@2"}},
        FormatCase{"the window's CSV: the formula guard undone where the export put it",
                   "\xEF\xBB\xBF\"IP\",\"MAC\",\"Remark\",\"Online\",\"Vendor\",\"Name\"\r\n"
                   "\"198.51.100.11\",\"02:00:00:00:00:70\",\"'=1+1\",\"true\",\"\",\"'=not imported\"\r\n"
                   "\"198.51.100.12\",\"02:00:00:00:00:71\",\"'quoted\",\"false\",\"\",\"\"\r\n"
                   "\"198.51.100.13\",\"02:00:00:00:00:72\",\"  spaced  \",\"false\",\"\",\"x\"\r\n",
                   ImportFormat::LumoCsv,
                   {"2 added 02:00:00:00:00:70 =1+1", "3 added 02:00:00:00:00:71 'quoted",
                    "4 added 02:00:00:00:00:72   spaced  "}},
        FormatCase{"lumo-scan -f tsv: escapes and guard undone",
                   "IP\tMAC\tRemark\tOnline\tVendor\tName\n"
                   "198.51.100.11\t02:00:00:00:00:73\tC:\\\\share\ttrue\t\tnas.local\n"
                   "198.51.100.12\t02:00:00:00:00:74\t'-3 dB \"hall\"\tfalse\t\t\n",
                   ImportFormat::LumoTsv,
                   {"2 added 02:00:00:00:00:73 C:\\share", "3 added 02:00:00:00:00:74 -3 dB \"hall\""}}));

// The export as the window and lumo-scan write it, read back by the import: each remark comes
// back as it was, the one the formula guard touched included, and nothing changes.
TEST(ImportOwnExport, ReadsBackEveryRemarkAndChangesNothing) {
    // Remarks that start with =, + and ', plus one with quotes, a comma, a semicolon, a backslash
    // and CJK text. The last device has no remark.
    const std::vector<Device> devices = {
        {"198.51.100.11", "02:00:00:00:01:01", "=SUM(A1:A9)", true},
        {"198.51.100.12", "02:00:00:00:01:02", "打印机 \"lobby\", 2F; C:\\share", false},
        {"198.51.100.13", "02:00:00:00:01:03", "+49 fax @desk", true},
        {"198.51.100.14", "02:00:00:00:01:04", "'already quoted", true},
        {"198.51.100.15", "02:00:00:00:01:05", "", true},  // none: nothing to import
    };
    // The remarks an import of these exports should give back; the device with an empty remark is
    // left out.
    RemarkMap remarks;
    for (const Device& device : devices) {
        if (!device.Remark.empty()) {
            remarks[device.MAC] = device.Remark;
        }
    }
    // A vendor that looks like a formula too, so the import must not take the vendor column for a
    // remark.
    const auto vendor = [](const Device&) { return std::string("=vendor"); };
    ScanListing listing{"eth0",  "198.51.100.1", "198.51.100.", {},          {},
                        devices, vendor,         std::nullopt,  std::nullopt};
    // Each export with the format the import must detect it as.
    const struct {
        const char* name;
        std::string text;
        ImportFormat format;
    } exports[] = {
        {"the window's CSV", devicesCsv(devices, vendor, [](const Device&) { return "-name"; }),
         ImportFormat::LumoCsv},
        {"lumo-scan -f csv", listingCsv(listing), ImportFormat::LumoCsv},
        {"lumo-scan -f tsv", listingTsv(listing), ImportFormat::LumoTsv},
    };
    for (const auto& written : exports) {
        // Names the export in any failure inside this loop.
        SCOPED_TRACE(written.name);
        const ParsedImport parsed = parseImport(written.text);
        ASSERT_EQ(parsed.problem, ParsedImport::Problem::None);
        EXPECT_EQ(parsed.format, written.format);

        // Into an empty map, every remark comes in as Added, so collecting them must give back
        // exactly the remarks written out.
        const ImportPlan intoNothing = planImport(parsed, {}, false);
        RemarkMap imported;
        for (const ImportVerdict& verdict : intoNothing.verdicts) {
            if (verdict.kind == Kind::Added) {
                imported[verdict.mac] = verdict.name;
            }
        }
        EXPECT_EQ(imported, remarks);

        // Against the remarks they came from, each device with a remark is Unchanged, with replace
        // or without, and nothing would change.
        for (const bool replace : {false, true}) {
            const ImportPlan plan = planImport(parsed, remarks, replace);
            EXPECT_EQ(plan.count(Kind::Unchanged), remarks.size());
            EXPECT_EQ(plan.count(Kind::Skipped), 1u) << "the device without a remark";
            EXPECT_FALSE(plan.changesRemarks());
        }
    }
}

// Between the verdicts and the save, another lumo saved a remark of its own: it stays.
TEST(ImportSave, KeepsARemarkSavedSinceTheVerdicts) {
    testing::TempDir dir;
    const std::string path = dir.file(kRemarkFileName);
    // The file starts with one remark, for 02.
    ASSERT_EQ(saveRemarks({{"02:00:00:00:00:02", "nas"}}, path), "");
    RemarkMap remarks = loadRemarks(path);
    // With replace on, 01 and 03 are added and 02 changes from nas to nas2.
    const ImportPlan plan = planImport(
        parseImport("MAC,Name\n02:00:00:00:00:01,printer\n02:00:00:00:00:03,tv\n02:00:00:00:00:02,nas2\n"),
        remarks, true);
    ASSERT_EQ(plan.count(Kind::Added), 2u);
    ASSERT_EQ(plan.count(Kind::Changed), 1u);

    // A second copy loaded from the same file saves its own remarks for 03 and 02 after the plan
    // was made.
    RemarkMap other = loadRemarks(path);
    ASSERT_EQ(saveRemark(other, "02:00:00:00:00:03", "their tv", path), "");
    ASSERT_EQ(saveRemark(other, "02:00:00:00:00:02", "their nas", path), "");
    ASSERT_EQ(saveImportedRemarks(plan, remarks, path), "");
    const RemarkMap saved = loadRemarks(path);
    // 01 comes from the import. 02 and 03 keep the other copy's remarks, since a remark saved
    // after the plan wins over the plan's add or change.
    EXPECT_EQ(saved, (RemarkMap{{"02:00:00:00:00:01", "printer"},
                                {"02:00:00:00:00:02", "their nas"},
                                {"02:00:00:00:00:03", "their tv"}}));
    // saveImportedRemarks also updates the map it is given, so that the map ends equal to the
    // file.
    EXPECT_EQ(remarks, saved) << "the window's map takes in the file and the import";
}

// A remark kept under a MAC written another way counts for its device.
TEST(ImportSave, ARemarkUnderAnotherWritingOfTheMacCounts) {
    // The remark is kept under upper-case 0A and the import's MAC is lower-case 0a; they match, so
    // the remark is kept and printer is not added.
    const ImportPlan plan =
        planImport(parseImport("02:00:00:00:00:0a,printer\n"), {{"02:00:00:00:00:0A", "old"}}, false);
    EXPECT_EQ(described(plan), std::vector<std::string>{"1 kept 02:00:00:00:00:0a old (not printer)"});
}

// Files no one meant for lumo, or made to hurt it: each line still has its verdict, and a verdict
// never carries more of the file than a line on a screen holds, nor a control character.
TEST(ImportHostile, EveryLineHasASafeVerdict) {
    // 10 << 20 = 10,485,760 bytes.
    const std::string huge(10 << 20, 'x');
    std::string content = "MAC,Name\n";
    content += "02:00:00:00:00:01," + huge + "\n";
    content += huge + ":ff,name\n";
    // With an explicit length of 27, the NUL stays inside the string; without it, building from
    // the char array would stop at the NUL. The NUL in the name is dropped, which gives "nulname".
    content += std::string("02:00:00:00:00:03,nul\0name\n", 27);
    content += std::string("02:00:00\0:00:00:04,x\n", 21);
    content += "02:00:00:00:00:05,caf\xE9\n";
    // ESC, BEL and U+202E drop out of the name and U+2028 turns into a space, which gives "[31mred
    // evil line".
    content +=
        "02:00:00:00:00:06,\x1b[31mred\x07 \xE2\x80\xAE"
        "evil\xE2\x80\xA8line\n";
    content += "02:00:00:00:00:07,\"never closed\n02:00:00:00:00:08,swallowed\n";
    const ParsedImport parsed = parseImport(content);
    ASSERT_EQ(parsed.problem, ParsedImport::Problem::None);
    const ImportPlan plan = planImport(parsed, {}, false);
    EXPECT_EQ(described(plan),
              (std::vector<std::string>{
                  "2 name-too-long", "3 not-mac", "4 added 02:00:00:00:00:03 nulname", "5 not-mac",
                  "6 name-not-utf8", "7 added 02:00:00:00:00:06 [31mred evil line",
                  "8 added 02:00:00:00:00:07 never closed02:00:00:00:00:08,swallowed"}));
    // Each line of text stays under 200 characters and has no NUL, ESC or BEL.
    for (const ImportVerdict& verdict : plan.verdicts) {
        const std::string text = verdictText(verdict);
        EXPECT_LT(text.size(), 200u) << text.substr(0, 200);
        // The length 3 keeps the NUL in the set of characters searched for.
        EXPECT_EQ(text.find_first_of(std::string("\0\x1b\x07", 3)), std::string::npos) << text;
    }
    EXPECT_EQ(verdictText(plan.verdicts[3]),
              "line 5: skipped/已跳过: not a MAC/不是 MAC 地址 “02:00:00\\x00:00:00:04”");
}

TEST(ImportHostile, WhatIsNoFileOfDevicesSaysSo) {
    // The explicit length of 24 keeps the embedded NUL bytes.
    const std::string binary(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0",
        24);
    // Empty text, blank lines, binary bytes, prose and JSON each give UnknownFormat, with no
    // verdicts.
    for (const std::string& content :
         {std::string(), std::string("\n\n  \n"), binary, std::string("just some words\nand more of them\n"),
          std::string("{\"devices\": []}")}) {
        EXPECT_EQ(parseImport(content).problem, ParsedImport::Problem::UnknownFormat) << content;
    }
    testing::TempDir dir;
    // A missing file is Unreadable, and the error is the system's text for it.
    const ParsedImport missing = readImport(dir.file("no-such.csv"));
    EXPECT_EQ(missing.problem, ParsedImport::Problem::Unreadable);
    EXPECT_EQ(missing.error, "No such file or directory");
    // A directory is Unreadable, with an error of its own.
    const ParsedImport directory = readImport(dir.path().string());
    EXPECT_EQ(directory.problem, ParsedImport::Problem::Unreadable);
    EXPECT_EQ(directory.error, "not a regular file");
    testing::writeFile(dir.file("ethers"), "02:00:00:00:00:01 printer\n");
    EXPECT_EQ(described(planImport(readImport(dir.file("ethers")), {}, false)),
              std::vector<std::string>{"1 added 02:00:00:00:00:01 printer"});
}

// The lines lumo-scan prints and the window shows, one of each kind.
TEST(ImportReport, EachVerdictReadsAsALine) {
    // One line of each kind: added; kept, because replace is off; unchanged; two lines with
    // different names for 04; and a broadcast MAC.
    const ImportPlan plan = planImport(
        parseImport("MAC,Name\n02:00:00:00:00:01,printer\n02:00:00:00:00:02,nas2\n02:00:00:00:00:03,tv\n"
                    "02:00:00:00:00:04,cam\n02:00:00:00:00:04,door\nff:ff:ff:ff:ff:ff,all\n"),
        {{"02:00:00:00:00:02", "nas"}, {"02:00:00:00:00:03", "tv"}}, false);
    std::vector<std::string> lines;
    for (const ImportVerdict& verdict : plan.verdicts) {
        lines.push_back(verdictText(verdict));
    }
    // Each line gives the verdict in English and then in Chinese, then the MAC and the names in
    // curly quotes; a conflict names the other line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "line 2: added/已添加 02:00:00:00:00:01 “printer”",
                         "line 3: unchanged/未变 02:00:00:00:00:02 keeps/保留 “nas”, not/而不是 “nas2”",
                         "line 4: unchanged/未变 02:00:00:00:00:03 “tv”",
                         "line 5: skipped/已跳过: another name on line 6/第 6 行有另一个名称",
                         "line 6: skipped/已跳过: another name on line 5/第 5 行有另一个名称",
                         "line 7: skipped/已跳过: a group or broadcast MAC/组播或广播 MAC ff:ff:ff:ff:ff:ff",
                     }));
    // The format's name, then the counts. "unchanged" counts both the kept line and the unchanged
    // one, and "skipped" counts the two conflicts and the broadcast.
    EXPECT_EQ(summaryText(plan), "CSV: 1 added/已添加, 0 changed/已更改, 2 unchanged/未变, 3 skipped/已跳过");
    // With replace on, the same kind of line is changed instead of kept.
    const ImportPlan replacing =
        planImport(parseImport("02:00:00:00:00:02,nas2\n"), {{"02:00:00:00:00:02", "nas"}}, true);
    EXPECT_EQ(verdictText(replacing.verdicts.at(0)),
              "line 1: changed/已更改 02:00:00:00:00:02 “nas” → “nas2”");
    // The MACs of the lines that were not skipped, in line order; the kept 02 is among them.
    EXPECT_EQ(importedMacs(plan),
              (std::vector<std::string>{"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03"}));
}

}  // namespace
}  // namespace lumo
