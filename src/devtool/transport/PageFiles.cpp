#include "devtool/transport/PageFiles.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace QOV::DevTool::PageFiles {

const char* MimeType(const std::string& ext) {
    static const std::map<std::string, const char*> types = {{".html", "text/html; charset=utf-8"},
                                                             {".js", "text/javascript; charset=utf-8"},
                                                             {".mjs", "text/javascript; charset=utf-8"},
                                                             {".css", "text/css; charset=utf-8"},
                                                             {".map", "application/json"},
                                                             {".svg", "image/svg+xml"},
                                                             {".png", "image/png"},
                                                             {".ico", "image/x-icon"},
                                                             {".woff", "font/woff"},
                                                             {".woff2", "font/woff2"},
                                                             {".ttf", "font/ttf"},
                                                             {".eot", "application/vnd.ms-fontobject"},
                                                             {".otf", "font/otf"}};
    auto it = types.find(ext);
    return it == types.end() ? nullptr : it->second;
}

std::optional<std::filesystem::path> MapPagePath(const std::filesystem::path& root, const std::string& path) {
    if (path == "/" || path == "/index.html") return root / "index.html";
    if (path.empty() || path[0] != '/') return std::nullopt;
    std::vector<std::string> segments;
    std::string_view rest(path);
    rest.remove_prefix(1);
    while (true) {
        size_t slash = rest.find('/');
        std::string seg(rest.substr(0, slash));
        if (seg.empty() || seg[0] == '.') return std::nullopt;
        for (char c : seg)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
                return std::nullopt;
        segments.push_back(seg);
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    std::filesystem::path out;
    size_t first = 0;
    if (segments.size() >= 3 && segments[0] == "vendor" && segments[1] == "bootstrap") {
        out = root / "node_modules" / "bootstrap" / "dist";
        first = 2;
    } else if (segments.size() >= 3 && segments[0] == "vendor" && segments[1] == "font-awesome") {
        out = root / "node_modules" / "font-awesome";
        first = 2;
    } else if (segments[0] == "node_modules" || segments[0] == "vendor") {
        return std::nullopt;
    } else {
        out = root;
    }
    for (size_t i = first; i < segments.size(); ++i)
        out /= segments[i];
    if (!MimeType(out.extension().string())) return std::nullopt;
    return out;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > (16u << 20)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

}  // namespace QOV::DevTool::PageFiles
