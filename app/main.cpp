/*
 * Entry point: hands the command line straight to runLumo.
 */
#include "app/startup.h"

int main(int argc, char** argv) {
    lumo::runLumo(argc, argv);
}
