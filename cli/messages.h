// What lumo-scan says to people, in English or in Chinese, as the locale asks: each message a key
// with its two texts, the language chosen once at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

enum class Language { English, Chinese };

// The language of messages as a C program's locale decides it: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty; Chinese when it is zh ("zh", "zh_CN.UTF-8", "zh_TW"),
// English for anything else ("C", "POSIX", "en_GB.UTF-8"). A null pointer is a variable not set.
Language languageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

// Chosen before any thread starts; English until then.
void chooseLanguage(Language language);
Language chosenLanguage();

enum class Message {
    // usage errors
    UnexpectedArgument,
    UnknownOption,
    GivenTwice,
    NeedsValue,
    TakesNoValue,
    IntervalAfterEquals,
    StandAlone,
    OutputNeedsPrometheus,
    EmptyInterface,
    UnknownFormat,
    EmptyLogName,
    EmptyOutputName,
    BadInterval,
    IntervalTooShort,
    BadGrace,
    EmptyProgram,
    EmptyWatchId,
    NeedsWatch,
    WatchWithoutHistory,
    HistoryExcludesNoHistory,
    UnknownInterface,
    LoopbackNotScanned,
    NoSuchAddress,
    EmptyImportName,
    ImportTakesOnly,
    NeedsImport,
    TryHelp,
    // what a run tells
    NoInterface,
    ArpFailed,
    HistoryOff,
    HistoryReadOnlyScan,
    HistoryReadOnlyWatch,
    UnprobedSetcap,
    UnprobedNoHelper,
    UnprobedNowhere,
    LogNotOpened,
    OutputNotWritten,
    StandardOutputFailed,
    ProgressProbes,
    ProgressNames,
    Watching,
    HookNotFound,
    HookNotExecutable,
    HookFailed,
    HooksDropped,
    ImportUnreadable,
    ImportUnknownFormat,
    RemarksNotSaved,
    HistoryNotWritten,
    // joining a list: "a, b", "a or b"
    ListComma,
    ListOr,
};

// message in the chosen language, each {1}, {2} … replaced by the value of that place.
std::string say(Message message, const std::vector<std::string_view>& values = {});

// The text of message in language, its places unfilled: for the tests of the table.
const char* textOf(Message message, Language language);
inline constexpr int kMessageCount = static_cast<int>(Message::ListOr) + 1;

// items joined by ListComma, or, with ListOr, the last two by "or".
std::string listOf(const std::vector<std::string>& items, Message join = Message::ListComma);

// A usage error as GNU tools give it: "lumo-scan: MESSAGE", then where to read more.
std::string usageErrorText(const std::string& error);

// "lumo-scan: message" as one line on standard error.
void tellOnStandardError(const std::string& message);

// The --help text in the chosen language.
std::string helpText();

}  // namespace lumo
