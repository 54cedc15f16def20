// mox-host-load: a bounded load on a running `mox-host serve`, on loopback only. It reads the
// server's lockfile, sends a warm-up, reads the plugin's allocation counters, sends the requests
// from several concurrent keep-alive clients, reads the counters again and prints the figures.
// Exit status: 0 every request answered 200 and the plugin holds no more memory than before;
// 1 otherwise; 2 bad usage or no server.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encodings/json_reader.h"
#include "tools/mox_host/http/http_client.h"

namespace {

using Zarn::MoxHost::Http::Client;
using Zarn::MoxHost::Http::ClientResponse;
using Zarn::MoxHost::Http::Fields;

// Passed to every Send: the warm-up's, both counter reads' and the load's.
constexpr auto kDeadline = std::chrono::seconds(30);

// One reading of GET /host/v1/memory; main compares the reading taken before the load with the one
// taken after.
struct Counters {
    std::uint64_t bytesInUse = 0;
    std::uint64_t liveAllocations = 0;
};

// Reads KEY=VALUE lines and splits each at its first '=', so a value may hold '='. A trailing
// carriage return is cut, so CRLF files read the same. Lines without '=' are skipped, a repeated
// key keeps its last value, and a missing file gives an empty map, which main reports as no
// server.
std::map<std::string, std::string> ReadLockfile(const std::string& path) {
    std::map<std::string, std::string> fields;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// False when the request gets no answer, the status is not 200 or the body is not JSON; counters
// are then left as they were.
bool ReadCounters(Client& client, const Fields& credentials, Counters& counters) {
    std::string error;
    const auto response = client.Send("GET", "/host/v1/memory", credentials, {}, kDeadline, error);
    if (!response || response->status != 200) return false;
    const Zarn::Binding::BindingResult value = Zarn::Encodings::ReadJson(response->body);
    if (value.Failed()) return false;
    counters.bytesInUse = value.Value().Field("bytesInUse").AsUnsigned();
    counters.liveAllocations = value.Value().Field("liveAllocations").AsUnsigned();
    return true;
}

// Why requests failed: each status, or each error of a request that got no answer, and how often.
class Failures {
public:
    // The per-reason count and the total both change under the lock, so concurrent clients lose no
    // increment.
    void Add(const std::string& reason) {
        std::lock_guard lock(mutex_);
        ++counts_[reason];
        ++total_;
    }
    // total_ is atomic and is read without the lock; Text reads the map unlocked, so main calls it
    // only after every client thread has joined.
    std::size_t Total() const { return total_; }
    std::string Text() const {
        std::string text;
        for (const auto& [reason, count] : counts_)
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
        return text;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::size_t> counts_;
    std::atomic<std::size_t> total_{0};
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Sends a bounded load to a running mox-host serve and checks the plugin's memory.",
                 "mox-host-load"};
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("mox-host-load ") + MOX_PROJECT_VERSION,
                         "Print the version and exit");
    std::string lockfile = "mox-host.lock";
    std::size_t requests = 20000;
    std::size_t clients = 8;
    std::size_t warmup = 200;
    std::string path = "/mox-end-of-game/v1/eog-stats-block";
    app.add_option("--lockfile", lockfile, "The server's lockfile")->capture_default_str();
    app.add_option("--requests", requests, "Requests in all")->capture_default_str();
    app.add_option("--clients", clients, "Concurrent clients")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    app.add_option("--warmup", warmup, "Requests sent before the counters are read")->capture_default_str();
    app.add_option("--path", path, "What each request GETs")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    std::map<std::string, std::string> lock = ReadLockfile(lockfile);
    const std::string url = lock["url"];
    const std::size_t scheme = url.find("//");
    const std::size_t colon = url.rfind(':');
    // A missing url, a url without "//" or ':', or an empty secret all mean there is no server to
    // load.
    if (scheme == std::string::npos || colon == std::string::npos || lock["secret"].empty()) {
        std::cerr << "mox-host-load: no server in " << lockfile << "\n";
        return 2;
    }
    std::string host = url.substr(scheme + 2, colon - scheme - 2);
    // The brackets of an IPv6 literal go before the loopback test, so "[::1]" is tested as "::1".
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    if (!Zarn::MoxHost::Http::IsLoopbackAddress(host)) {
        std::cerr << "mox-host-load: loads loopback servers only, not " << host << "\n";
        return 2;
    }
    // The port comes from its own lockfile field, not from the url; atoi gives 0 for a missing or
    // non-numeric field.
    const auto port = static_cast<std::uint16_t>(std::atoi(lock["port"].c_str()));
    const Fields credentials = {{"Authorization", "Bearer " + lock["secret"]}};

    // This client sends the warm-up and both counter reads, apart from the load's clients; warm-up
    // answers are not checked.
    Client control(host, port);
    std::string error;
    for (std::size_t i = 0; i < warmup; ++i) control.Send("GET", path, credentials, {}, kDeadline, error);
    Counters before;
    if (!ReadCounters(control, credentials, before)) {
        std::cerr << "mox-host-load: cannot read the plugin's counters\n";
        return 2;
    }

    // next hands out request numbers: each fetch_add claims one, and a client stops at its first
    // claim that reaches requests, so exactly requests are sent in all, however the clients share
    // them.
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytes{0};
    Failures failures;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (std::size_t c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            // Each thread opens its own client, so no connection is shared between threads.
            Client client(host, port);
            std::string why;
            while (next.fetch_add(1) < requests) {
                const std::optional<ClientResponse> response =
                    client.Send("GET", path, credentials, {}, kDeadline, why);
                if (!response) {
                    failures.Add("without an answer (" + why + ")");
                } else if (response->status != 200) {
                    failures.Add("answered " + std::to_string(response->status));
                } else {
                    // Only bodies of 200 answers add to the megabytes printed.
                    bytes += response->body.size();
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The time covers the load's threads only, not the warm-up or the counter reads.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Counters after;
    if (!ReadCounters(control, credentials, after)) {
        std::cerr << "mox-host-load: cannot read the plugin's counters\n";
        return 2;
    }
    // The three %s print the failure reasons in parentheses only when some request failed, as in
    // "2 failed (2 answered 503)".
    std::printf(
        "GET %s: %zu requests from %zu clients in %.2f s, %.0f requests/s, %zu failed%s%s%s, %.1f MB "
        "answered\n",
        path.c_str(), requests, clients, seconds, static_cast<double>(requests) / seconds, failures.Total(),
        failures.Total() != 0 ? " (" : "", failures.Text().c_str(), failures.Total() != 0 ? ")" : "",
        static_cast<double>(bytes.load()) / 1e6);
    std::printf(
        "plugin memory in use: %llu bytes in %llu allocations before, %llu bytes in %llu allocations after\n",
        static_cast<unsigned long long>(before.bytesInUse),
        static_cast<unsigned long long>(before.liveAllocations),
        static_cast<unsigned long long>(after.bytesInUse),
        static_cast<unsigned long long>(after.liveAllocations));
    // A rise in either figure counts as growth; a fall in either does not fail the run.
    const bool grew = after.bytesInUse > before.bytesInUse || after.liveAllocations > before.liveAllocations;
    if (grew) std::printf("the plugin's memory grew\n");
    return failures.Total() == 0 && !grew ? 0 : 1;
}
