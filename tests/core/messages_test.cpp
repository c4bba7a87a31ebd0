// What lumo-scan says, in each language: the locale that chooses it, the table of its texts, and
// the messages of the parser, the interface chooser and the run, in English and in Chinese. No
// process, no network.
#include "cli/messages.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "cli/notices.h"
#include "cli/options.h"
#include "discovery/probehelper.h"
#include "tests/support/spokenin.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using testing::SpokenIn;

// Used only to label traces; any language other than Chinese is shown as "en".
const char* nameOf(Language language) {
    return language == Language::Chinese ? "zh" : "en";
}

// languageOfLocale looks at LC_ALL, then LC_MESSAGES, then LANG, taking the first one that is set
// and not empty. For example, LC_ALL "C" wins over two Chinese values, while an empty LC_ALL lets
// LC_MESSAGES "zh_CN.UTF-8" win over LANG "C". Chinese is chosen only when the locale's language
// is exactly "zh", followed by nothing, "_", "." or "@".
TEST(MessageLanguage, FollowsTheLocaleAsCProgramsDo) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language language;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, Language::English},  // none set: the C locale
        {nullptr, nullptr, "zh_CN.UTF-8", Language::Chinese},
        {nullptr, nullptr, "zh", Language::Chinese},
        {nullptr, nullptr, "zh_TW", Language::Chinese},
        {nullptr, nullptr, "zh_HK.UTF-8", Language::Chinese},
        {nullptr, nullptr, "zh.GB18030", Language::Chinese},
        {nullptr, nullptr, "zh@pinyin", Language::Chinese},
        {nullptr, nullptr, "C", Language::English},
        {nullptr, nullptr, "POSIX", Language::English},
        {nullptr, nullptr, "C.UTF-8", Language::English},
        {nullptr, nullptr, "en_US.UTF-8", Language::English},
        {nullptr, nullptr, "de_DE.UTF-8", Language::English},
        {nullptr, nullptr, "zha_CN", Language::English},  // another language's code that starts so
        {nullptr, nullptr, "zh-CN", Language::English},   // no locale's name: the C library takes C
        {"C", "zh_CN.UTF-8", "zh_CN.UTF-8", Language::English},
        {"zh_CN.UTF-8", "en_GB.UTF-8", "C", Language::Chinese},
        {nullptr, "zh_TW.UTF-8", "en_GB.UTF-8", Language::Chinese},
        {nullptr, "POSIX", "zh_CN.UTF-8", Language::English},
        {"", "", "zh_CN.UTF-8", Language::Chinese},  // set but empty counts as not set
        {"", "zh_CN.UTF-8", "C", Language::Chinese},
        {"", "", "", Language::English},
    };
    // Separates a variable that is unset (nullptr) from one set to the empty string, which prints
    // as ''.
    const auto shown = [](const char* value) {
        return value == nullptr ? std::string("unset") : "'" + std::string(value) + "'";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("LC_ALL " + shown(c.lcAll) + ", LC_MESSAGES " + shown(c.lcMessages) + ", LANG " +
                     shown(c.lang));
        EXPECT_EQ(languageOfLocale(c.lcAll, c.lcMessages, c.lang), c.language);
    }
}

// The places {1}, {2} … a text has.
std::set<std::string> placesOf(const std::string& text) {
    // Three characters are taken from each '{', so "{1}" and "{2}" are told apart. A set ignores
    // order and repeats, so the English and Chinese texts may use their places in a different
    // order or more than once.
    std::set<std::string> places;
    for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
        places.insert(text.substr(at, 3));
    }
    return places;
}

