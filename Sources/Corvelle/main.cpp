/*
 * Hands the process's arguments to CorvelleApp::main and returns its status.
 */
#include "CorvelleApp.h"

int main(int argc, char** argv) {
    return corvelle::CorvelleApp::main(argc, argv);
}
