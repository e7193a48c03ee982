/*
 * Passes the arguments and the window application's entry point to the dispatcher.
 */
#include "app/WindowApplication.h"
#include "cli/Dispatch.h"

int main(int argc, char** argv) {
    return Dispatch::run(argc, argv, WindowApplication::run);
}
