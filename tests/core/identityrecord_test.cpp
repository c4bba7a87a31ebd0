// What a source says of a device as records: the names every output shows as their view, how a
// device's records take what is heard, and the forms the history keeps.
#include "identity/identityrecord.h"

#include <set>

#include <gtest/gtest.h>

#include "identity/names.h"

namespace lumo {
namespace {

using S = IdentitySource;
using K = IdentityKind;

// A fixed base 20000 days after the clock's epoch, so that every record time in these cases is the
// same on every run.
const std::chrono::system_clock::time_point kThen{std::chrono::hours(24 * 20000)};

std::chrono::system_clock::time_point minute(int n) {
    return kThen + std::chrono::minutes(n);
}

// One record for a single fixed device (MAC and address): last heard at minute `at`, and first
// heard at `firstAt`, or at `at` when firstAt is negative. For example, heard(S::Dns, K::Name,
// "a", 4, 1) is first heard at minute 1 and last heard at minute 4.
IdentityRecord heard(S source, K kind, const std::string& value, int at, int firstAt = -1) {
    return {"02:00:00:00:01:01", "198.51.100.11", source, kind, value, minute(firstAt < 0 ? at : firstAt),
            minute(at)};
}

// One case of deviceNames: the records it is given, the names it should return, and the name
// first() should pick.
struct ViewCase {
    const char* name;
    std::vector<IdentityRecord> records;
    // The cases write the names as {DNS, mDNS, NetBIOS}, one slot per source, with "" for a source
    // that gave none.
    DeviceNames names;
    std::string first;
};

// Lets gtest show each instance by its case name instead of dumping the struct.
void PrintTo(const ViewCase& c, std::ostream* out) {
    *out << c.name;
}

class NamesView : public ::testing::TestWithParam<ViewCase> {};

// Which source's name is the first, and which of a source's names stands for it.
TEST_P(NamesView, TakesEachSourcesLastNameAndTheFirstInTheOrderDnsMdnsNetbios) {
    // Only records of kind Name count; each source keeps the record heard last, and a later record
    // in the list wins a tie in time.
    const DeviceNames names = deviceNames(GetParam().records);
    EXPECT_EQ(names, GetParam().names);
    EXPECT_EQ(names.first(), GetParam().first);
    // No name from any source means an empty view, and first() is "" then.
    EXPECT_EQ(names.empty(), GetParam().first.empty());
}

// Several cases list their records out of time order on purpose, so that the result can't come
// from their position in the list alone.
INSTANTIATE_TEST_SUITE_P(
    Records, NamesView,
    ::testing::Values(
        ViewCase{"no record", {}, {}, ""},
        ViewCase{"DNS alone",
                 {heard(S::Dns, K::Name, "nas.example.test", 0)},
                 {"nas.example.test", "", ""},
                 "nas.example.test"},
        ViewCase{"mDNS alone", {heard(S::Mdns, K::Name, "nas.local", 0)}, {"", "nas.local", ""}, "nas.local"},
        ViewCase{"NetBIOS alone", {heard(S::Netbios, K::Name, "NAS", 0)}, {"", "", "NAS"}, "NAS"},
        ViewCase{"DNS before mDNS and NetBIOS, whatever came first",
                 {heard(S::Netbios, K::Name, "NAS", 0), heard(S::Mdns, K::Name, "nas.local", 1),
                  heard(S::Dns, K::Name, "nas.example.test", 2)},
                 {"nas.example.test", "nas.local", "NAS"},
                 "nas.example.test"},
        ViewCase{"mDNS before NetBIOS without DNS",
                 {heard(S::Netbios, K::Name, "NAS", 5), heard(S::Mdns, K::Name, "nas.local", 0)},
                 {"", "nas.local", "NAS"},
                 "nas.local"},
        ViewCase{"of one source's names, the one heard last",
                 {heard(S::Mdns, K::Name, "new.local", 3), heard(S::Mdns, K::Name, "old.local", 1)},
                 {"", "new.local", ""},
                 "new.local"},
        ViewCase{
            "of two heard at once, the later record",
            {heard(S::Dns, K::Name, "one.example.test", 1), heard(S::Dns, K::Name, "two.example.test", 1)},
            {"two.example.test", "", ""},
            "two.example.test"},
        ViewCase{"a model, a maker or a service is no name",
                 {heard(S::Dns, K::Model, "LaserBox 9", 0), heard(S::Mdns, K::Service, "_ipp._tcp", 0),
                  heard(S::Mdns, K::Maker, "Example Printers", 0), heard(S::Netbios, K::Name, "PRINTER", 0)},
                 {"", "", "PRINTER"},
                 "PRINTER"}));

// One case of keepRecord: the records a device already has, the record just heard, and the list
// expected afterwards.
struct KeepCase {
    const char* name;
    std::vector<IdentityRecord> kept;
    IdentityRecord record;
    std::vector<IdentityRecord> after;
};

void PrintTo(const KeepCase& c, std::ostream* out) {
    *out << c.name;
}

class KeepRecord : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepRecord, ReplacesWhatItsSourceSaidOfItsKindOrAddsIt) {
    // keepRecord changes the list in place, so each case works on its own copy of the kept
    // records.
    std::vector<IdentityRecord> records = GetParam().kept;
    keepRecord(records, GetParam().record);
    EXPECT_EQ(records, GetParam().after);
}

// A name or a model stands once per source and kind, so a new value replaces the old one. A
// service is kept once per value, so a new service is added beside the others. A value heard again
// keeps its place and first-heard time and takes the new last-heard time.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepRecord,
    ::testing::Values(
        KeepCase{"the first record", {}, heard(S::Dns, K::Name, "a", 1), {heard(S::Dns, K::Name, "a", 1)}},
        KeepCase{"the same name again: heard last now, first as before",
                 {heard(S::Dns, K::Name, "a", 1)},
                 heard(S::Dns, K::Name, "a", 4),
                 {heard(S::Dns, K::Name, "a", 4, 1)}},
        KeepCase{"another name of the source takes the place of the last",
                 {heard(S::Dns, K::Name, "a", 1), heard(S::Mdns, K::Name, "m", 1)},
                 heard(S::Dns, K::Name, "b", 4),
                 {heard(S::Dns, K::Name, "b", 4), heard(S::Mdns, K::Name, "m", 1)}},
        KeepCase{"another source's name is one more",
                 {heard(S::Dns, K::Name, "a", 1)},
                 heard(S::Netbios, K::Name, "A", 2),
                 {heard(S::Dns, K::Name, "a", 1), heard(S::Netbios, K::Name, "A", 2)}},
        KeepCase{"a model beside the name of the same source",
                 {heard(S::Mdns, K::Name, "m", 1)},
                 heard(S::Mdns, K::Model, "Box 9", 2),
                 {heard(S::Mdns, K::Name, "m", 1), heard(S::Mdns, K::Model, "Box 9", 2)}},
        KeepCase{"a device offers many services",
                 {heard(S::Mdns, K::Service, "_ipp._tcp", 1)},
                 heard(S::Mdns, K::Service, "_http._tcp", 2),
                 {heard(S::Mdns, K::Service, "_ipp._tcp", 1), heard(S::Mdns, K::Service, "_http._tcp", 2)}},
        KeepCase{
            "a service heard again",
            {heard(S::Mdns, K::Service, "_ipp._tcp", 1), heard(S::Mdns, K::Service, "_http._tcp", 1)},
            heard(S::Mdns, K::Service, "_ipp._tcp", 3),
            {heard(S::Mdns, K::Service, "_ipp._tcp", 3, 1), heard(S::Mdns, K::Service, "_http._tcp", 1)}}));

