/*
 * Tests ArgDecoder, which reads typed arguments by key from an invoke payload (JSON or raw bytes).
 * On failure it gives the text the page sees: "invalid args `key` for command `command`: "
 * followed by a detail that names what was found and what was expected. The tables go through run
 * and decode, which map each Kind to one decoder method and render the result as "= value" or
 * "error: message", so successes and failures compare as plain strings. The cases cover missing
 * keys, wrong types, the u16 and u64 ranges, absent or null optionals, payloads that are not
 * objects, byte payloads, and how found values are written.
 */
#include "gantry/args.h"

#include <gtest/gtest.h>

namespace {

using gantry::ArgDecoder;
using gantry::Json;
using gantry::Payload;

// One Kind per decoder method. The Opt kinds turn an absent or null key into none, not an error.
enum class Kind { Text, Flag, Port, OptText, OptFlag, OptCount, OptMap };

std::string show(const std::string& s) { return s; }
std::string show(bool b) { return b ? "true" : "false"; }
std::string show(std::uint64_t n) { return std::to_string(n); }
// Pairs print in the map's iteration order. The headers case, sent as B then A and shown as
// {A=1,B=2}, shows this is key order.
std::string show(const gantry::TextMap& map) {
    std::string out = "{";
    for (const auto& [k, v] : map) out += (out.size() > 1 ? "," : "") + k + "=" + v;
    return out + "}";
}
template <class T>
std::string show(const std::optional<T>& v) {
    // An empty optional prints as "none", so "= none" in a table means success with no value.
    return v ? show(*v) : "none";
}

// "= value" on success, "error: text" on failure, so one table holds both.
template <class T>
std::string outcome(const base::Result<T>& r) {
    return r ? "= " + show(*r) : "error: " + r.error().message;
}

std::string decode(Kind kind, const ArgDecoder& d, std::string_view key) {
    switch (kind) {
        case Kind::Text:
            return outcome(d.text(key));
        case Kind::Flag:
            return outcome(d.flag(key));
        // Port is rendered with std::to_string in place, not through outcome and show.
        case Kind::Port: {
            auto r = d.port(key);
            return r ? "= " + std::to_string(*r) : "error: " + r.error().message;
        }
        case Kind::OptText:
            return outcome(d.optional_text(key));
        case Kind::OptFlag:
            return outcome(d.optional_flag(key));
        case Kind::OptCount:
            return outcome(d.optional_count(key));
        case Kind::OptMap:
            return outcome(d.optional_text_map(key));
    }
    // Reached only for a Kind value outside the enumerators.
    return "unreachable";
}

// Builds the expected text exactly as outcome renders a failure, "error: " included.
std::string failure(std::string_view key, std::string_view command, std::string_view detail) {
    return "error: invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

struct Case {
    const char* command;
    const char* payload;  // JSON text
    Kind kind;
    const char* key;
    std::string expected;
};

// Each payload string is parsed as JSON. SCOPED_TRACE names the command, payload and key of any
// case that fails.
void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.payload + " key " + c.key);
        const Payload payload = Json::parse(c.payload);
        EXPECT_EQ(decode(c.kind, ArgDecoder(c.command, payload), c.key), c.expected);
    }
}

