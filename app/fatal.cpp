#include "app/fatal.hpp"

#include <cstdlib>
#include <iostream>
#include <locale>
#include <sstream>

namespace tallorn {

void endRun(const std::string& message) {
    std::cout << message << std::endl;
    std::exit(1);
}

std::string printedNumber(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

} // namespace tallorn