// The history keeps these forms in its files, and its migration writes them: they never change.
TEST(IdentityForms, AreStableAndReadBack) {
    // Gathering the keys in a set also catches two members sharing a key, because the set would
    // then come out smaller than the list it is compared to.
    std::set<std::string_view> keys;
    for (const IdentitySource source : kIdentitySources) {
        // Each key must read back as the member that wrote it.
        EXPECT_EQ(identitySourceOfKey(identitySourceKey(source)), source);
        keys.insert(identitySourceKey(source));
    }
    EXPECT_EQ(keys, (std::set<std::string_view>{"dns", "mdns", "netbios"}));
    keys.clear();
    for (const IdentityKind kind : kIdentityKinds) {
        EXPECT_EQ(identityKindOfKey(identityKindKey(kind)), kind);
        keys.insert(identityKindKey(kind));
    }
    EXPECT_EQ(keys, (std::set<std::string_view>{"name", "service", "model", "maker"}));
    // A key not known here reads as nothing, not as some other source.
    EXPECT_FALSE(identitySourceOfKey("upnp")) << "a newer lumo's source";
    // Keys are compared case by case: "Name" is not "name".
    EXPECT_FALSE(identityKindOfKey("Name"));
    EXPECT_STREQ(identitySourceLabel(S::Mdns), "mDNS");
}

// What the listings and the watch take: the names of each device that has one.
TEST(NamesByDevice, HoldsOnlyDevicesWithAName) {
    // Records are grouped by device, the key being the pair (MAC, address).
    IdentityByDevice found;
    found[{"02:00:00:00:01:01", "198.51.100.11"}] = {heard(S::Mdns, K::Name, "nas.local", 0)};
    // This device has only a service, so it is missing from namesByDevice but still counts in
    // allRecords.
    found[{"02:00:00:00:01:02", "198.51.100.12"}] = {heard(S::Mdns, K::Service, "_ipp._tcp", 0)};
    EXPECT_EQ(namesByDevice(found),
              (NamesByDevice{{{"02:00:00:00:01:01", "198.51.100.11"}, {"", "nas.local", ""}}}));
    EXPECT_EQ(allRecords(found).size(), 2u);
}

}  // namespace
}  // namespace lumo
