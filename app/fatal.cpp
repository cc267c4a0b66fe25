/*
 * Ends a run with one message; std::exit still destroys static objects.
 */
#include "app/fatal.hpp"

#include <cstdlib>
#include <iostream>

namespace tallorn {

void endRun(const std::string& message) {
    std::cout << message << std::endl;
    std::exit(1);
}

} // namespace tallorn
