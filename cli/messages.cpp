/*
 * Keeps each message's English and Chinese text in one table, indexed by the Message value, and
 * fills the numbered places of the chosen text with values. The language sits in one file-level
 * variable: chooseLanguage sets it, and say reads it on every call. listOf and usageErrorText
 * build their text through say, so they follow the same language. A compile-time check keeps the
 * table in step with the enum, which lets textOf index the table directly.
 */
#include "cli/messages.h"

#include <cstdio>

namespace lumo {
namespace {

// One row of the table. The key is only read by the compile-time order check; lookups find a row
// by its position.
struct MessageTexts {
    Message message;
    const char* english;
    const char* chinese;
};

// In the order of Message, which the static_assert below keeps.
constexpr MessageTexts kTexts[] = {
    {Message::UnexpectedArgument, "unexpected argument: {1}", "多余的参数：{1}"},
    {Message::UnknownOption, "unknown option: {1}", "未知选项：{1}"},
    {Message::GivenTwice, "option {1} given twice", "选项 {1} 给出了两次"},
    {Message::NeedsValue, "option {1} needs a value", "选项 {1} 需要一个值"},
    {Message::TakesNoValue, "option {1} takes no value", "选项 {1} 不接受值"},
    {Message::IntervalAfterEquals, "{1} takes its interval after '=': {1}={2}",
     "{1} 的间隔须紧跟在 '=' 之后：{1}={2}"},
    {Message::StandAlone, "--list-interfaces, --help and --version stand alone",
     "--list-interfaces、--help 和 --version 只能单独使用"},
    {Message::OutputNeedsPrometheus, "--output needs -f prometheus", "--output 需要与 -f prometheus 同用"},
    {Message::EmptyInterface, "empty interface: {1}", "网卡名为空：{1}"},
    {Message::UnknownFormat, "unknown format: {1} (table, csv, tsv, json or prometheus)",
     "未知格式：{1}（可用 table、csv、tsv、json 或 prometheus）"},
    {Message::EmptyLogName, "empty log file name", "日志文件名为空"},
    {Message::EmptyOutputName, "empty output file name", "输出文件名为空"},
    {Message::BadInterval, "bad interval: {1} (30s, 5m, 1h)", "无效的间隔：{1}（如 30s、5m、1h）"},
    {Message::IntervalTooShort, "interval shorter than 10s: {1}", "间隔短于 10s：{1}"},
    {Message::BadGrace, "bad grace: {1} (0, 90, 30s, 5m, 1h)",
     "无效的宽限时间：{1}（如 0、90、30s、5m、1h）"},
    {Message::EmptyProgram, "empty program name", "程序名为空"},
    {Message::EmptyWatchId, "empty watch id", "监视 ID 为空"},
    {Message::NeedsWatch, "{1} needs --watch", "{1} 需要与 --watch 同用"},
    {Message::WatchWithoutHistory, "--watch keeps the history: not with --no-history",
     "--watch 要保存设备历史，不能与 --no-history 同用"},
    {Message::HistoryExcludesNoHistory, "--history and --no-history exclude each other",
     "--history 与 --no-history 不能同用"},
    {Message::UnknownInterface, "unknown interface: {1} (interfaces that can be scanned: {2})",
     "未知网卡：{1}（可扫描的网卡：{2}）"},
    {Message::LoopbackNotScanned,
     "{1} is the loopback interface, which is not scanned (interfaces that can be: {2})",
     "{1} 是回环网卡，不会被扫描（可扫描的网卡：{2}）"},
    {Message::NoSuchAddress, "interface {1} has no IPv4 address {2} (its addresses: {3})",
     "网卡 {1} 没有 IPv4 地址 {2}（它的地址：{3}）"},
    {Message::EmptyImportName, "empty import file name", "导入文件名为空"},
    {Message::ImportTakesOnly, "--import takes only --dry-run, --replace, --history, --no-history and --log",
     "--import 只能与 --dry-run、--replace、--history、--no-history 和 --log 同用"},
    {Message::NeedsImport, "--dry-run and --replace need --import",
     "--dry-run 和 --replace 需要与 --import 同用"},
    {Message::TryHelp, "Try 'lumo-scan --help' for more information.",
     "请运行 'lumo-scan --help' 获取更多信息。"},
    {Message::NoInterface, "no usable IPv4 interface", "未找到可用网卡"},
    {Message::ArpFailed, "the ARP table could not be read", "读取 ARP 表失败"},
    {Message::HistoryOff,
     "history off in {1}: {2}; run lumo-scan in a directory of your own, such as ~/.local/share/lumo, "
     "where the window and lumo-watch.service keep theirs",
     "设备历史已关闭（{1}：{2}）；请在你自己的目录中运行 lumo-scan，例如窗口和 lumo-watch.service "
     "存放设备历史的 ~/.local/share/lumo"},
    {Message::HistoryReadOnlyScan,
     "history read-only: lumo-history.sqlite3 in {1} is of a newer lumo; this scan is not recorded in it",
     "设备历史为只读：{1} 中的 lumo-history.sqlite3 属于更新版本的 lumo；本次扫描未记入其中"},
    {Message::HistoryReadOnlyWatch,
     "history read-only: lumo-history.sqlite3 in {1} is of a newer lumo; --watch needs to write it",
     "设备历史为只读：{1} 中的 lumo-history.sqlite3 属于更新版本的 lumo；--watch 需要写入它"},
    {Message::UnprobedSetcap,
     "online status could not be checked: no probe could be sent; to let the probe helper send them, run: "
     "{1}",
     "无法检查在线状态：无法发送探测；要让探测助手发送探测，请运行：{1}"},
    {Message::UnprobedNoHelper,
     "online status could not be checked: no probe could be sent, and {1} is not at {2}",
     "无法检查在线状态：无法发送探测，且在 {2} 找不到 {1}"},
    {Message::UnprobedNowhere,
     "online status could not be checked: no probe could be sent, and {1} was not found",
     "无法检查在线状态：无法发送探测，且找不到 {1}"},
    {Message::LogNotOpened, "{1}", "无法打开日志：{1}"},
    {Message::OutputNotWritten, "{1}", "无法写入输出文件：{1}"},
    {Message::StandardOutputFailed, "standard output: {1}", "无法写入标准输出：{1}"},
    {Message::ProgressProbes, "probes answered or timed out: {1}/{2}, {3} s",
     "已响应或超时的探测：{1}/{2}，{3} 秒"},
    {Message::ProgressNames, "names…", "正在查询名称…"},
    {Message::Watching, "watching {1} on {2} every {3}", "正在监视 {2} 上的 {1}，每 {3} 扫描一次"},
    {Message::HookNotFound, "no program {1} on PATH", "PATH 中没有程序 {1}"},
    {Message::HookNotExecutable, "{1} is not an executable file", "{1} 不是可执行文件"},
    {Message::HookFailed, "--exec {1} for {2} {3}: {4}", "--exec {1} 处理 {2} {3} 时失败：{4}"},
    {Message::HooksDropped, "--exec: {1} events dropped, {2} already waiting",
     "--exec：丢弃了 {1} 个事件，已有 {2} 个在等待"},
    {Message::ImportUnreadable, "--import: {1}: {2}", "--import：无法读取 {1}：{2}"},
    {Message::ImportUnknownFormat, "--import: {1}: no known format of devices",
     "--import：{1} 不是已知的设备文件格式"},
    {Message::RemarksNotSaved, "remarks not saved: {1}: {2}", "备注未保存：{1}：{2}"},
    {Message::HistoryNotWritten, "history not written: {1}", "设备历史未写入：{1}"},
    {Message::ListComma, ", ", "、"},
    {Message::ListOr, " or ", " 或 "},
};

// Walks the table and requires each row's key to equal its position. Two swapped rows fail: if
// GivenTwice came second, the row at position 1 would hold 2.
constexpr bool inMessageOrder() {
    int at = 0;
    for (const MessageTexts& texts : kTexts) {
        if (static_cast<int>(texts.message) != at++) {
            return false;
        }
    }
    // Catches a table shorter than the enum. If the ListOr row were missing, at would stop at
    // kMessageCount - 1.
    return at == kMessageCount;
}
static_assert(inMessageOrder(), "kTexts holds each message once, in the order of Message");

// No lock guards this variable, so it is set before other threads call say, as the header asks.
Language g_language = Language::English;

// Strings shorter than two characters fail starts_with before locale[2] is read, and a size of
// exactly 2 stops before it. "zh_TW", "zh.UTF-8" and "zh@x" count as Chinese; "zhx" and "z" do
// not.
bool isChinese(std::string_view locale) {
    // zh, then the end or a territory, codeset or modifier: not "zhx".
    return locale.starts_with("zh") &&
           (locale.size() == 2 || std::string_view("_.@").find(locale[2]) != std::string_view::npos);
}

}  // namespace

// Only the first variable that is set and not empty decides. LC_ALL="C" with LANG="zh_CN.UTF-8"
// gives English, because LANG is never looked at.
Language languageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* variable : {lcAll, lcMessages, lang}) {
        if (variable != nullptr && *variable != '\0') {
            return isChinese(variable) ? Language::Chinese : Language::English;
        }
    }
    // Every variable is null or empty.
    return Language::English;
}

