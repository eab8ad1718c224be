// Writes the scenario fuzzer's dictionary: the hand-picked words of
// fuzz/scenario.dict (JSON's marks, extreme numbers, the plugin's function
// names and settings), then every word of the scenario format as its
// tables make it.
//
//   scenario_dict WORDS OUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "sim/program/scenario_words.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: scenario_dict WORDS OUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream words;
    words << in.rdbuf();
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << words.str() << "# The scenario format's words, from its tables.\n";
    for (const std::string& word : sim::play::ScenarioWords()) {
        // As a JSON string, in the dictionary's own quotes.
        out << "\"\\\"" << word << "\\\"\"\n";
    }
    out.flush();
    if (!in || !out) {
        std::cerr << "scenario_dict: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
