#pragma once
// SourceWatcher: notices edits of the .lua files below a folder while the frames run.
//
//   Client::SourceWatcher watcher(folder, [] { ... rebuild and reload ... });
//   ... frames ...                        // scans on the Update stage every POLL_SECONDS
//   watcher.Poll();                       // or one scan now (tests); true when something changed
//
// A scan lists every .lua file with its size and modification time; a file added, removed
// or changed in either since the last scan is a change, and onChange runs once per scan that
// saw one (an editor that writes in steps may give two scans; the reload skips what did not
// change). Polling keeps it portable and costs a directory walk of the sources (a few dozen
// files) 20 times a second. Main thread.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace Client {

class SourceWatcher {
public:
    static constexpr double POLL_SECONDS = 0.05;

    SourceWatcher(std::string folder, std::function<void()> onChange);
    ~SourceWatcher();
    SourceWatcher(const SourceWatcher&) = delete;
    SourceWatcher& operator=(const SourceWatcher&) = delete;

    bool Poll();

private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        bool operator==(const Stamp&) const = default;
    };
    std::map<std::string, Stamp> Scan() const;

    std::string m_folder;
    std::function<void()> m_onChange;
    std::map<std::string, Stamp> m_last;
    double m_nextScan = 0;
    int m_hook = 0;
};

}  // namespace Client
