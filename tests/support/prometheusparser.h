// A Prometheus text exposition as Prometheus' own client library reads it (Debian's
// python3-prometheus-client, run with /usr/bin/python3): the format's reference, not ours.
#pragma once

#include <sys/wait.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/tempdir.h"

namespace lumo::testing {

struct ParsedSample {
    std::string family;
    std::string type;
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
    bool timestamped = false;
};

struct ParsedExposition {
    std::vector<ParsedSample> samples;
    std::string error;  // what the parser said when it refused the text
};

inline ParsedExposition parsedByPrometheusClient(const TempDir& dir, const std::string& text) {
    const std::string file = dir.file("exposition.txt");
    writeFile(file, text);
    const std::string command =
        "/usr/bin/python3 -c 'import json, sys\n"
        "from prometheus_client.parser import text_string_to_metric_families as parse\n"
        "for f in parse(open(sys.argv[1], encoding=\"utf-8\").read()):\n"
        "    for s in f.samples:\n"
        "        print(json.dumps({\"family\": f.name, \"type\": f.type, \"name\": s.name, \"labels\": "
        "s.labels,\n"
        "                          \"value\": s.value, \"timestamped\": s.timestamp is not None}))\n"
        "' '" +
        file + "' 2>&1";
    ParsedExposition parsed;
    std::string said;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        parsed.error = "popen failed";
        return parsed;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        said.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        parsed.error = said.empty() ? "the parser failed" : said;
        return parsed;
    }
    for (std::size_t start = 0, end; (end = said.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto line = nlohmann::json::parse(said.substr(start, end - start));
        parsed.samples.push_back({line.at("family"), line.at("type"), line.at("name"),
                                  line.at("labels").get<std::map<std::string, std::string>>(),
                                  line.at("value"), line.at("timestamped")});
    }
    return parsed;
}

}  // namespace lumo::testing
