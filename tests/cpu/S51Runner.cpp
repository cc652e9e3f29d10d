/*
 * Runs a program image in the external s51 simulator and reads the resulting machine state back
 * from its text output. The image goes out as Intel HEX beside a command script, both in a scratch
 * folder; the shell feeds them to s51 and its output is captured in a third file. The script
 * prints marker numbers between the dumps, and the parser follows those to tell the sections
 * apart. A failure returns false with a message, and the state may then be partly filled.
 */
#include "S51Runner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// Lines the simulator prints for "expression <n>", used to split its output.
constexpr int markInternalRam = 51001;
// The four marks must stay consecutive and in dump order: parseOutput tests them as a range and
// subtracts the first to index its hex texts.
constexpr int markSfr = 51002;
constexpr int markXdata = 51003;
constexpr int markState = 51004;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Leaves value untouched when fewer than two characters remain or either is no hex digit.
bool hexByte(const std::string& text, size_t at, uint8_t& value)
{
    if (at + 2 > text.size())
        return false;
    const int high = hexDigit(text[at]), low = hexDigit(text[at + 1]);
    if (high < 0 || low < 0)
        return false;
    value = (uint8_t)(high * 16 + low);
    return true;
}

// A scratch folder for one run, removed when the run ends.
struct ScratchFolder
{
    std::filesystem::path path;

