/*
 * Reads a scenario from a file or the built-in default, decodes it as JSON or YAML, and runs
 * CheckScenario on the result before returning it. Failures become one message that names each
 * problem's place. A decode failure or a single problem gives one line. Several problems give a
 * headline and one indented line each. A result that is returned without failing holds the decoded
 * scenario, ready for ScenarioPlayer.
 */
#include "tools/mox_host/scenario/scenario_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "encodings/json_reader.h"
#include "encodings/yaml_decoder.h"
#include "tools/mox_host/scenario/default_scenario.h"
#include "tools/mox_host/scenario/scenario_check.h"

namespace Zarn::MoxHost {

namespace {

// Gives "name:line:column" when the position is known, e.g. "a.yaml:3:7", and the bare name
// otherwise.
std::string Place(const std::string& name, Encodings::SourcePosition at) {
    if (!at.Known()) return name;
    return name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

}  // namespace

Binding::BindingResult ReadScenario(const std::string& path) {
    const std::string name = path.empty() ? std::string("the built-in scenario") : path;
    std::string text;
    if (path.empty()) {
        text = kDefaultScenario;
    } else {
        std::error_code failed;
        if (std::filesystem::is_directory(path, failed))
            return Binding::BindingResult::MakeFailure(path + " is a folder; give one scenario file in it");
        std::ifstream file(path, std::ios::binary);
        if (!file) return Binding::BindingResult::MakeFailure("cannot open " + path);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) return Binding::BindingResult::MakeFailure("cannot read " + path);
    }
    // The suffix test is case-sensitive, so "a.JSON" is decoded as YAML; the built-in scenario
    // (empty path) is always YAML.
    const bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
    Encodings::SourceMap map;
    Binding::BindingResult read = json ? Encodings::ReadJson(text, &map) : Encodings::DecodeYaml(text, &map);
    if (read.Failed()) {
        // The source map's reason is more specific than the result's message when the decoder set
        // one.
        const std::string reason =
            map.FailureReason().empty() ? std::string(read.Message()) : map.FailureReason();
        read.Fail(Place(name, map.FailureAt()) + ": " + reason);
        return read;
    }
    const std::vector<ScenarioProblem> problems = CheckScenario(read.Value(), map);
    if (problems.empty()) return read;
    // A single problem fits on one line, with no headline.
    if (problems.size() == 1) {
        read.Fail(Place(name, problems.front().at) + ": " + problems.front().text);
        return read;
    }
    std::string message = name + " is no scenario to play: " + std::to_string(problems.size()) +
                          " problems, nothing was played";
    for (const ScenarioProblem& problem : problems)
        message += "\n  " + Place(name, problem.at) + ": " + problem.text;
    read.Fail(message);
    return read;
}

}  // namespace Zarn::MoxHost
