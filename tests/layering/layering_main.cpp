// layering_check <source root> <engine folders, bottom first, comma-separated>
//                <game folders, comma-separated>
// Prints every include and link that runs against the library order; exits 1
// when there is one.

#include <iostream>
#include <sstream>

#include "LayeringCheck.h"

namespace {

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: layering_check <root> <engine,folders> <game,folders>\n";
        return 2;
    }
    const layering::Rules rules{splitList(argv[2]), splitList(argv[3])};
    const std::vector<std::string> faults = layering::check(argv[1], rules);
    for (const std::string& fault : faults)
        std::cout << fault << '\n';
    std::cout << (faults.empty() ? "layering: every include and link runs with the order\n"
                                 : "layering: " + std::to_string(faults.size()) + " against the order\n");
    return faults.empty() ? 0 : 1;
}
