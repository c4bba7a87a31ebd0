// lumo-scan --help, in English and in Chinese: the option names are the same in both.
#include "cli/messages.h"

namespace lumo {
namespace {

// Returned when the chosen language is not Chinese. Its figures must follow the code: 10 s, 4 at a
// time and 256 queued are HookLimits' defaults in eventhooks.h, the header line is kColumns in
// eventoutput.cpp, the "12 events not told since" example is what missedText writes, the default
// formats are the ones main.cpp picks, and the exit statuses 0 to 4 are main.cpp's kScanned,
// kArpFailed, kUsageError, kUnprobed and kHistoryUnkept. A change to any of these needs this text
// and the Chinese one changed with it.
constexpr const char* kEnglishHelp = R"(Usage: lumo-scan [OPTION]...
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
      --import=FILE               scan nothing: take the devices FILE names (a MAC and a name
                                    each) as known, each name the remark of a device that has
                                    none, and print a verdict for each line; FILE is lumo's CSV
                                    or TSV export, any CSV, TSV or ;-separated table with a MAC
                                    and a name column (or those two alone), dnsmasq's leases or
                                    dhcp-host= lines, ISC dhcpd's leases or host declarations,
                                    or /etc/ethers
      --dry-run                   with --import: print the verdicts, write nothing
      --replace                   with --import: a name replaces a remark the device has
      --list-interfaces           print NAME<TAB>ADDRESS for each interface that can be scanned
  -h, --help                      display this help and exit
  -V, --version                   output version information and exit

The remarks come from device_remarks.json in the working directory. The device history,
lumo-history.sqlite3 in the same directory, is read and written when that file is already there or
--history is given; otherwise none is made. It is kept only in a directory no other user can write
to; elsewhere it is off, and one line on standard error says why, in which directory, and to run
lumo-scan in a directory of your own instead, such as ~/.local/share/lumo.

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

With --import, a device's MAC (aa:bb:cc:dd:ee:ff, AA-BB-CC-DD-EE-FF, aabb.ccdd.eeff or
aabbccddeeff) is kept as aa:bb:cc:dd:ee:ff; group and broadcast MACs are skipped, and so is a MAC
given twice with two names, on both lines. Where the history is kept, each device imported is
known to every network it holds, so that a watch does not call it new. Importing a file again
changes nothing.

Messages (standard error, this help) follow the locale: Chinese when the first of LC_ALL,
LC_MESSAGES and LANG that is set and not empty names zh, English otherwise. The output is the same
in both.

Exit status:
  0  the scan ended with its list; with --import, the file was imported (lines skipped or not)
  1  the ARP table could not be read, or the list could not be written; with --import, the
     remark file or the history could not be written
  2  a usage error, or no usable IPv4 interface; with --import, the file could not be read or is
     in no format lumo knows
  3  no probe could be sent; the list is printed, without knowing who is online
  4  the history that --history or --watch asks for cannot be kept (it is off, or a newer lumo's):
     a scan still prints its list, a watch does not start; with --import --history, the history is
     off and the remarks alone are written
)";

// The same help in Chinese, option by option in the same order; option names, formats, event
// names, environment variable names and example values stay untranslated so that a command read in
// one language works as written in the other.
constexpr const char* kChineseHelp = R"(用法：lumo-scan [选项]...
像 lumo 窗口那样扫描本机某个 IPv4 网卡所在的 /24 网络：同时向其中 254 台主机各发一个回显
请求，然后读取系统的 ARP 表。列出每台设备的 IP 和 MAC 地址、是否响应、厂商、名称和备注。