void chooseLanguage(Language language) {
    g_language = language;
}

Language chosenLanguage() {
    return g_language;
}

// message must be one of the enumerators, because its value is used as the row index without a
// bounds check.
const char* textOf(Message message, Language language) {
    const MessageTexts& texts = kTexts[static_cast<int>(message)];
    return language == Language::Chinese ? texts.chinese : texts.english;
}

// A place is exactly "{d}" with one digit from 1 to 9, and it takes values[d-1]. For example,
// "option {1} needs a value" with {"--log"} gives "option --log needs a value". A place may appear
// more than once, as {1} does in IntervalAfterEquals. Inserted values are not scanned again, so a
// value that contains "{1}" stays as it is.
std::string say(Message message, const std::vector<std::string_view>& values) {
    const std::string_view text = textOf(message, g_language);
    std::string said;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // at + 2 < size makes sure both brace positions exist. '\0' marks "no place here".
        const char place =
            at + 2 < text.size() && text[at] == '{' && text[at + 2] == '}' ? text[at + 1] : '\0';
        // When place is '\0' or below '1', the subtraction wraps to a huge unsigned index. The
        // range test on place in the next line rejects it before the index is used.
        const std::size_t index = static_cast<std::size_t>(place - '1');
        // "{0}", or a place with no value (such as "{2}" when one value is given), fails this test
        // and is copied literally.
        if (place >= '1' && place <= '9' && index < values.size()) {
            said += values[index];
            // Skips the digit and the closing brace; the loop's ++at then moves past them.
            at += 2;
        } else {
            said += text[at];
        }
    }
    return said;
}

// With ListOr, only the gap before the last item uses " or ", and earlier gaps use ListComma.
// {"a","b","c"} gives "a, b or c", or "a、b 或 c" in Chinese. Any other join is used at every gap.
// An empty list gives "", and a single item stands alone.
std::string listOf(const std::vector<std::string>& items, Message join) {
    std::string list;
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (at > 0) {
            list += say(join == Message::ListOr && at + 1 < items.size() ? Message::ListComma : join);
        }
        list += items[at];
    }
    return list;
}

// Returns two newline-ended lines and leaves the printing to the caller. Only the TryHelp line is
// translated; the "lumo-scan: " prefix is not.
std::string usageErrorText(const std::string& error) {
    return "lumo-scan: " + error + "\n" + say(Message::TryHelp) + "\n";
}

// The message is passed through %s, so a '%' inside it is printed as is and not read as a
// conversion.
void tellOnStandardError(const std::string& message) {
    std::fprintf(stderr, "lumo-scan: %s\n", message.c_str());
}

}  // namespace lumo