bool isAscii(std::string_view text) {
    // Each char is cast to unsigned char because char may be signed. Any byte of 0x80 or above
    // belongs to a multi-byte UTF-8 character.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(MessageTable, EachMessageHasItsEnglishAndChineseTextWithTheSamePlaces) {
    // Each Message is reached by casting the integers 0 to kMessageCount − 1, so every value in
    // that range is checked.
    for (int at = 0; at < kMessageCount; ++at) {
        const auto message = static_cast<Message>(at);
        const std::string english = textOf(message, Language::English);
        const std::string chinese = textOf(message, Language::Chinese);
        SCOPED_TRACE(english);
        EXPECT_FALSE(english.empty());
        // ProgressNames is exempt because its English text, "names…", ends in an ellipsis
        // character, which is not ASCII.
        EXPECT_TRUE(isAscii(english) || message == Message::ProgressNames)
            << "no Chinese in the English text";
        // At least one non-ASCII byte is required, so a Chinese entry left as a copy of the
        // English one fails.
        EXPECT_FALSE(isAscii(chinese)) << "a Chinese text, not a copy of the English one: " << chinese;
        EXPECT_EQ(placesOf(english), placesOf(chinese)) << chinese;
    }
}

// An expected pair of texts. Each loop below picks the half for the language in scope.
struct Spoken {
    const char* english;
    const char* chinese;
};

// Each argument list is parsed twice, once in each language, and the error text must match the
// expected half exactly.
TEST(CliMessages, AUsageErrorOfTheParserInBothLanguages) {
    struct Case {
        std::vector<std::string> arguments;
        Spoken error;
    };
    const Case cases[] = {
        {{"--watch", "30s"},
         {"--watch takes its interval after '=': --watch=30s",
          "--watch 的间隔须紧跟在 '=' 之后：--watch=30s"}},
        {{"--frobnicate"}, {"unknown option: --frobnicate", "未知选项：--frobnicate"}},
        {{"--{1}"}, {"unknown option: --{1}", "未知选项：--{1}"}},  // a value is not read for places
        {{"stray"}, {"unexpected argument: stray", "多余的参数：stray"}},
        {{"-h", "-h"}, {"option --help given twice", "选项 --help 给出了两次"}},
        {{"-f"}, {"option -f needs a value", "选项 -f 需要一个值"}},
        {{"--history=yes"}, {"option --history takes no value", "选项 --history 不接受值"}},
        {{"-h", "-V"},
         {"--list-interfaces, --help and --version stand alone",
          "--list-interfaces、--help 和 --version 只能单独使用"}},
        {{"--output", "lumo.prom"}, {"--output needs -f prometheus", "--output 需要与 -f prometheus 同用"}},
        {{"-i", "eth0="}, {"empty interface: eth0=", "网卡名为空：eth0="}},
        {{"-f", "xml"},
         {"unknown format: xml (table, csv, tsv, json or prometheus)",
          "未知格式：xml（可用 table、csv、tsv、json 或 prometheus）"}},
        {{"--log="}, {"empty log file name", "日志文件名为空"}},
        {{"-f", "prometheus", "--output="}, {"empty output file name", "输出文件名为空"}},
        {{"--watch=5x"}, {"bad interval: 5x (30s, 5m, 1h)", "无效的间隔：5x（如 30s、5m、1h）"}},
        {{"--watch=9s"}, {"interval shorter than 10s: 9s", "间隔短于 10s：9s"}},
        {{"--watch", "--grace=soon"},
         {"bad grace: soon (0, 90, 30s, 5m, 1h)", "无效的宽限时间：soon（如 0、90、30s、5m、1h）"}},
        {{"--watch", "--exec="}, {"empty program name", "程序名为空"}},
        {{"--watch", "--watch-id="}, {"empty watch id", "监视 ID 为空"}},
        {{"--exec", "tell-me"}, {"--exec needs --watch", "--exec 需要与 --watch 同用"}},
        {{"--watch", "--no-history"},
         {"--watch keeps the history: not with --no-history",
          "--watch 要保存设备历史，不能与 --no-history 同用"}},
        {{"--no-history", "--history"},
         {"--history and --no-history exclude each other", "--history 与 --no-history 不能同用"}},
        {{"--import="}, {"empty import file name", "导入文件名为空"}},
        {{"--import=leases", "-i", "eth0"},
         {"--import takes only --dry-run, --replace, --history, --no-history and --log",
          "--import 只能与 --dry-run、--replace、--history、--no-history 和 --log 同用"}},
        {{"--dry-run"},
         {"--dry-run and --replace need --import", "--dry-run 和 --replace 需要与 --import 同用"}},
    };
    for (const Case& c : cases) {
        for (const Language language : {Language::English, Language::Chinese}) {
            SCOPED_TRACE(c.arguments.front() + " " + nameOf(language));
            // The SpokenIn lives for one iteration, so the parse just below reports its error in
            // that language.
            const SpokenIn spoken(language);
            EXPECT_EQ(parseScanOptions(c.arguments).error,
                      language == Language::English ? c.error.english : c.error.chinese);
        }
    }
}

