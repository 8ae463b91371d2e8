// fake-input-keys COMMANDS ANSWERS
// Presses keys on a KWin Wayland session as its keyboard would, through KWin's fake input
// (org_kde_kwin_fake_input, on the compositor of WAYLAND_DISPLAY), so that they pass through
// KWin's own shortcuts (Alt+Tab) before they reach the window that has the keyboard. Reads the
// commands from the file (a FIFO) COMMANDS, a line each, its words apart by tabs, as xdotool's:
// key NAME... presses and lets go of each NAME in turn ("Tab", "shift+Tab", "ctrl+a"); keydown
// NAME and keyup NAME only press or let go (Alt held across a Tab); type TEXT types TEXT on a
// US keyboard; sleep SECONDS waits. Writes "done" to ANSWERS once a line's keys are taken, or
// the reason it could not and ends. One connection serves them all, as one keyboard.
#include "fake-input-client-protocol.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <linux/input-event-codes.h>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#include <wayland-client.h>

namespace {

// keyboard_key came with version 4.
constexpr std::uint32_t KeyboardVersion = 4;

struct Key {
    std::uint32_t code;
    bool shift;
};

struct Session {
    wl_display* display = nullptr;
    org_kde_kwin_fake_input* input = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* session = static_cast<Session*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
        version >= KeyboardVersion && session->input == nullptr) {
        session->input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, KeyboardVersion));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

