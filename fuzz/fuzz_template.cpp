// The template engine with arbitrary lines and values. The input is a script, one command
// per line ('\n' ends a command; in values the byte 0x01 stands for a line feed):
//
//   i<g><line>     insert <line> into the group named by the character <g> (any byte)
//   s<x><value>    setParam of the key whose letter is <x> (fixed or extendible letter;
//                  any other byte picks a key by its value)
//   r<x><value>    setRawParam
//   n<x><k><digits>  setParam with a number, in kilobytes when <k> is 'K'
//   c<x>           clearParam
//   e<0|1>         HTML escaping off / on
//   u<0|1>         UTF-8 output off / on
//   w<g>           write a group: H header, L list, O optional lines, T trailer
//   R<line>        writeRow of <line>
//
// Any other line is ignored; at the end every group is written once more. With escaping on,
// a value set through setParam must never carry markup into the output. Writes stop after
// kMaxWrites, so that the time an input takes follows its size rather than the product of a
// long line, a long value and many writes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "TFuzzInput.h"
#include "output/TFormattedOutput.h"

namespace {

using Keys = TFormattedOutput::Keys;

constexpr int kMaxWrites = 64;

Keys keyOf(char letter) {
    const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
    size_t at = TFormattedOutput::kFixedLetters.find(upper);
    if (at == std::string_view::npos) at = TFormattedOutput::kExtendibleLetters.find(upper);
    if (at == std::string_view::npos) at = static_cast<unsigned char>(letter);
    return static_cast<Keys>(at % TFormattedOutput::kKeyCount);
}

std::string valueOf(std::string_view text) {
    std::string value(text);
    for (char& c : value) {
        if (c == '\x01') c = '\n';
    }
    return value;
}

void checkEscaped(const TFormattedOutput& format, Keys key) {
    const ParamEntry* param = format.getParam(key);
    if (param == nullptr) return;
    std::string shown;
    param->appendParam(shown, 0, false, true, false);
    KAP_FUZZ_CHECK(shown.find_first_of("<>\"'") == std::string::npos);
}

void writeGroup(TFormattedOutput& format, std::ostringstream& out, char group, int& writes) {
    if (++writes > kMaxWrites) return;
    if (out.tellp() > (1 << 20)) out.str(std::string());
    switch (group) {
        case 'H':
            format.writeTop(out);
            break;
        case 'L':
            format.writeLine(out, false);
            break;
        case 'O':
            format.writeLine(out, true);
            break;
        case 'T':
            format.writeTail(out);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    TFormattedOutput format;
    std::ostringstream out;
    int writes = 0;
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        const std::string_view command = script.substr(start, end - start);
        start = end + 1;
        if (command.empty()) continue;
        const char op = command[0];
        const char arg = command.size() > 1 ? command[1] : '\0';
        const std::string_view rest = command.size() > 2 ? command.substr(2) : std::string_view();
        switch (op) {
            case 'i':
                format.insert(arg, std::string(rest));
                break;
            case 's':
                format.setParam(keyOf(arg), valueOf(rest));
                if (format.htmlEscaping()) checkEscaped(format, keyOf(arg));
                break;
            case 'r':
                format.setRawParam(keyOf(arg), valueOf(rest));
                break;
            case 'n': {
                uint64_t value = 0;
                const bool inK = !rest.empty() && rest[0] == 'K';
                for (const char c : rest.substr(inK ? 1 : 0)) {
                    if (c < '0' || c > '9') break;
                    value = value * 10 + static_cast<uint64_t>(c - '0');
                }
                format.setParam(keyOf(arg), value, inK);
                break;
            }
            case 'c':
                format.clearParam(keyOf(arg));
                break;
            case 'e':
                format.setHtmlEscaping(arg == '1');
                break;
            case 'u':
                format.setUtf8Output(arg == '1');
                break;
            case 'w':
                writeGroup(format, out, arg, writes);
                break;
            case 'R':
                if (++writes <= kMaxWrites) format.writeRow(out, command.substr(1));
                break;
            default:
                break;
        }
    }
    writes = 0;
    for (const char group : {'H', 'L', 'O', 'T'}) writeGroup(format, out, group, writes);
    KAP_FUZZ_CHECK(out.good());
    return 0;
}