TEST(CliMessages, AnInterfaceThatCannotBeScannedIsToldWithThoseThatCan) {
    Interfaces interfaces;
    // Labels are "name (address)". eth0 has two addresses. wlan's name holds an escape sequence,
    // which must appear written out as "\\x1b" rather than be passed to a terminal.
    interfaces.names = {"eth0 (198.51.100.1)", "eth0 (192.0.2.7)", "wlan\x1b[2J0 (203.0.113.5)"};
    interfaces.loopback = {"lo"};
    struct Case {
        std::string name;
        std::string address;
        Spoken error;
    };
    // eth0 is listed once even though it has two labels. lo gets the loopback text with or without
    // an address. An address the interface lacks lists the interface's own addresses in label
    // order.
    const Case cases[] = {
        {"lo",
         "",
         {"lo is the loopback interface, which is not scanned (interfaces that can be: eth0, wlan\\x1b[2J0)",
          "lo 是回环网卡，不会被扫描（可扫描的网卡：eth0、wlan\\x1b[2J0）"}},
        {"lo",
         "127.0.0.1",
         {"lo is the loopback interface, which is not scanned (interfaces that can be: eth0, wlan\\x1b[2J0)",
          "lo 是回环网卡，不会被扫描（可扫描的网卡：eth0、wlan\\x1b[2J0）"}},
        {"nosuch0",
         "",
         {"unknown interface: nosuch0 (interfaces that can be scanned: eth0, wlan\\x1b[2J0)",
          "未知网卡：nosuch0（可扫描的网卡：eth0、wlan\\x1b[2J0）"}},
        {"eth0",
         "203.0.113.9",
         {"interface eth0 has no IPv4 address 203.0.113.9 (its addresses: 198.51.100.1, 192.0.2.7)",
          "网卡 eth0 没有 IPv4 地址 203.0.113.9（它的地址：198.51.100.1、192.0.2.7）"}},
    };
    for (const Case& c : cases) {
        for (const Language language : {Language::English, Language::Chinese}) {
            SCOPED_TRACE(c.name + " " + nameOf(language));
            const SpokenIn spoken(language);
            ScanOptions options;
            options.interfaceName = c.name;
            options.interfaceAddress = c.address;
            const ChosenLabel chosen = chooseLabel(interfaces, options);
            // When an error is given, no label is chosen.
            EXPECT_EQ(chosen.label, "");
            EXPECT_EQ(chosen.error, language == Language::English ? c.error.english : c.error.chinese);
        }
    }
}

TEST(CliMessages, AUsageErrorIsOneLineThenWhereToReadMore) {
    // The usage error is the parser's one-line message, prefixed with "lumo-scan: ", then a line
    // pointing to --help; each line ends in a newline.
    const std::pair<Language, const char*> cases[] = {
        {Language::English,
         "lumo-scan: unknown option: -x\n"
         "Try 'lumo-scan --help' for more information.\n"},
        {Language::Chinese,
         "lumo-scan: 未知选项：-x\n"
         "请运行 'lumo-scan --help' 获取更多信息。\n"},
    };
    for (const auto& [language, said] : cases) {
        SCOPED_TRACE(nameOf(language));
        const SpokenIn spoken(language);
        // The parse of "-x" feeds usageErrorText, so the parser's wording appears inside the
        // framing text.
        EXPECT_EQ(usageErrorText(parseScanOptions({"-x"}).error), said);
    }
}

