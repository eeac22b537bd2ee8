#pragma once
// LogEcho: engine log records of a chosen severity on stderr, one line each, naming the
// script file and line they come from.
//
//   Client::LogEcho echo(Client::LogEcho::Level::Errors);   // the client's default
//
// Levels: Off (--quiet, or --log, which puts the whole log on the console already), Errors
// (errors, asserts, exceptions) and Warnings (those and warnings; --dev). A line is
// "qov_client: error: <first line of the message>", followed by " (at Hotfix/Lobby.lua:12)"
// when the first line names no script location but the rest of the message or its stack
// trace does (the first "<path>.lua:<line>" found). Listens on every thread (the records of
// socket and download workers too); stderr writes are whole lines.
#include <optional>
#include <string>

#include "engine/Log.h"

namespace Client {

class LogEcho {
public:
    enum class Level { Off, Errors, Warnings };

    explicit LogEcho(Level level);
    ~LogEcho();
    LogEcho(const LogEcho&) = delete;
    LogEcho& operator=(const LogEcho&) = delete;

    // The line for a record, or none when the level leaves it out.
    static std::optional<std::string> Format(Level level, Engine::LogType type, const std::string& condition,
                                             const std::string& stackTrace);

private:
    int m_listener = 0;
};

}  // namespace Client
