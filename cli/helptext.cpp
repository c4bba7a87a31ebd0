#include "cli/options.h"

namespace lumo {

std::string helpText() {
    return R"(Usage: lumo-scan [OPTION]...
Scan the /24 network of one of this computer's IPv4 interfaces, as the lumo window does: one
echo request to each of its 254 hosts at once, then the system's ARP table. Prints each device with
its IP and MAC address, whether it answered, its maker, its names and its remark.

  -i, --interface=NAME[=ADDRESS]  scan the network of interface NAME (its first IPv4 address,
                                    or ADDRESS of its addresses); default: the first interface
  -f, --format=FORMAT             table, csv, tsv, json or prometheus (the text format of
                                    node_exporter's textfile collector); default: table on a
                                    terminal, csv otherwise (json with --watch)
      --output=FILE               with -f prometheus: replace FILE whole, mode 0644, instead of
                                    writing to standard output; in a directory no other user can
                                    write to
      --no-names                  do not look up the devices' names (DNS, mDNS, NetBIOS)
      --history                   keep the device history, making lumo-history.sqlite3 if missing
      --no-history                neither read nor write the device history
      --log=FILE                  append the scan's log records to FILE; default: no log
      --watch[=INTERVAL]          scan again every INTERVAL (30s, 5m, 1h; default 5m, at least
                                    10s) until interrupted, keeping the history, and write one
                                    line per event: new, gone, back, moved, gateway, and of the
                                    watch itself paused, resumed, missed
      --grace=DURATION            with --watch: a device is gone only when last seen at least
                                    DURATION ago (a number of seconds, or 30s, 5m, 1h; 0 allowed);
                                    default 10m
      --exec=PROGRAM              with --watch: run PROGRAM (no shell) for each event, with the
                                    event in its environment: LUMO_EVENT, LUMO_TIME, LUMO_NETWORK,
                                    LUMO_IP, LUMO_MAC, LUMO_VENDOR, LUMO_NAME, LUMO_EARLIER_IP,
                                    LUMO_REASON, LUMO_KNOWN, LUMO_COUNT, LUMO_DROPPED
      --watch-id=NAME             with --watch: the name under which the watch keeps, in the
                                    history, where its next start picks up its events, so that
                                    two watches of one network with different ids each keep their
                                    own place; default: none, the place of every watch without one
      --list-interfaces           print NAME<TAB>ADDRESS for each interface that can be scanned
  -h, --help                      display this help and exit
  -V, --version                   output version information and exit

The remarks come from device_remarks.json in the working directory. The device history,
lumo-history.sqlite3 in the same directory, is read and written when that file is already there or
--history is given; otherwise none is made. It is kept only in a directory no other user can write
to; elsewhere it is off, and one line on standard error says why.

With --watch, standard output carries the events alone, as JSON Lines (one object with event,
time, network, ip, mac, vendor, name and, for moved, earlier_ip), as csv or tsv rows under the
header "event time network ip mac vendor name earlier_ip reason known", or as a line for people.
paused says that the watched network is no longer behind the interface (another network answers
there, the interface's address is gone, or its default route changed), resumed that a scan found
it again: both with the gateway's ip and the mac it answered from, a reason, and known, how many
of the network's known devices answered. missed, after a restart, has count and since (the oldest)
of the events older than it catches up, in place of ip, mac, vendor and name; in csv and tsv its
reason says "12 events not told since 2026-12-17T14:05:03+01:00".

The program given to --exec is found on PATH (or given as a path), gets standard input from
/dev/null and its event in its environment only (LUMO_REASON and LUMO_KNOWN for paused and resumed,
LUMO_COUNT for missed, empty otherwise; LUMO_DROPPED, the events dropped since the last run
started); it runs 10 s at most, 4 at a time, and its output goes to the log. 256 runs wait, by
rank: gateway; paused, resumed and missed; gone and back of a device asked to be told of; moved;
the other gone and back; new. Past 256 the last are dropped, never one of the first three ranks.
SIGINT or SIGTERM ends the watch with status 0.

Exit status:
  0  the scan ended with its list
  1  the ARP table could not be read, or the list could not be written
  2  a usage error, or no usable IPv4 interface
  3  no probe could be sent; the list is printed, without knowing who is online
)";
}

}  // namespace lumo