TEST(CliMessages, WhatARunTellsInBothLanguages) {
    struct Case {
        Message message;
        std::vector<std::string_view> values;
        Spoken said;
    };
    // say fills the values into the message's places in order; for example, 17, 254 and 0.4 give
    // "17/254, 0.4 s". The values themselves, such as "Broken pipe" or "exit status 1", are not
    // translated. For OutputNotWritten the English text is the value alone, while the Chinese one
    // adds a prefix.
    const Case cases[] = {
        {Message::NoInterface, {}, {"no usable IPv4 interface", "未找到可用网卡"}},
        {Message::ArpFailed, {}, {"the ARP table could not be read", "读取 ARP 表失败"}},
        {Message::ProgressProbes,
         {"17", "254", "0.4"},
         {"probes answered or timed out: 17/254, 0.4 s", "已响应或超时的探测：17/254，0.4 秒"}},
        {Message::ProgressNames, {}, {"names…", "正在查询名称…"}},
        {Message::Watching,
         {"198.51.100.0/24", "eth0", "5m"},
         {"watching 198.51.100.0/24 on eth0 every 5m", "正在监视 eth0 上的 198.51.100.0/24，每 5m 扫描一次"}},
        {Message::HooksDropped,
         {"3", "256"},
         {"--exec: 3 events dropped, 256 already waiting", "--exec：丢弃了 3 个事件，已有 256 个在等待"}},
        {Message::HookFailed,
         {"/usr/local/bin/tell-me", "new", "02:00:00:00:01:05", "exit status 1"},
         {"--exec /usr/local/bin/tell-me for new 02:00:00:00:01:05: exit status 1",
          "--exec /usr/local/bin/tell-me 处理 new 02:00:00:00:01:05 时失败：exit status 1"}},
        {Message::HookNotFound, {"tell-me"}, {"no program tell-me on PATH", "PATH 中没有程序 tell-me"}},
        {Message::StandardOutputFailed,
         {"Broken pipe"},
         {"standard output: Broken pipe", "无法写入标准输出：Broken pipe"}},
        {Message::ImportUnknownFormat,
         {"notes.txt"},
         {"--import: notes.txt: no known format of devices", "--import：notes.txt 不是已知的设备文件格式"}},
        {Message::RemarksNotSaved,
         {"device_remarks.json", "not a regular file"},
         {"remarks not saved: device_remarks.json: not a regular file",
          "备注未保存：device_remarks.json：not a regular file"}},
        {Message::OutputNotWritten,
         {"textfile/lumo.prom: the directory is writable by other users"},
         {"textfile/lumo.prom: the directory is writable by other users",
          "无法写入输出文件：textfile/lumo.prom: the directory is writable by other users"}},
    };
    for (const Case& c : cases) {
        for (const Language language : {Language::English, Language::Chinese}) {
            SCOPED_TRACE(std::string(c.said.english) + " " + nameOf(language));
            const SpokenIn spoken(language);
            EXPECT_EQ(say(c.message, c.values),
                      language == Language::English ? c.said.english : c.said.chinese);
        }
    }
}

// By default listOf joins with ", " only. With ListOr, the last two items are joined by " or ". An
// empty list gives "" and one item is returned alone.
TEST(CliMessages, AListIsJoinedAsEachLanguageJoinsIt) {
    const SpokenIn english(Language::English);
    EXPECT_EQ(listOf({}), "");
    EXPECT_EQ(listOf({"eth0"}), "eth0");
    EXPECT_EQ(listOf({"eth0", "wlan0", "usb0"}), "eth0, wlan0, usb0");
    EXPECT_EQ(listOf({"a", "b"}, Message::ListOr), "a or b");
    EXPECT_EQ(listOf({"a", "b", "c"}, Message::ListOr), "a, b or c");
    // This SpokenIn is made while the English one is still in scope, and the Chinese results below
    // show that the later one counts. Chinese joins with "、" and puts " 或 " before the last item.
    const SpokenIn chinese(Language::Chinese);
    EXPECT_EQ(listOf({"eth0", "wlan0", "usb0"}), "eth0、wlan0、usb0");
    EXPECT_EQ(listOf({"a", "b", "c"}, Message::ListOr), "a、b 或 c");
}

