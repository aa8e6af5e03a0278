// Answers transcriptions from a script file named by NURAVO_FAKE_ENGINE_SCRIPT,
// one line per transcription, consumed from the top:
//   text <transcript>    a successful reply
//   raw <reply>          the reply exactly as written
//   null                 a null reply
//   slow                 blocks until a cancel request, then a message reply
//   delay <ms> <text>    a successful reply after ms milliseconds
// No line left: an empty transcript. Every request is appended to the file
// named by NURAVO_FAKE_ENGINE_LOG with the size of the audio file it names.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
std::atomic<bool> g_cancel{false};
std::atomic<int> g_inFlight{0};
std::mutex g_fileLock;

char *dup(const std::string &s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

std::string popLine() {
    std::lock_guard lock(g_fileLock);
    const char *path = std::getenv("NURAVO_FAKE_ENGINE_SCRIPT");
    if (!path)
        return {};
    std::ifstream in(path);
    std::string first, line;
    std::stringstream rest;
    bool have = false;
    while (std::getline(in, line)) {
        if (!have) {
            first = line;
            have = true;
        } else {
            rest << line << '\n';
        }
    }
    in.close();
    std::ofstream out(path, std::ios::trunc);
    out << rest.str();
    return first;
}

void logRequest(const std::string &request, const nlohmann::json &j) {
    std::lock_guard lock(g_fileLock);
    const char *path = std::getenv("NURAVO_FAKE_ENGINE_LOG");
    if (!path)
        return;
    long long bytes = -1;
    if (j.is_object() && j.contains("audio") && j["audio"].is_string()) {
        struct stat st {};
        if (stat(j["audio"].get<std::string>().c_str(), &st) == 0)
            bytes = static_cast<long long>(st.st_size);
    }
    std::ofstream out(path, std::ios::app);
    out << request << '\t' << bytes << '\n';
}

std::string textReply(const std::string &text) {
    nlohmann::ordered_json r;
    r["@type"] = "transcribed";
    r["text"] = text;
    return r.dump();
}
} // namespace

FAKE_EXPORT char *request(char *body) {
    const std::string text = body ? body : "";
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    logRequest(text, j);
    const std::string type = j.is_object() && j.contains("@type") ? j["@type"].get<std::string>() : "";
    if (type == "cancelTranscribe") {
        g_cancel = true;
        return dup(R"({"@type":"cancelled"})");
    }
    if (type == "freeModel")
        return dup(R"({"@type":"freed"})");
    g_cancel = false;
    // A transcription that starts while another runs says so in its text.
    struct InFlight {
        bool overlap = ++g_inFlight > 1;
        ~InFlight() { --g_inFlight; }
    } guard;
    const std::string line = popLine();
    if (line == "null")
        return nullptr;
    if (line == "slow") {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!g_cancel && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return dup(R"({"@type":"error","message":"cancelled"})");
    }
    if (line.rfind("raw ", 0) == 0)
        return dup(line.substr(4));
    if (line.rfind("delay ", 0) == 0) {
        const auto space = line.find(' ', 6);
        const int ms = std::atoi(line.substr(6, space - 6).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return dup(textReply((guard.overlap ? "OVERLAP " : "") +
                             (space == std::string::npos ? std::string() : line.substr(space + 1))));
    }
    if (line.rfind("text ", 0) == 0)
        return dup(textReply(line.substr(5)));
    return dup(textReply(""));
}

FAKE_EXPORT void freeResult(char *reply) {
    std::free(reply);
}
