// A long history written straight into the database, as years of recording would have left it:
// recording 500,000 scans one by one would take the benchmark longer than what it measures.
#pragma once

#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "history/history.h"

namespace lumo::bench {

struct LargeHistory {
    int scans = 38400;     // of one network, evenly over the last 399 days
    int devices = 300;     // each in every scan, at a fixed address
    int scansPerRun = 38;  // how often a device's answering changes: ~300,000 runs at 38,400 scans
    std::string prefix = "198.51.100.";
};

inline std::string largeHistoryMac(int device) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", device >> 8 & 0xFF, device & 0xFF);
    return mac;
}

inline std::string largeHistoryIp(const LargeHistory& shape, int device) {
    return shape.prefix + std::to_string(device % 254 + 1);
}

// Creates the history at path (lumo makes its schema) and fills it; an error's text, or empty.
inline std::string writeLargeHistory(const std::string& path, const LargeHistory& shape,
                                     HistoryClock::time_point now) {
    {
        const History created(path, now);
        if (!created.isOn()) {
            return "history off: " + created.offReason();
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open " + path;
    }
    using std::chrono::milliseconds;
    const long long nowMs = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count();
    const long long spanMs = 399LL * 24 * 3600 * 1000;
    const auto startedMs = [&](int scan) { return nowMs - spanMs + spanMs * scan / shape.scans; };

    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO scans (id, prefix, interface, started_ms, probes_sent, answers, devices) "
                       "VALUES (?1, ?2, 'bench (198.51.100.1)', ?3, 1, ?4, ?4)",
                       -1, &scan, nullptr);
    for (int id = 1; id <= shape.scans; ++id) {
        sqlite3_bind_int(scan, 1, id);
        sqlite3_bind_text(scan, 2, shape.prefix.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(scan, 3, startedMs(id - 1));
        sqlite3_bind_int(scan, 4, shape.devices);
        sqlite3_step(scan);
        sqlite3_reset(scan);
    }
    sqlite3_finalize(scan);

    sqlite3_stmt* run = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO runs (prefix, mac, ip, answered, first_scan, last_scan, first_ms, last_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        -1, &run, nullptr);
    sqlite3_stmt* name = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO names VALUES (?1, ?2, ?3, '', '', ?4)", -1, &name, nullptr);
    // In the order recording leaves them: by time, each device's changes staggered.
    const auto addRun = [&](int device, int first, int last, bool answered) {
        const std::string mac = largeHistoryMac(device);
        const std::string ip = largeHistoryIp(shape, device);
        sqlite3_bind_text(run, 1, shape.prefix.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(run, 2, mac.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(run, 3, ip.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(run, 4, answered ? 1 : 0);
        sqlite3_bind_int(run, 5, first);
        sqlite3_bind_int(run, 6, last);
        sqlite3_bind_int64(run, 7, startedMs(first - 1));
        sqlite3_bind_int64(run, 8, startedMs(last - 1));
        sqlite3_step(run);
        sqlite3_reset(run);
    };
    for (int slot = 0; slot * shape.scansPerRun < shape.scans + shape.scansPerRun; ++slot) {
        for (int device = 0; device < shape.devices; ++device) {
            const int offset = device % shape.scansPerRun;
            const int first = slot == 0 ? 1 : (slot - 1) * shape.scansPerRun + offset + 2;
            const int last = std::min(slot * shape.scansPerRun + offset + 1, shape.scans);
            if (first <= last) {
                addRun(device, first, last, (device + slot) % 2 == 0);
            }
        }
    }
    for (int device = 0; device < shape.devices; ++device) {
        const std::string mac = largeHistoryMac(device);
        const std::string ip = largeHistoryIp(shape, device);
        sqlite3_bind_text(name, 1, mac.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(name, 2, ip.c_str(), -1, SQLITE_TRANSIENT);
        const std::string dns = "device-" + std::to_string(device) + ".example.test";
        sqlite3_bind_text(name, 3, dns.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(name, 4, nowMs);
        sqlite3_step(name);
        sqlite3_reset(name);
    }
    sqlite3_finalize(run);
    sqlite3_finalize(name);
    const int committed =
        sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    const std::string error = committed == SQLITE_OK ? std::string() : sqlite3_errmsg(db);
    sqlite3_close(db);
    return error;
}

// The devices of the history's last scan, as the next scan would list them.
inline std::vector<Device> largeHistoryDevices(const LargeHistory& shape) {
    std::vector<Device> devices;
    for (int device = 0; device < shape.devices; ++device) {
        devices.push_back({largeHistoryIp(shape, device), largeHistoryMac(device), "", device % 3 != 0});
    }
    return devices;
}

}  // namespace lumo::bench
