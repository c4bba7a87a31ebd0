// The device history: every scan that ended with its list, kept in "lumo-history.sqlite3" in the
// working directory as runs of unchanged presence, so that the file grows with changes, not scans.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "discovery/device.h"
#include "history/historyfile.h"
#include "history/networks.h"
#include "history/watchevent.h"
#include "identity/identityrecord.h"
#include "identity/mac.h"

namespace lumo {

inline constexpr auto kHistoryKeptFor = std::chrono::hours(24 * 400);

// One scan that ended with "扫描完成".
struct ScanRecord {
    std::string interfaceLabel;  // "eth0 (198.51.100.1)"
    std::string prefix;          // "198.51.100."
    HistoryClock::time_point started;
    bool probesSent = false;
    std::size_t answers = 0;      // addresses that answered the sweep
    std::vector<Device> devices;  // IP, MAC and Online of each; only unicast 6-octet MACs are kept
    // Called inside the scan's transaction with every network of the prefix; the one it returns is
    // kept. Empty: no network state is kept for this scan.
    NetworkStep networkStep{};
};

// What the history says of one device of the scan just recorded.
struct DeviceHistory {
    bool isNew = false;  // first seen in this scan, which was not the prefix's first
    HistoryClock::time_point firstSeen;
    std::string earlierIp;  // the MAC's last address before this scan, when it was another
    bool tellMe = false;    // the user asked to be told when it leaves or returns
};

using ScanHistory = std::map<MacAtIp, DeviceHistory>;

struct RecordedScan {
    ScanHistory devices;
    std::size_t newMacs = 0;
    std::size_t goneMacs = 0;        // present in the prefix's previous scan, absent from this one
    std::int64_t networkId = 0;      // the network the scan belonged to; 0 without network state
    std::vector<WatchEvent> events;  // what changed on it, as kept: each with its id
    std::int64_t lastEventId = 0;    // the last event kept of any network, once this scan's were
};

// Events a watcher has yet to tell, oldest first, and how many it will never tell: recorded too
// long ago, or more than it takes at once.
struct UntoldEvents {
    std::vector<WatchEvent> events;
    std::size_t missed = 0;
    HistoryClock::time_point missedSince;  // the oldest of those missed
    std::int64_t lastId = 0;               // the last event read or missed; 0 when none
};

// How a device stood in one scan of its network.
enum class Presence { Answered, Silent, Absent };  // Silent: in the ARP list without an answer

// Everything the history knows of one device of a network, for the history window and the
// command line.
struct KnownDevice {
    std::string mac;  // in the history's form, "02:00:00:00:01:0a"
    std::string lastIp;
    HistoryClock::time_point firstSeen;
    HistoryClock::time_point lastSeen;
    std::int64_t scansSeen = 0;
    std::vector<Presence> presence;        // the network's last scans (at most kPresenceScans), oldest first
    bool isNew = false;                    // first seen in the network's last scan, which was not its first
    bool isGone = false;                   // in the network's scan before the last, not in the last
    std::vector<IdentityRecord> identity;  // what the sources said of it at lastIp
    bool tellMe = false;                   // on the prefix's last scanned network
};

inline constexpr std::size_t kPresenceScans = 30;

// Safe to use from several threads: one call at a time goes to the database.
class History {
public:
    // Opens the history at path as HistoryFile does, and removes the scans, runs and what sources
    // said of devices last seen or heard more than 400 days ago. After a fault the history is off, or
    // read-only, until a write finds another file at its name.
    explicit History(const std::string& path = kHistoryFileName,
                     HistoryClock::time_point now = HistoryClock::now());
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Under the lock, as every call: a write on another thread may open another file at the name.
    bool isOn() const;
    bool isReadOnly() const;
    // Why the history is off; empty while it is on.
    std::string offReason() const;

    // Records scan in one transaction and says what the history knows of its devices; nullopt
    // (and one log line) when it could not be recorded: history off or read-only, a full disk, a
    // lock held past two seconds. The next scan tries again. Each write first opens the file at the
    // name anew when another has been put there.
    std::optional<RecordedScan> record(const ScanRecord& scan);

    // Every device ever seen on prefix, in MAC order; empty when the history is off.
    std::vector<KnownDevice> knownDevices(const std::string& prefix);

    // Deletes all the history holds of mac (any form arp prints) on prefix: its runs and what the
    // sources said of it. False (and one log line) when nothing could be deleted.
    bool forget(const std::string& prefix, const std::string& mac);

    // Keeps what a names pass heard, in one transaction, as keepIdentity does (identitystore.h):
    // a source that said nothing this time keeps what it said before. False (and one log line) when
    // not kept.
    bool recordNames(const std::vector<IdentityRecord>& records);

    // Marks each of macs (any form arp prints; others are passed over) known on every network the
    // history keeps, in one transaction: a network that has no state for the MAC gets one of a
    // device never seen there and told gone, so that its coming is no news; state it has stays.
    // False (and one log line) when not kept.
    bool markKnown(const std::vector<std::string>& macs);

    // Whether the user is told when mac (any form arp prints) leaves or returns, on the prefix's
    // last scanned network. False (and one log line) when not kept.
    bool setTellMe(const std::string& prefix, const std::string& mac, bool on);

    // Gives kept events (those with an id) the names their scan's names pass found. False (and one
    // log line) when not kept.
    bool nameEvents(const std::vector<WatchEvent>& events);

    // The events of network kept after the event afterId: none from before notBefore, and at most
    // `most`, the newest. Empty (and one log line) when they could not be read.
    UntoldEvents untoldEvents(std::int64_t network, std::int64_t afterId, HistoryClock::time_point notBefore,
                              std::size_t most);
    // The id of the last event kept, of any network: a watcher starting now tells those after it.
    std::int64_t lastEventId();

    // Where the watcher named watchId of network on interface (its name, "eth0") told up to when
    // it last said; nullopt when it never did.
    std::optional<std::int64_t> watcherPlace(std::int64_t network, const std::string& interface,
                                             const std::string& watchId);
    // Keeps where that watcher told up to. False (and one log line) when not kept.
    bool keepWatcherPlace(std::int64_t network, const std::string& interface, const std::string& watchId,
                          std::int64_t told, HistoryClock::time_point now);

private:
    sql::Database& db() { return m_file.database(); }
    std::optional<RecordedScan> recordInTransaction(const ScanRecord& scan);
    void notRecorded(const sql::Error& error);

    sql::Error pruneKeptForAWhile(HistoryClock::time_point now);

    mutable std::mutex m_mutex;
    HistoryFile m_file;
    HistoryClock::time_point m_pruned;  // when what is kept for a week was last pruned
};

// The form the history keeps a MAC in: its canonical one.
inline std::optional<std::string> historyMacKey(const std::string& mac) {
    return canonicalMac(mac);
}

}  // namespace lumo