// The keys of a US keyboard's rows, from the code of each row's first key, unshifted and
// shifted.
bool CharacterKey(char c, Key& key) {
    static const struct {
        std::uint32_t first;
        std::string_view plain;
        std::string_view shifted;
    } rows[] = {{KEY_1, "1234567890-=", "!@#$%^&*()_+"},
                {KEY_Q, "qwertyuiop[]", "QWERTYUIOP{}"},
                {KEY_A, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
                {KEY_BACKSLASH, "\\zxcvbnm,./", "|ZXCVBNM<>?"}};
    if (c == ' ') {
        key = {KEY_SPACE, false};
        return true;
    }
    for (const auto& row : rows) {
        if (const auto at = row.plain.find(c); at != std::string_view::npos) {
            key = {row.first + static_cast<std::uint32_t>(at), false};
            return true;
        }
        if (const auto at = row.shifted.find(c); at != std::string_view::npos) {
            key = {row.first + static_cast<std::uint32_t>(at), true};
            return true;
        }
    }
    return false;
}

bool NamedKey(std::string_view name, Key& key) {
    static const struct {
        std::string_view name;
        std::uint32_t code;
    } names[] = {{"Tab", KEY_TAB},         {"Return", KEY_ENTER},  {"KP_Enter", KEY_KPENTER},
                 {"Escape", KEY_ESC},      {"space", KEY_SPACE},   {"BackSpace", KEY_BACKSPACE},
                 {"shift", KEY_LEFTSHIFT}, {"ctrl", KEY_LEFTCTRL}, {"alt", KEY_LEFTALT},
                 {"super", KEY_LEFTMETA}};
    for (const auto& known : names) {
        if (name == known.name) {
            key = {known.code, false};
            return true;
        }
    }
    return name.size() == 1 && CharacterKey(name[0], key);
}

// A key event, once the compositor has taken it; a pause after, as a hand leaves one, so that
// what the key opens may take the next.
bool Send(Session& session, std::uint32_t code, bool pressed) {
    org_kde_kwin_fake_input_keyboard_key(session.input, code,
                                         pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                 : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (wl_display_roundtrip(session.display) < 0) {
        std::fprintf(stderr, "fake-input-keys: the compositor did not take key %u: %s\n", code,
                     std::strerror(errno));
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    return true;
}

bool Press(Session& session, const std::vector<Key>& chord) {
    for (const Key& key : chord) {
        if ((key.shift && !Send(session, KEY_LEFTSHIFT, true)) || !Send(session, key.code, true)) {
            return false;
        }
    }
    for (auto key = chord.rbegin(); key != chord.rend(); ++key) {
        if (!Send(session, key->code, false) ||
            (key->shift && !Send(session, KEY_LEFTSHIFT, false))) {
            return false;
        }
    }
    return true;
}

// "shift+Tab": the keys of the chord, held in that order.
bool Chord(std::string_view text, std::vector<Key>& chord) {
    chord.clear();
    while (true) {
        const auto plus = text.find('+', 1);
        Key key{};
        if (!NamedKey(text.substr(0, plus), key)) {
            return false;
        }
        chord.push_back(key);
        if (plus == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(plus + 1);
    }
}

bool IsCommand(std::string_view word) {
    return word == "key" || word == "keydown" || word == "keyup" || word == "type" ||
           word == "sleep";
}

// One command and its operands: key takes all up to the next command, the others one.
bool RunCommand(Session& session, std::string_view command,
                const std::vector<std::string_view>& operands) {
    std::vector<Key> chord;
    if (command == "type") {
        for (const char c : operands[0]) {
            Key key{};
            if (!CharacterKey(c, key)) {
                std::fprintf(stderr, "fake-input-keys: no key types '%c'\n", c);
                return false;
            }
            if (!Press(session, {key})) {
                return false;
            }
        }
        return true;
    }
    if (command == "sleep") {
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::strtod(std::string(operands[0]).c_str(), nullptr)));
        return true;
    }
    for (const std::string_view operand : operands) {
        if (!Chord(operand, chord)) {
            std::fprintf(stderr, "fake-input-keys: no key is named '%.*s'\n",
                         static_cast<int>(operand.size()), operand.data());
            return false;
        }
        bool sent = true;
        if (command == "key") {
            sent = Press(session, chord);
        } else {
            for (const Key& key : chord) {
                sent = sent && Send(session, key.code, command == "keydown");
            }
        }
        if (!sent) {
            return false;
        }
    }
    return true;
}

// The commands of a line's words, apart by tabs, or none when they are not commands.
std::vector<std::pair<std::string_view, std::vector<std::string_view>>>
Commands(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;
         line.remove_prefix(tab + 1)) {
        words.push_back(line.substr(0, tab));
    }
    words.push_back(line);
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> commands;
    for (std::size_t i = 0; i < words.size();) {
        const std::string_view command = words[i++];
        std::vector<std::string_view> operands;
        while (i < words.size() &&
               (operands.empty() || (command == "key" && !IsCommand(words[i])))) {
            operands.push_back(words[i++]);
        }
        if (!IsCommand(command) || operands.empty()) {
            return {};
        }
        commands.emplace_back(command, std::move(operands));
    }
    return commands;
}

// Serves the lines of COMMANDS; false once one fails.
bool Serve(Session& session, const char* commandsPath, const char* answersPath) {
    std::ifstream lines(commandsPath);
    if (!lines) {
        std::fprintf(stderr, "fake-input-keys: cannot open '%s': %s\n", commandsPath,
                     std::strerror(errno));
        return false;
    }
    std::ofstream answers(answersPath);
    if (!answers) {
        std::fprintf(stderr, "fake-input-keys: cannot open '%s': %s\n", answersPath,
                     std::strerror(errno));
        return false;
    }
    // The key the compositor's clients lose while they take the new keyboard's keymap.
    if (!Press(session, {{KEY_LEFTSHIFT, false}})) {
        return false;
    }
    for (std::string line; std::getline(lines, line);) {
        const auto commands = Commands(line);
        bool done = !commands.empty();
        if (!done) {
            std::fprintf(stderr, "fake-input-keys: not commands: %s\n", line.c_str());
        }
        for (const auto& [command, operands] : commands) {
            done = done && RunCommand(session, command, operands);
        }
        answers << (done ? "done" : "fake-input-keys: failed, see its log") << std::endl;
        if (!done || !answers) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s COMMANDS ANSWERS\n", argv[0]);
        return 2;
    }
    Session session;
    session.display = wl_display_connect(nullptr);
    if (session.display == nullptr) {
        std::fprintf(stderr, "fake-input-keys: cannot connect to the Wayland display: %s\n",
                     std::strerror(errno));
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(session.display);
    wl_registry_add_listener(registry, &RegistryListener, &session);
    int rc = 1;
    if (wl_display_roundtrip(session.display) < 0) {
        std::fprintf(stderr, "fake-input-keys: no answer from the compositor: %s\n",
                     std::strerror(errno));
    } else if (session.input == nullptr) {
        std::fprintf(stderr, "fake-input-keys: the compositor offers no %s of version %u\n",
                     org_kde_kwin_fake_input_interface.name, KeyboardVersion);
    } else {
        org_kde_kwin_fake_input_authenticate(session.input, "Kalvoro tests",
                                             "types what a user types");
        rc = Serve(session, argv[1], argv[2]) ? 0 : 1;
        org_kde_kwin_fake_input_destroy(session.input);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(session.display);
    return rc;
}
