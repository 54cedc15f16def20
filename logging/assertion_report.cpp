/*
 * Builds the failed-assertion text and sends it through the logger. The fatal path reports the
 * same way, using the caller's source location, then flushes the standard error and standard
 * output targets before ending the process.
 */
#include "logging/assertion_report.h"

#include "logging/logger.h"
#include "platform/process.h"

namespace Zarn::Logging {

std::string AssertionText(std::string_view expression, std::string_view description, std::string_view file,
                          int line, std::string_view function) {
    std::string text = "Assertion failed!\n\n";
    if (!file.empty()) text.append("File: ").append(file).append("\n");
    // A zero line number means none is known, so the line entry is left out.
    if (line != 0) text.append("Line: ").append(std::to_string(line)).append("\n\n");
    if (!function.empty()) text.append("Function: ").append(function).append("\n\n");
    if (!expression.empty()) text.append("Expression: ").append(expression);
    if (!description.empty()) text.append("\n\nDescription: ").append(description);
    return text;
}

void ReportAssertion(std::string_view expression, std::string_view description, std::string_view file,
                     int line, std::string_view function) {
    std::string text = AssertionText(expression, description, file, line, function);
    Log(kLevelError, kGroupDbg, "%s", text.c_str());
}

void ReportFatal(std::string_view code, std::string_view description, std::source_location where) {
    ReportAssertion(code, description, where.file_name(), static_cast<int>(where.line()),
                    where.function_name());
    Logger& logger = Logger::Instance();
    // Ending as abort does skips normal shutdown, so anything still buffered in these targets
    // would otherwise be lost.
    logger.StdErrTarget().Flush();
    logger.StdOutTarget().Flush();
    Platform::AbortProcess();
}

}  // namespace Zarn::Logging
