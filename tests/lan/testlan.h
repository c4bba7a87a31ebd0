// What tests/lan/testlan.sh tells the command it runs, and the guard that keeps sweeps inside it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "discovery/interfaces.h"

namespace lumo::testing {

struct TestLan {
    std::string prefix;
    std::vector<std::string> echoHosts;
    std::string silentHost;
    std::map<std::string, std::string> macOf;        // ip → MAC
    std::map<std::string, std::string> namespaceOf;  // ip → the host's network namespace
    std::string gateway;                             // the scanner's default route's, on eth0
    // With LUMO_TESTLAN_SECOND=1: the scanner's second network and its one host.
    std::string secondPrefix;
    std::string secondHostIp, secondHostMac, secondHostNamespace;

    // Empty when this process runs inside the test LAN's scanner namespace and nowhere else:
    // the script said so, and every interface other than loopback is on the LAN's prefix.
    std::string whyNotInside() const {
        const char* flag = std::getenv("LUMO_TESTLAN");
        if (!flag || std::string(flag) != "1" || prefix.empty()) {
            return "not started by tests/lan/testlan.sh";
        }
        const Interfaces interfaces = getAllInterfaces();
        if (interfaces.names.empty()) {
            return "no interface";
        }
        for (const auto& [label, subnet] : interfaces.nameToSubnet) {
            if (subnet != prefix && (secondPrefix.empty() || subnet != secondPrefix)) {
                return "interface " + label + " is not on the test LAN";
            }
        }
        return {};
    }
};

// Writes a sysctl for the scope, then the value before: inside the scanner's namespace, a net
// sysctl touches that namespace alone.
class ScopedSysctl {
public:
    ScopedSysctl(std::string path, const std::string& value) : m_path(std::move(path)) {
        std::getline(std::ifstream(m_path), m_previous);
        std::ofstream(m_path) << value;
    }
    ~ScopedSysctl() { std::ofstream(m_path) << m_previous; }

private:
    std::string m_path;
    std::string m_previous;
};

inline std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

inline TestLan testLanFromEnvironment() {
    TestLan lan;
    const char* prefix = std::getenv("LUMO_TESTLAN_PREFIX");
    lan.prefix = prefix ? prefix : "";
    lan.echoHosts = words(std::getenv("LUMO_TESTLAN_ECHO"));
    const auto silent = words(std::getenv("LUMO_TESTLAN_SILENT"));
    lan.silentHost = silent.empty() ? "" : silent.front();
    for (const std::string& pair : words(std::getenv("LUMO_TESTLAN_MACS"))) {
        const auto eq = pair.find('=');
        lan.macOf[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    for (const std::string& pair : words(std::getenv("LUMO_TESTLAN_NETNS"))) {
        const auto eq = pair.find('=');
        lan.namespaceOf[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    const char* gateway = std::getenv("LUMO_TESTLAN_GATEWAY");
    lan.gateway = gateway ? gateway : "";
    const char* secondPrefix = std::getenv("LUMO_TESTLAN_SECOND_PREFIX");
    lan.secondPrefix = secondPrefix ? secondPrefix : "";
    if (const auto host = words(std::getenv("LUMO_TESTLAN_SECOND_HOST")); !host.empty()) {
        std::istringstream fields(host.front());
        std::getline(fields, lan.secondHostIp, '=');
        std::getline(fields, lan.secondHostMac, '=');
        std::getline(fields, lan.secondHostNamespace);
    }
    return lan;
}

}  // namespace lumo::testing