// Checks the full message for four failure forms: a missing key, a wrong type with the found value
// quoted, an integer out of range, and a byte payload.
TEST(ArgDecoder, FullFailureTextsAsThePageSeesThem) {
    const Payload titlebar = Json::parse(R"({"paper":"#fff","dark":true})");
    EXPECT_EQ(ArgDecoder("set_titlebar", titlebar).text("ink").error().message,
              "invalid args `ink` for command `set_titlebar`: command set_titlebar missing required key ink");

    const Payload autohide = Json::parse(R"({"on":"true"})");
    EXPECT_EQ(ArgDecoder("taskbar_autohide", autohide).flag("on").error().message,
              "invalid args `on` for command `taskbar_autohide`: invalid type: string \"true\", expected a "
              "boolean");

    const Payload auth = Json::parse(R"({"url":"http://x","port":70000})");
    EXPECT_EQ(ArgDecoder("open_auth", auth).port("port").error().message,
              "invalid args `port` for command `open_auth`: invalid value: integer `70000`, expected u16");

    const Payload bytes = gantry::Bytes{1, 2, 3};
    EXPECT_EQ(
        ArgDecoder("folder_list", bytes).text("root").error().message,
        "invalid args `root` for command `folder_list`: command folder_list expected a value for key root "
        "but the IPC call used a bytes payload");
}

// Text is taken as sent: surrounding spaces stay and an empty string is valid. Flag accepts only
// JSON true and false, not 1, 0, the string "true" or null. Wrong types are named null, sequence,
// map or boolean, with scalar values in backticks and strings in double quotes.
TEST(ArgDecoder, TextAndFlag) {
    run({
        {"set_titlebar", R"({"paper":"nope","dark":true})", Kind::Text, "ink",
         failure("ink", "set_titlebar", "command set_titlebar missing required key ink")},
        // Decoding takes the text as sent; the colour check is the command's own work.
        {"set_titlebar", R"({"paper":" #FFF ","dark":true})", Kind::Text, "paper", "=  #FFF "},
        {"set_titlebar", R"({"paper":"","ink":"#000"})", Kind::Text, "paper", "= "},
        {"set_window_title", R"({"title":null})", Kind::Text, "title",
         failure("title", "set_window_title", "invalid type: null, expected a string")},
        {"set_window_title", R"({"title":["a"]})", Kind::Text, "title",
         failure("title", "set_window_title", "invalid type: sequence, expected a string")},
        {"set_window_title", R"({"title":{"a":1}})", Kind::Text, "title",
         failure("title", "set_window_title", "invalid type: map, expected a string")},
        {"set_window_title", R"({"title":false})", Kind::Text, "title",
         failure("title", "set_window_title", "invalid type: boolean `false`, expected a string")},
        {"taskbar_autohide", R"({"on":true})", Kind::Flag, "on", "= true"},
        {"taskbar_autohide", R"({"on":false})", Kind::Flag, "on", "= false"},
        {"taskbar_autohide", R"({"on":1})", Kind::Flag, "on",
         failure("on", "taskbar_autohide", "invalid type: integer `1`, expected a boolean")},
        {"taskbar_autohide", R"({"on":0})", Kind::Flag, "on",
         failure("on", "taskbar_autohide", "invalid type: integer `0`, expected a boolean")},
        {"taskbar_autohide", R"({"on":"true"})", Kind::Flag, "on",
         failure("on", "taskbar_autohide", R"(invalid type: string "true", expected a boolean)")},
        {"taskbar_autohide", R"({"on":null})", Kind::Flag, "on",
         failure("on", "taskbar_autohide", "invalid type: null, expected a boolean")},
        {"taskbar_autohide", R"({})", Kind::Flag, "on",
         failure("on", "taskbar_autohide", "command taskbar_autohide missing required key on")},
    });
}

// Port accepts integers from 0 through 65535. 65536, 70000 and -1 fail with "invalid value"
// because the type is right but the range is not. A float, even 47017.0, a string or null fails
// with "invalid type" instead.
TEST(ArgDecoder, PortNumber) {
    run({
        {"open_auth", R"({"port":47017})", Kind::Port, "port", "= 47017"},
        {"open_auth", R"({"port":0})", Kind::Port, "port", "= 0"},
        {"open_auth", R"({"port":65535})", Kind::Port, "port", "= 65535"},
        {"open_auth", R"({"port":65536})", Kind::Port, "port",
         failure("port", "open_auth", "invalid value: integer `65536`, expected u16")},
        {"open_auth", R"({"port":70000})", Kind::Port, "port",
         failure("port", "open_auth", "invalid value: integer `70000`, expected u16")},
        {"open_auth", R"({"port":-1})", Kind::Port, "port",
         failure("port", "open_auth", "invalid value: integer `-1`, expected u16")},
        {"open_auth", R"({"port":47017.5})", Kind::Port, "port",
         failure("port", "open_auth", "invalid type: floating point `47017.5`, expected u16")},
        // A written fraction makes a float even when it is zero.
        {"open_auth", R"({"port":47017.0})", Kind::Port, "port",
         failure("port", "open_auth", "invalid type: floating point `47017.0`, expected u16")},
        {"open_auth", R"({"port":"47017"})", Kind::Port, "port",
         failure("port", "open_auth", R"(invalid type: string "47017", expected u16)")},
        {"open_auth", R"({"port":null})", Kind::Port, "port",
         failure("port", "open_auth", "invalid type: null, expected u16")},
        {"open_auth", R"({"url":"http://x"})", Kind::Port, "port",
         failure("port", "open_auth", "command open_auth missing required key port")},
    });
}

// Absent and null both give none. The full u64 range decodes: 0, and 2^64-1 =
// 18446744073709551615. A negative integer is an invalid value; a fraction or a numeric string is
// an invalid type. 2^64 is named in its shortest float form, 1.8446744073709552e19.
TEST(ArgDecoder, OptionalCount) {
    run({
        {"set_taskbar_progress", R"({})", Kind::OptCount, "progress", "= none"},
        {"set_taskbar_progress", R"({})", Kind::OptText, "state", "= none"},
        {"set_taskbar_progress", R"({"progress":null})", Kind::OptCount, "progress", "= none"},
        {"set_taskbar_progress", R"({"progress":250})", Kind::OptCount, "progress", "= 250"},
        {"set_taskbar_progress", R"({"progress":0})", Kind::OptCount, "progress", "= 0"},
        {"set_taskbar_progress", R"({"progress":18446744073709551615})", Kind::OptCount, "progress",
         "= 18446744073709551615"},
        {"set_taskbar_progress", R"({"progress":12.5})", Kind::OptCount, "progress",
         failure("progress", "set_taskbar_progress", "invalid type: floating point `12.5`, expected u64")},
        {"set_taskbar_progress", R"({"progress":-1})", Kind::OptCount, "progress",
         failure("progress", "set_taskbar_progress", "invalid value: integer `-1`, expected u64")},
        // Beyond 2^64-1 the reader holds a float, so it is a type failure.
        {"set_taskbar_progress", R"({"progress":18446744073709551616})", Kind::OptCount, "progress",
         failure("progress", "set_taskbar_progress",
                 "invalid type: floating point `1.8446744073709552e19`, expected u64")},
        {"set_taskbar_progress", R"({"progress":"50"})", Kind::OptCount, "progress",
         failure("progress", "set_taskbar_progress", R"(invalid type: string "50", expected u64)")},
        {"set_taskbar_progress", R"({"state":3})", Kind::OptText, "state",
         failure("state", "set_taskbar_progress", "invalid type: integer `3`, expected a string")},
    });
}

// For optional text, flag and map, only absence and null give none; any other wrong type still
// fails. A map must be a JSON object whose values are all strings. A non-string value fails with
// that value's own type, and unrelated keys such as "extra" are ignored.
TEST(ArgDecoder, OptionalTextFlagAndMap) {
    run({
        {"set_jump_list", R"({})", Kind::OptText, "title", "= none"},
        {"set_jump_list", R"({"title":null})", Kind::OptText, "title", "= none"},
        {"set_jump_list", R"({"title":"Recent"})", Kind::OptText, "title", "= Recent"},
        {"set_jump_list", R"({"title":false})", Kind::OptText, "title",
         failure("title", "set_jump_list", "invalid type: boolean `false`, expected a string")},
        {"opds_request", R"({"url":"https://x/feed"})", Kind::Text, "url", "= https://x/feed"},
        {"opds_request", R"({"url":"https://x/feed"})", Kind::OptMap, "headers", "= none"},
        {"opds_request", R"({"url":"u","extra":[1,2],"headers":{"B":"2","A":"1"}})", Kind::OptMap, "headers",
         "= {A=1,B=2}"},
        {"opds_request", R"({"headers":{}})", Kind::OptMap, "headers", "= {}"},
        {"opds_request", R"({"headers":{"Accept":"x","X-Count":1}})", Kind::OptMap, "headers",
         failure("headers", "opds_request", "invalid type: integer `1`, expected a string")},
        {"opds_request", R"({"headers":{"A":null}})", Kind::OptMap, "headers",
         failure("headers", "opds_request", "invalid type: null, expected a string")},
        {"opds_request", R"({"headers":"Accept: x"})", Kind::OptMap, "headers",
         failure("headers", "opds_request", R"(invalid type: string "Accept: x", expected a map)")},
        {"opds_request", R"({"headers":[["A","1"]]})", Kind::OptMap, "headers",
         failure("headers", "opds_request", "invalid type: sequence, expected a map")},
        {"opds_request", R"({"insecure":true})", Kind::OptFlag, "insecure", "= true"},
        {"opds_request", R"({"insecure":null})", Kind::OptFlag, "insecure", "= none"},
        {"opds_request", R"({"insecure":"yes"})", Kind::OptFlag, "insecure",
         failure("insecure", "opds_request", R"(invalid type: string "yes", expected a boolean)")},
        {"opds_request", R"({"bodyB64":"AAE="})", Kind::OptText, "bodyB64", "= AAE="},
    });
}

// Keys are neither case-folded nor trimmed: "Root" and "root " do not supply root, and "bodyb64"
// or "body_b64" do not stand in for "bodyB64".
TEST(ArgDecoder, KeysAreExactAndCaseSensitive) {
    run({
        {"folder_list", R"({"Root":"/x"})", Kind::Text, "root",
         failure("root", "folder_list", "command folder_list missing required key root")},
        {"folder_list", R"({"root ":"/x"})", Kind::Text, "root",
         failure("root", "folder_list", "command folder_list missing required key root")},
        {"opds_request", R"({"bodyb64":"AAE=","body_b64":"AAE="})", Kind::OptText, "bodyB64", "= none"},
    });
}

// null, an array, a string, a number and a boolean all have no keys. Required text therefore
// reports the key as missing, while the optional text and map give none without an error.
TEST(ArgDecoder, PayloadThatIsNotAnObjectHasNoKeys) {
    for (const char* payload : {"null", "[]", R"(["/x"])", R"("root")", "5", "true"}) {
        run({
            {"folder_list", payload, Kind::Text, "root",
             failure("root", "folder_list", "command folder_list missing required key root")},
            {"set_jump_list", payload, Kind::OptText, "title", "= none"},
            {"opds_request", payload, Kind::OptMap, "headers", "= none"},
        });
    }
}

// A byte payload fails every kind, required or optional, even when its bytes spell "{}". Here an
// optional key does not quietly become none.
TEST(ArgDecoder, BytesPayloadFailsEveryKeyedKind) {
    const Payload bytes = gantry::Bytes{'{', '}'};
    const ArgDecoder d("folder_list", bytes);
    for (Kind kind :
         {Kind::Text, Kind::Flag, Kind::Port, Kind::OptText, Kind::OptFlag, Kind::OptCount, Kind::OptMap}) {
        EXPECT_EQ(decode(kind, d, "root"),
                  failure("root", "folder_list",
                          "command folder_list expected a value for key root but the IPC call used a bytes "
                          "payload"));
    }
    // An empty byte payload is still a byte payload and fails the same way.
    const Payload empty = gantry::Bytes{};
    EXPECT_EQ(decode(Kind::OptText, ArgDecoder("set_jump_list", empty), "title"),
              failure("title", "set_jump_list",
                      "command set_jump_list expected a value for key title but the IPC call used a bytes "
                      "payload"));
}

// The found value's words: floats in the shortest form that reads back, strings escaped as a
// Rust string's debug form.
TEST(ArgDecoder, FoundValueWords) {
    // Each JSON value is put under key "v" and decoded as a flag. None of them is a boolean, so
    // each message shows how the found value is written.
    struct Words {
        const char* json;
        const char* found;
    };
    const std::vector<Words> words = {
        {"12.5", "floating point `12.5`"},
        {"-0.5", "floating point `-0.5`"},
        {"0.1", "floating point `0.1`"},
        {"100.0", "floating point `100.0`"},
        {"1e2", "floating point `100.0`"},
        {"-0.0", "floating point `-0.0`"},
        {"0.0", "floating point `0.0`"},
        {"1e15", "floating point `1000000000000000.0`"},
        {"1e16", "floating point `1e16`"},
        {"1.5e17", "floating point `1.5e17`"},
        {"1e300", "floating point `1e300`"},
        {"0.0001", "floating point `0.0001`"},
        {"0.000015", "floating point `0.000015`"},
        {"1e-7", "floating point `1e-7`"},
        {"1.25e-10", "floating point `1.25e-10`"},
        {"123.456", "floating point `123.456`"},
        {"2.2250738585072014e-308", "floating point `2.2250738585072014e-308`"},
        {"1.7976931348623157e308", "floating point `1.7976931348623157e308`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {R"("")", R"(string "")"},
        {R"("a\"b\\c")", R"(string "a\"b\\c")"},
        {R"("tab\there\nline\r")", R"(string "tab\there\nline\r")"},
        {R"("\u0000\u0001\u001f\u007f")", R"(string "\0\u{1}\u{1f}\u{7f}")"},
        {R"("it's")", R"(string "it's")"},
        {R"("é ü 中 😀")", R"(string "é ü 中 😀")"},
        {R"("a\u00a0b\u200bc\u2028d\u00ade")", R"(string "a\u{a0}b\u{200b}c\u{2028}d\u{ad}e")"},
        {R"("e\u0301")", R"(string "e\u{301}")"},
        {R"("\ufeff\ue000")", R"(string "\u{feff}\u{e000}")"},
    };
    for (const auto& w : words) {
        SCOPED_TRACE(w.json);
        const Payload payload = Json{{"v", Json::parse(w.json)}};
        EXPECT_EQ(ArgDecoder("c", payload).flag("v").error().message,
                  std::string("invalid args `v` for command `c`: invalid type: ") + w.found +
                      ", expected a boolean");
    }
}

// The key and command are copied verbatim, spaces and case included, into both the prefix and the
// missing-key detail.
TEST(ArgDecoder, KeyAndCommandAppearAsSent) {
    const Payload payload = Json::parse(R"({"k":1})");
    EXPECT_EQ(ArgDecoder("Some Name", payload).text("Missing Key").error().message,
              "invalid args `Missing Key` for command `Some Name`: command Some Name missing required key "
              "Missing Key");
}

}  // namespace
