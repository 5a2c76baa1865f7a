#include "WindowArguments.h"

#include <sys/stat.h>

#include <array>
#include <string_view>

namespace {

constexpr std::string_view kResetSettings = "--reset-settings";

// Qt's options for every program with windows, as QGuiApplication and
// QApplication read them, and whether each takes a value.
struct QtOption {
    std::string_view name;
    bool takesValue;
};
constexpr std::array<QtOption, 13> kQtOptions{{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowtitle", true},
    {"qwindowicon", true},
    {"style", true},
    {"stylesheet", true},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"reverse", false},
}};

// The option's name without its one or two dashes and any "=value";
// empty for what is not an option.
std::string_view OptionName(std::string_view argument, bool& hasValue) {
    if (argument.size() < 2 || argument[0] != '-') {
        return {};
    }
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    const std::size_t equals = argument.find('=');
    hasValue = equals != std::string_view::npos;
    return argument.substr(0, equals);
}

const QtOption* QtOptionOf(std::string_view argument, bool& hasValue) {
    const std::string_view name = OptionName(argument, hasValue);
    for (const QtOption& option : kQtOptions) {
        if (option.name == name && (option.takesValue || !hasValue)) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

bool IsPictureName(const char* argument) {
    struct stat status {};
    return argument[0] != '-' && stat(argument, &status) == 0;
}

bool StartsWindow(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == kResetSettings || IsPictureName(argv[i])) {
            continue;
        }
        bool hasValue = false;
        const QtOption* option = QtOptionOf(argv[i], hasValue);
        if (option == nullptr) {
            return false;
        }
        if (option->takesValue && !hasValue && ++i >= argc) {
            return false;  // its value is missing: the command line says so
        }
    }
    return true;
}

bool AsksToResetSettings(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == kResetSettings) {
            return true;
        }
    }
    return false;
}