  -i, --interface=NAME[=ADDRESS]  扫描网卡 NAME 所在的网络（用它的第一个 IPv4 地址，
                                    或它的地址之一 ADDRESS）；默认：第一个网卡
  -f, --format=FORMAT             table、csv、tsv、json 或 prometheus（node_exporter
                                    文本文件收集器所读的文本格式）；默认：标准输出为
                                    终端时用 table，否则用 csv（--watch 时用 json）
      --output=FILE               与 -f prometheus 同用：整体替换 FILE（权限 0644），
                                    而不写到标准输出；FILE 须在其他用户无法写入的目录中
      --no-names                  不查询设备的名称（DNS、mDNS、NetBIOS）
      --history                   保存设备历史，没有 lumo-history.sqlite3 时创建它
      --no-history                既不读取也不写入设备历史
      --log=FILE                  把扫描的日志记录追加到 FILE；默认：不记日志
      --watch[=INTERVAL]          每隔 INTERVAL（30s、5m、1h；默认 5m，至少 10s）重新
                                    扫描，直到被中断；保存设备历史，每个事件输出一行：
                                    new、gone、back、moved、gateway，以及监视本身的
                                    paused、resumed、missed
      --grace=DURATION            与 --watch 同用：设备最后一次出现距今至少 DURATION
                                    （秒数，或 30s、5m、1h；可以为 0）才算 gone；
                                    默认 10m
      --exec=PROGRAM              与 --watch 同用：每个事件运行一次 PROGRAM（不经 shell），
                                    事件放在它的环境变量中：LUMO_EVENT、LUMO_TIME、
                                    LUMO_NETWORK、LUMO_IP、LUMO_MAC、LUMO_VENDOR、
                                    LUMO_NAME、LUMO_EARLIER_IP、LUMO_REASON、
                                    LUMO_KNOWN、LUMO_COUNT、LUMO_DROPPED
      --watch-id=NAME             与 --watch 同用：监视以此名称在设备历史中记下讲到了
                                    哪个事件，下次启动从那里接着讲，这样同一网络上 ID
                                    不同的两个监视各有各的位置；默认：无，即所有没有
                                    ID 的监视共用的位置
      --import=FILE               不扫描：把 FILE 列出的设备（各有一个 MAC 和一个名称）
                                    当作已知设备，名称成为尚无备注的设备的备注，并为每一行
                                    输出一条结论；FILE 可以是 lumo 导出的 CSV 或 TSV，任何
                                    含 MAC 列和名称列（或只有这两列）的 CSV、TSV 或以 ; 分隔
                                    的表格，dnsmasq 的租约文件或 dhcp-host= 行，ISC dhcpd 的
                                    租约文件或 host 声明，或 /etc/ethers
      --dry-run                   与 --import 同用：只输出结论，不写入任何内容
      --replace                   与 --import 同用：名称替换设备已有的备注
      --list-interfaces           为每个可扫描的网卡输出 NAME<TAB>ADDRESS
  -h, --help                      显示此帮助并退出
  -V, --version                   显示版本信息并退出

备注来自工作目录中的 device_remarks.json。设备历史即同一目录中的 lumo-history.sqlite3，
仅当该文件已经存在或给出 --history 时才读写，否则不会创建。它只保存在其他用户无法写入的
目录中；在别处它处于关闭状态，标准错误上会有一行说明原因、所在的目录，并建议改在你自己的
目录（例如 ~/.local/share/lumo）中运行 lumo-scan。

使用 --watch 时，标准输出只输出事件：JSON Lines（每个事件一个对象，含 event、time、
network、ip、mac、vendor、name，moved 另有 earlier_ip），表头为
"event time network ip mac vendor name earlier_ip reason known" 的 csv 或 tsv 行，或供人
阅读的一行文字。paused 表示被监视的网络已不在该网卡后面（那里应答的是另一个网络、网卡的
地址已经没有了，或默认路由变了），resumed 表示某次扫描又找到了它：两者都带有网关的 ip 和
它应答所用的 mac、一个 reason，以及 known，即该网络的已知设备中有多少台应答。missed 出现
在重启之后：对早于补报范围的那些事件，它给出其数目 count 和最早的时间 since，代替 ip、
mac、vendor 和 name；在 csv 和 tsv 中，它的 reason 写作
"12 events not told since 2026-12-17T14:05:03+01:00"。

--exec 所给的程序在 PATH 中查找（也可以给出路径），标准输入来自 /dev/null，事件只放在它的
环境变量中（LUMO_REASON 和 LUMO_KNOWN 只用于 paused 和 resumed，LUMO_COUNT 只用于
missed，其他情况下为空；LUMO_DROPPED 是自上一次运行开始以来丢弃的事件数）；每次最多运行
10 秒，同时最多运行 4 个，其输出写入日志。最多 256 次运行排队等候，按以下等级排序：
gateway；paused、resumed 和 missed；要求通知的设备的 gone 和 back；moved；其他的 gone
和 back；new。超过 256 时丢弃排在最后的，但绝不丢弃前三个等级的。SIGINT 或 SIGTERM 结束
监视，退出状态为 0。

使用 --import 时，设备的 MAC（aa:bb:cc:dd:ee:ff、AA-BB-CC-DD-EE-FF、aabb.ccdd.eeff 或
aabbccddeeff）一律保存为 aa:bb:cc:dd:ee:ff；组播和广播 MAC 被跳过，同一 MAC 出现两次且名称
不同时，两行都被跳过。在保存设备历史的地方，每台导入的设备在历史中的每个网络里都算已知，
这样监视不会把它报告为 new。再次导入同一文件不会改变任何内容。

消息（标准错误和本帮助）随区域设置而定：LC_ALL、LC_MESSAGES 和 LANG 中第一个已设置且
非空的变量为 zh 时用中文，否则用英文。两种语言下的输出完全相同。

退出状态：
  0  扫描完成并输出了列表；使用 --import 时，文件已导入（无论是否有跳过的行）
  1  无法读取 ARP 表，或无法写出列表；使用 --import 时，无法写入备注文件或设备历史
  2  用法错误，或没有可用的 IPv4 网卡；使用 --import 时，无法读取该文件，或其格式
     lumo 不认识
  3  无法发送任何探测；列表照常输出，但不知道谁在线
  4  --history 或 --watch 所要求的设备历史无法保存（已关闭，或属于更新版本的 lumo）：
     扫描仍输出列表，监视不会启动；使用 --import --history 时，设备历史已关闭，只写入了备注
)";

}  // namespace

// chosenLanguage is set in main from LC_ALL, LC_MESSAGES and LANG before the options are parsed,
// so the help follows the same locale as the messages on standard error.
std::string helpText() {
    return chosenLanguage() == Language::Chinese ? kChineseHelp : kEnglishHelp;
}

}  // namespace lumo