// The directory judged is the working one: its name is said as a terminal may show it.
TEST(CliMessages, AHistoryOffNamesItsDirectoryAndWhereToRunInstead) {
    const testing::TempDir parent;
    // The directory name holds an escape sequence, so the message must show it written out, as
    // shell or terminal output would.
    const std::filesystem::path directory = parent.path() / "shared\x1b[2J";
    std::filesystem::create_directory(directory);
    const std::filesystem::path before = std::filesystem::current_path();
    // The messages name the working directory, so the test moves into the new directory and
    // restores the old one at the end.
    std::filesystem::current_path(directory);
    // The parent is resolved with canonical because the name that the messages give can differ
    // from the temporary path when that path goes through links.
    const std::string shown = std::filesystem::canonical(parent.path()).string() + "/shared\\x1b[2J";
    const std::string reason = "the directory is writable by other users";
    {
        const SpokenIn spoken(Language::English);
        EXPECT_EQ(historyOffMessage(reason),
                  "history off in " + shown + ": " + reason +
                      "; run lumo-scan in a directory of your own, such as ~/.local/share/lumo, where the "
                      "window and lumo-watch.service keep theirs");
        // The argument chooses the ending: true gives the --watch wording, false says the scan is
        // not recorded.
        EXPECT_EQ(historyReadOnlyMessage(true), "history read-only: lumo-history.sqlite3 in " + shown +
                                                    " is of a newer lumo; --watch needs to write it");
        EXPECT_EQ(historyReadOnlyMessage(false), "history read-only: lumo-history.sqlite3 in " + shown +
                                                     " is of a newer lumo; this scan is not recorded in it");
    }
    {
        const SpokenIn spoken(Language::Chinese);
        EXPECT_EQ(historyOffMessage(reason), "设备历史已关闭（" + shown + "：" + reason +
                                                 "）；请在你自己的目录中运行 lumo-scan，例如窗口和 "
                                                 "lumo-watch.service 存放设备历史的 ~/.local/share/lumo");
        EXPECT_EQ(historyReadOnlyMessage(true), "设备历史为只读：" + shown +
                                                    " 中的 lumo-history.sqlite3 属于更新版本的 lumo；--watch "
                                                    "需要写入它");
    }
    // Only EXPECT checks come before this line, so a failed check does not return early and the
    // working directory is always restored.
    std::filesystem::current_path(before);
}

TEST(CliMessages, NoProbeSaysHowToLetTheHelperProbeOrWhereItIsNot) {
    // The single quote is quoted for a shell by closing the quotes, adding an escaped quote and
    // reopening them. So /opt/lumo's/lumo-probe becomes '/opt/lumo'\''s/lumo-probe' in the
    // message.
    setProbeHelperPath("/opt/lumo's/lumo-probe");  // a path that a shell must have quoted
    {
        const SpokenIn english(Language::English);
        EXPECT_EQ(unprobedMessage(),
                  "online status could not be checked: no probe could be sent; to let the probe helper send "
                  "them, run: sudo setcap cap_net_raw+ep '/opt/lumo'\\''s/lumo-probe'");
        const SpokenIn chinese(Language::Chinese);
        EXPECT_EQ(unprobedMessage(),
                  "无法检查在线状态：无法发送探测；要让探测助手发送探测，请运行：sudo setcap "
                  "cap_net_raw+ep '/opt/lumo'\\''s/lumo-probe'");
    }
    setProbeHelperPath("");  // none found: the places looked in, beside this test and in libexec
    const std::vector<std::string> places = probeHelperPlaces();
    // The message names exactly two places, joined by "or" in English and "或" in Chinese, so the
    // test requires exactly two.
    ASSERT_EQ(places.size(), 2u);
    {
        const SpokenIn english(Language::English);
        EXPECT_EQ(unprobedMessage(),
                  "online status could not be checked: no probe could be sent, and lumo-probe "
                  "is not at " +
                      places[0] + " or " + places[1]);
        const SpokenIn chinese(Language::Chinese);
        EXPECT_EQ(unprobedMessage(), "无法检查在线状态：无法发送探测，且在 " + places[0] + " 或 " +
                                         places[1] + " 找不到 lumo-probe");
    }
    // Leaves the helper path set to std::nullopt rather than to a path or to the empty string used
    // above.
    setProbeHelperPath(std::nullopt);
}

}  // namespace
}  // namespace lumo