    ScratchFolder()
    {
        // mkdtemp replaces the X's in place, so it needs a writable string; on failure path stays
        // empty, which run checks.
        std::string pattern = (std::filesystem::temp_directory_path() / "s51-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~ScratchFolder()
    {
        // The error_code overload reports a failed removal instead of throwing it out of the
        // destructor.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

bool writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string commandsFor(uint64_t instructions)
{
    std::ostringstream c;
    // Both memories start at zero, as FlatBus's external memory does; leftover contents would show
    // up as differences.
    c << "fill iram_chip 0 0xff 0\n"
      << "fill xram_chip 0 0xffff 0\n";
    if (instructions > 0)
        c << "step " << instructions << "\n";
    // The /i dumps come as Intel HEX for fromIntelHex, and their ranges must match the sizes
    // parseOutput insists on: 256, 128 and 65536 bytes.
    c << "expression " << markInternalRam << "\n"
      << "dump /i iram_chip 0 0xff\n"
      << "expression " << markSfr << "\n"
      << "dump /i sfr_chip 0 0x7f\n"
      << "expression " << markXdata << "\n"
      << "dump /i xram_chip 0 0xffff\n"
      << "expression " << markState << "\n"
      << "state\n"
      << "quit\n";
    return c.str();
}

// The number that follows `key` on `line`, in the base the text gives (0x for hex).
bool numberAfter(const std::string& line, const std::string& key, double& value)
{
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return false;
    const char* start = line.c_str() + at + key.size();
    char* end = nullptr;
    // " 0x0012" gives 18: the base-16 parse starts after the prefix. A double holds whole numbers
    // exactly up to 2^53.
    value = std::strncmp(start, " 0x", 3) == 0 ? (double)std::strtoull(start + 3, &end, 16)
                                               : std::strtod(start, &end);
    return end != start;
}

bool parseOutput(const std::string& output, S51State& state, std::string& error)
{
    std::istringstream lines(output);
    std::string line;
    int section = 0;
    std::string hexText[3];
    bool havePc = false, haveCycles = false, haveInstructions = false;
    while (std::getline(lines, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // atoi accepts trailing text, so the comparison makes sure the line is the mark and
        // nothing else.
        const int mark = std::atoi(line.c_str());
        if (mark >= markInternalRam && mark <= markState && line == std::to_string(mark))
        {
            section = mark;
            continue;
        }
        double v = 0;
        if (numberAfter(line, "Host usage:", v))
            state.hostSeconds = v;
        // Only HEX records are kept, so other text between the marks does no harm. Mark 51003
        // selects hexText[2].
        if (section >= markInternalRam && section <= markXdata && !line.empty() && line[0] == ':')
            hexText[section - markInternalRam] += line + "\n";
        if (section != markState)
            continue;
        if (numberAfter(line, "PC=", v))
        {
            state.pc = (uint16_t)v;
            havePc = true;
        }
        if (numberAfter(line, "Inst=", v))
        {
            state.instructions = (uint64_t)v;
            haveInstructions = true;
        }
        const size_t clocks = line.find(" clks)");
        if (line.find("since last reset=") != std::string::npos && clocks != std::string::npos)
        {
            // The count sits between the last parenthesis before " clks)" and that text. Twelve
            // clocks make one machine cycle, so "(24 clks)" gives 2.
            const size_t open = line.rfind('(', clocks);
            state.cycles = std::strtoull(line.c_str() + open + 1, nullptr, 10) / 12;
            haveCycles = true;
        }
    }

    std::vector<uint8_t> iram, sfr;
    // fromIntelHex only ever grows its image, so old contents would let a short dump pass the size
    // check.
    state.xdata.clear();
    // The exact sizes reject a truncated dump and keep the copies below within the state's arrays.
    if (!fromIntelHex(hexText[0], iram) || !fromIntelHex(hexText[1], sfr) ||
        !fromIntelHex(hexText[2], state.xdata) || iram.size() != 256 || sfr.size() != 128 ||
        state.xdata.size() != 65536 || !havePc || !haveCycles || !haveInstructions)
    {
        error = "s51 output not understood:\n" + output.substr(0, 4000);
        return false;
    }
    std::copy(iram.begin(), iram.end(), state.internalRam.begin());
    std::copy(sfr.begin(), sfr.end(), state.sfr.begin());
    return true;
}
} // namespace

bool S51Runner::available()
{
    return std::system("s51 -v > /dev/null 2>&1") == 0;
}

bool S51Runner::run(const std::vector<uint8_t>& code, uint64_t instructions, S51State& state,
                    std::string& error)
{
    // Lives until run returns, so the output is still there when the result or error text is built
    // from it.
    ScratchFolder scratch;
    if (scratch.path.empty())
    {
        error = "no scratch folder for s51";
        return false;
    }
    const auto program = scratch.path / "program.ihx";
    const auto commands = scratch.path / "commands";
    const auto output = scratch.path / "output";
    if (!writeFile(program, toIntelHex(code)) || !writeFile(commands, commandsFor(instructions)))
    {
        error = "cannot write the s51 input files";
        return false;
    }
    // The script arrives on standard input and ends in quit, which lets s51 finish. Error output
    // joins the captured text, so a failure message can quote it.
    const std::string command = "s51 -b -q -t 8052 '" + program.string() + "' < '" + commands.string() +
        "' > '" + output.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0)
    {
        error = "s51 failed: " + readFile(output).substr(0, 2000);
        return false;
    }
    return parseOutput(readFile(output), state, error);
}

// The address field has four hex digits, so the image may hold at most 65536 bytes.
std::string toIntelHex(const std::vector<uint8_t>& image)
{
    std::string text;
    char record[80];
    for (size_t at = 0; at < image.size(); at += 16)
    {
        const size_t count = std::min<size_t>(16, image.size() - at);
        if (std::all_of(image.begin() + (long)at, image.begin() + (long)(at + count),
                        [](uint8_t b) { return b == 0xFF; }))
            continue; // what s51's program memory holds where nothing was loaded
        unsigned sum = (unsigned)count + (unsigned)(at >> 8) + (unsigned)(at & 0xFF);
        int n = std::snprintf(record, sizeof(record), ":%02X%04X00", (unsigned)count, (unsigned)at);
        for (size_t i = 0; i < count; ++i)
        {
            sum += image[at + i];
            n += std::snprintf(record + n, sizeof(record) - (size_t)n, "%02X", image[at + i]);
        }
        // The checksum brings the record's byte sum to 0 modulo 256: bytes 02 00 30 at address 0
        // sum with the count 03 to 35 hex, giving CB.
        std::snprintf(record + n, sizeof(record) - (size_t)n, "%02X\n", (unsigned)(-sum & 0xFF));
        text += record;
    }
    return text + ":00000001FF\n";
}

// Writes records over image, later ones winning and gaps filled with zero. Text without an end
// record is accepted; a malformed record returns false, with earlier ones already stored.
bool fromIntelHex(const std::string& text, std::vector<uint8_t>& image)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        uint8_t count, high, low, type;
        // Eleven characters are fixed: colon, count, address, type and checksum. A 16-byte record
        // is thus 43 long.
        if (line[0] != ':' || !hexByte(line, 1, count) || !hexByte(line, 3, high) || !hexByte(line, 5, low) ||
            !hexByte(line, 7, type) || line.size() != 11 + 2u * count)
            return false;
        unsigned sum = count + high + low + type;
        std::vector<uint8_t> data(count);
        // Runs one step past the data to add the checksum byte to the sum without storing it.
        for (size_t i = 0; i <= count; ++i)
        {
            uint8_t b;
            if (!hexByte(line, 9 + 2 * i, b))
                return false;
            sum += b;
            if (i < count)
                data[i] = b;
        }
        if ((sum & 0xFF) != 0)
            return false;
        if (type == 1)
            return true;
        // Other record types are checked but ignored, so addresses stay within 16 bits.
        if (type != 0)
            continue;
        const size_t address = (size_t)(high << 8 | low);
        if (image.size() < address + count)
            image.resize(address + count, 0);
        std::copy(data.begin(), data.end(), image.begin() + (long)address);
    }
    return true;
}
