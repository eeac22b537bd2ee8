#pragma once
// Small readers of HTTP request parts for the developer tool's server: the request target
// (path and query, percent-decoded), one cookie's value, and whether a browser's Origin is the
// page's own. Pure functions; any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace QOV::DevTool::HttpRequest {

// A request target: its decoded path and query parameters (the first of a repeated name).
struct Target {
    std::string path;
    std::map<std::string, std::string> query;
};

// "%41+b" -> "A b"; a malformed escape is kept as written.
std::string PercentDecode(std::string_view s);
Target ParseTarget(std::string_view target);
// The value of cookie name in a Cookie header, or none.
std::optional<std::string> CookieValue(std::string_view header, std::string_view name);
// The page's own origin is "http://" + the Host it was asked for (the browser fills both in
// from the same address), where that host is an address or "localhost": a name that some other
// site could point at this machine (DNS rebinding) is not the page's. Compared without case.
bool OriginAllowed(const std::string& origin, const std::string& host);

}  // namespace QOV::DevTool::HttpRequest
