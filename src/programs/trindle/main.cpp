// trindle: reads the analyzer's message directory, keeps the history
// database, writes the text listings, the overview and the HTML report,
// starts the annotation report program and checks the expected statistics.
#include "programs/trindle/trindle.hpp"
#include "st/program_startup.hpp"

int main(int argc, char** argv) {
    return st::program_startup::run_program(st::program_startup::trindle_program, argc, argv,
                                            &trindle::run);
}
