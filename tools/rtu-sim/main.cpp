// rtu-sim: virtual street-lighting controllers for tests, demos and training, on a serial device, a pty
// pair of their own, or behind GPRS terminals that talk to the tool's UDP server.
#include <iostream>
#include <string>

#include "Options.h"
#include "SimLoop.h"
#include "protocol/Scramble.h"

int main(int argc, char** argv) {
    using namespace brellis::rtusim;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--version") {
            std::cout << "rtu-sim " BRELLIS_VERSION "\n";
            return 0;
        }
    }
    Options options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "rtu-sim: " << e.what() << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    brellis::ApplyEdition(*options.edition);
    brellis::SetScrambleKey(static_cast<std::uint8_t>(options.scrambleKey));
    return RunSim(options);
}
